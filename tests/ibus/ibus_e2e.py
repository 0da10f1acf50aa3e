#!/usr/bin/env python3
"""The input method from end to end, with real parts: a private session bus, ibus-daemon, an X
server (Xvfb) and a GTK 3 window whose entries type through IBus, the engine selected with
`ibus engine nelo`, the keys pressed with xdotool, and a virtual microphone playing a recording
into the real nelo-speech. The microphone is on an audio server of the test's own (started with
scripts/pulse-test-server.sh in a temporary folder): the test counts the recording streams on its
server, and the other tests that run beside it record and play on the shared one.

- Selecting the engine opens no microphone.
- A dictation after "Hello." shows its transcript as pre-edit text while the recording plays
  (a screenshot of that state is kept), then goes in with its capital and its space, at most one
  word wrong, and the microphone is closed again.
- Escape during a dictation leaves the entry as it was.
- The dictation key in a password or PIN entry opens no recording stream and types nothing.
- A dictation whose entry loses the focus goes into that entry, mid-sentence in lower case, when
  it has the focus again, and into no other.
- `nelo-dictate --type` (on the simulator) types its text with xdotool, through the input
  method, which passes ordinary keys on to the application.

usage: ibus_e2e.py BUILD_DIR
"""
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import ibus_session  # noqa: E402
from ibus_session import Failure, recording_streams, wait_for  # noqa: E402

BUILD = pathlib.Path(sys.argv[1]).resolve()
RECORDING = "/usr/share/pocketsphinx/test/data/goforward.raw"
SAID = "Go forward 10 meters".split()
KEY = "ctrl+shift+space"
ARTEFACTS = BUILD / "test-artefacts"


def play():
    return subprocess.Popen(["pacat", "--playback", "--raw", "--format=s16le", "--rate=16000",
                             "--channels=1", "--device=FEED", RECORDING])


def word_errors(heard, said):
    """Words substituted, inserted or left out between two word lists."""
    row = list(range(len(said) + 1))
    for i, word in enumerate(heard, 1):
        previous, row[0] = row[0], i
        for j, expected in enumerate(said, 1):
            previous, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1,
                                           previous + (word.lower() != expected.lower()))
    return row[-1]


def check(condition, message):
    if not condition:
        raise Failure(message)


