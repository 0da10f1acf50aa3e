#!/usr/bin/python3
"""The input method's latencies as a user meets them, in the end-to-end test's private desktop
session (tests/ibus/ibus_session.py: Xvfb, a session bus, ibus-daemon, a GTK 3 entry typing
through IBus), the key pressed with xdotool and goforward.raw played into the virtual microphone:

- dictation key → the engine's recording stream on the server (from xdotool's start, which
  includes its own start-up, to the server announcing the stream, `pactl subscribe`; the input
  method takes the key before the entry ever sees it);
- each word's end in the recording → that word in the pre-edit text (word ends from a forced
  alignment of the recording: PocketSphinx decoding it with a grammar of exactly its words; the
  recording counts from the server announcing the player's stream, so a word is never credited
  with the player's own start-up);
- stop key → the text committed in the entry (from xdotool's start again).

    eval "$(scripts/pulse-test-server.sh start)"; scripts/pipewire-test-server.sh start
    bench/ibus/ibus-bench.py BUILD_DIR [--dictations 20] [--servers pulseaudio,pipewire]

Median and worst of each, per server.
"""
import argparse
import os
import pathlib
import re
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent.parent / "tests" / "ibus"))
import ibus_session  # noqa: E402
from ibus_session import wait_for  # noqa: E402

RECORDING = "/usr/share/pocketsphinx/test/data/goforward.raw"
WORDS = "go forward ten meters"
# The words as the pre-edit writes them.
SHOWN = "go forward 10 meters".split()
KEY = "ctrl+shift+space"


def word_ends():
    """Each word's end in the recording, in seconds, from a forced alignment."""
    with tempfile.TemporaryDirectory() as folder:
        grammar = pathlib.Path(folder) / "words.gram"
        grammar.write_text("#JSGF V1.0;\ngrammar words;\npublic <all> = %s;\n" % WORDS)
        out = subprocess.run(["pocketsphinx_continuous", "-infile", RECORDING, "-jsgf",
                              str(grammar), "-time", "yes", "-logfn", "/dev/null"],
                             capture_output=True, text=True, check=True).stdout
    ends = []
    for line in out.splitlines():
        # "word start end probability"; the first line is the whole hypothesis.
        fields = line.split()
        if len(fields) == 4 and fields[0] in WORDS.split() and re.match(r"[\d.]+$", fields[2]):
            ends.append((fields[0], float(fields[2])))
    assert [w for w, _ in ends] == WORDS.split(), out
    return ends


class ServerEvents:
    """The audio server's announcements of new streams, stamped as they arrive."""

    def __init__(self):
        self.process = subprocess.Popen(["pactl", "subscribe"], stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.events = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            match = re.match(r"Event 'new' on (source-output|sink-input) #(\d+)", line)
            if match:
                with self.lock:
                    self.events.append((time.monotonic(), match.group(1)))

    def first(self, kind, after):
        with self.lock:
            for stamp, what in self.events:
                if what == kind and stamp >= after:
                    return stamp
        return None

    def close(self):
        self.process.terminate()
        self.process.wait()


def dictate(session, server, ends):
    window = session.window
    window.command('set text ""')
    start = len(window.events)
    pressed = time.monotonic()
    session.key(KEY)
    stream = wait_for(lambda: server.first("source-output", pressed), what="the recording stream")
    before_play = time.monotonic()
    subprocess.run(["pacat", "--playback", "--raw", "--format=s16le", "--rate=16000",
                    "--channels=1", "--device=FEED", RECORDING], check=True)
    played = server.first("sink-input", before_play)
    time.sleep(0.5)
    mark = len(window.events)
    stopped = time.monotonic()
    session.key(KEY)
    committed = window.until(lambda e: e["event"] == "changed" and e["text"], start=mark,
                             what="the committed text")
    preedits = [e for e in window.events[start:] if e["event"] == "preedit"]
    # A word counts as shown once the pre-edit holds it and every word before it as said (a
    # word heard wrong is never shown, and is left out).
    shown = []
    for i, (_, end) in enumerate(ends):
        first = next((e["t"] for e in preedits
                      if [w.lower() for w in e["text"].split()[:i + 1]] == SHOWN[:i + 1]), None)
        if first is not None:
            shown.append(first - (played + end))
    wait_for(lambda: not ibus_session.recording_streams(), what="the microphone to close")
    return stream - pressed, shown, committed["t"] - stopped, committed["text"]


def summary(values):
    ms = sorted(v * 1000 for v in values)
    return "median %.0f ms, worst %.0f ms (%d)" % (statistics.median(ms), ms[-1], len(ms))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--dictations", type=int, default=20)
    parser.add_argument("--servers", default="pulseaudio,pipewire")
    args = parser.parse_args()
    ends = word_ends()
    print("word ends: " + ", ".join("%s %.2f s" % each for each in ends))
    pulse = os.environ.get("PULSE_SERVER")
    addresses = {"pulseaudio": pulse, "pipewire": "unix:%s/native" % os.environ.get(
        "NELO_PIPEWIRE_DIR", "/tmp/nelo-pipewire")}
    for name in args.servers.split(","):
        os.environ["PULSE_SERVER"] = addresses[name]
        server = ServerEvents()
        session = ibus_session.Session(args.build)
        keys, words, commits, wrong = [], [], [], 0
        try:
            for _ in range(args.dictations):
                key, shown, commit, text = dictate(session, server, ends)
                keys.append(key)
                words.extend(shown)
                commits.append(commit)
                wrong += text.split() != "Go forward 10 meters".split()
        finally:
            session.close()
            server.close()
        print("%s, %d dictations (%d not heard exactly), load average %s:" % (
            name, args.dictations, wrong, " ".join(open("/proc/loadavg").read().split()[:3])))
        print("  key -> recording stream:    " + summary(keys))
        print("  word end -> pre-edit:       " + summary(words))
        print("  stop key -> committed text: " + summary(commits))
    os.environ["PULSE_SERVER"] = pulse or ""


if __name__ == "__main__":
    main()