def no_stream_for(session, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        check(not recording_streams(), "a recording stream is open: " + str(recording_streams()))
        session.window.poll(0.1)


def start_dictation(session, text):
    """Sets the entry's text, presses the key and, once the engine records, plays the
    recording; the index of the first event after the text was set, and the player."""
    window = session.window
    window.command("set text %s" % json.dumps(text))
    start = len(window.events)
    session.key(KEY)
    wait_for(recording_streams, what="the engine's recording stream")
    return start, play()


def dictate_after_hello(session):
    window = session.window
    start, player = start_dictation(session, "Hello.")
    preedit = window.until(lambda e: e["event"] == "preedit" and len(e["text"].split()) >= 2,
                           start=start, what="pre-edit text")
    ARTEFACTS.mkdir(exist_ok=True)
    screenshot = ARTEFACTS / "ibus-preedit.png"
    window.command("screenshot %s" % screenshot)
    player.wait(timeout=30)
    time.sleep(0.5)
    session.key(KEY)
    changed = window.until(lambda e: e["event"] == "changed" and e["text"] != "Hello.",
                           start=start, what="the dictated text")
    text = changed["text"]
    print("pre-edit %r, screenshot %s; the entry holds %r" % (preedit["text"], screenshot, text))
    check(text.startswith("Hello. ") and text[7:8].isupper(),
          "no capital and space after \"Hello.\": %r" % text)
    errors = word_errors(text[7:].split(), SAID)
    check(errors <= 1, "%d words wrong in %r" % (errors, text))
    window.poll(0.5)
    preedits = [e["text"] for e in window.events[start:] if e["event"] == "preedit"]
    check(preedits[-1] == "", "the pre-edit text stayed: %r" % preedits[-1])
    wait_for(lambda: not recording_streams(), what="the microphone to close")


def escape_cancels(session):
    window = session.window
    start, player = start_dictation(session, "Keep this")
    window.until(lambda e: e["event"] == "preedit" and e["text"].strip(), start=start,
                 what="pre-edit text")
    session.key("Escape")
    window.until(lambda e: e["event"] == "preedit" and e["text"] == "", start=start,
                 what="the pre-edit text to go")
    player.wait(timeout=30)
    wait_for(lambda: not recording_streams(), what="the microphone to close")
    window.poll(1.0)
    check(window.text("text") == "Keep this", "Escape changed the entry: %r" % window.text("text"))
    print("Escape left the entry as it was")


def secret_entries(session):
    window = session.window
    # GTK keeps a password entry from IBus; a PIN entry tells the input method its purpose.
    for entry in ("secret", "pin"):
        window.command("focus " + entry)
        start = len(window.events)
        session.key(KEY)
        no_stream_for(session, 1.5)
        typed = [e for e in window.events[start:] if e.get("entry") == entry
                 and e["event"] in ("changed", "preedit") and e["text"]]
        check(not typed, "the %s entry got text: %r" % (entry, typed))
    print("the password and PIN entries opened no recording stream")


def focus_comes_back(session):
    window = session.window
    window.command("focus text")
    start, player = start_dictation(session, "Then")
    player.wait(timeout=30)
    time.sleep(0.5)
    window.command("focus secret")
    # The focus loss stopped the dictation: its engine ends without the entry's text changing.
    wait_for(lambda: not recording_streams(), what="the microphone to close")
    window.poll(1.0)
    check(window.text("text") == "Then", "text went in without the focus: %r" % window.text("text"))
    window.command("focus text")
    changed = window.until(lambda e: e["event"] == "changed" and e["entry"] == "text"
                           and e["text"] != "Then", start=start, what="the text, once back")
    text = changed["text"]
    print("back in its entry: %r" % text)
    check(text.startswith("Then ") and text[5:6].islower(), "not placed mid-sentence: %r" % text)
    check(word_errors(text[5:].split(), SAID) <= 1, "more than one word wrong in %r" % text)
    secret = [e for e in window.events[start:] if e.get("entry") == "secret"
              and e["event"] == "changed"]
    check(not secret, "the other entry got text: %r" % secret)


def typed_by_nelo_dictate(session):
    window = session.window
    window.command('set text ""')
    scenario = session.folder / "typed.json"
    scenario.write_text(json.dumps({
        "version": 1, "transcriber": {"supported": {"en-US": "en-US"}, "results": [
            {"after": "start", "ms": 50, "text": "typed"},
            {"after": "finalize", "ms": 20, "text": "Typed, not dictated", "final": True}]}}))
    env = dict(session.env, NELO_SIM_SCENARIO=str(scenario))
    env.pop("WAYLAND_DISPLAY", None)
    dictate = subprocess.Popen(
        [str(BUILD / "src" / "nelo-dictate"), "--type", "--log", "--engine",
         str(BUILD / "src" / "nelo-speech-sim")], env=env, text=True, stdin=subprocess.PIPE,
        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    for line in dictate.stdout:
        if line.startswith("partial: typed"):
            break
    dictate.stdin.close()
    dictate.stdin = None  # closed: the end of input stops the dictation
    out, err = dictate.communicate(timeout=30)
    check(dictate.returncode == 0, "nelo-dictate --type failed: %s" % err)
    window.until(lambda e: e["event"] == "changed" and e["text"] == "Typed, not dictated",
                 what="the typed text")
    print("nelo-dictate --type typed its text through the input method")


def own_server(folder):
    """Starts a private PulseAudio server with its virtual microphone in `folder` and points
    PULSE_SERVER, for this process and every one it starts, at it."""
    script = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "pulse-test-server.sh"
    env = dict(os.environ, NELO_PULSE_DIR=folder)
    line = subprocess.run([str(script), "start"], env=env, check=True, capture_output=True,
                          text=True, timeout=60).stdout.strip()
    os.environ["PULSE_SERVER"] = line.split("=", 1)[1]
    return lambda: subprocess.run([str(script), "stop"], env=env, capture_output=True,
                                  timeout=60)


def main():
    with tempfile.TemporaryDirectory(prefix="nelo-ibus-pulse-") as folder:
        stop_server = own_server(folder)
        try:
            return dictate_in_a_desktop()
        finally:
            stop_server()


def dictate_in_a_desktop():
    session = ibus_session.Session(BUILD)
    try:
        no_stream_for(session, 0.5)
        print("the engine is selected and opened no microphone")
        dictate_after_hello(session)
        escape_cancels(session)
        secret_entries(session)
        focus_comes_back(session)
        typed_by_nelo_dictate(session)
    except Failure as failure:
        print("FAIL: %s" % failure)
        print("entry window events: %s" % session.window.events[-40:])
        return 1
    finally:
        session.close()
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
