#!/usr/bin/env python3
"""Long dictations, to show that memory stays flat and no word is lost.

    bench/endurance/endurance.py sim BUILD_DIR [MINUTES]     # default 30, on the simulator
    bench/endurance/endurance.py real BUILD_DIR [MINUTES] [--pause SECONDS]
        # default 30 minutes, PocketSphinx on the test server's virtual microphone
        # (scripts/pulse-test-server.sh; for PipeWire's, PULSE_SERVER=unix:.../native)

Samples the engine's resident memory and its peak (VmRSS, VmHWM) every 10 seconds and prints
them minute by minute, then the peak's growth after the first minute, which loads the model and
fills the buffers; the goal is less than 2 MiB over 30 minutes. On the simulator every result
of the script must reach the final text; on the real engine the final text must be the last
partial, and hold at least as many words as any partial. The real engine hears the test data's
recordings in turn, read as a reader reads prompts: --pause seconds of silence after each (0.5
by default; 0 plays them back to back, which merges some of them into longer utterances, and
the decoder's memory follows the longest utterance yet: bench/endurance/README.md).
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from virtual_microphone import play  # noqa: E402

TEST_DATA = "/usr/share/pocketsphinx/test/data"
RECORDINGS = ["goforward.raw"] + [f"librivox/sense_and_sensibility_01_austen_64kb-{n:04d}.wav"
                                  for n in (870, 880, 890, 920, 930)]


def memory_kib(pid):
    """VmRSS and VmHWM, or None once the process is gone."""
    found = {}
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                key = line.split(":", 1)[0]
                if key in ("VmRSS", "VmHWM"):
                    found[key] = int(line.split()[1])
    except OSError:
        return None
    return (found["VmRSS"], found["VmHWM"]) if len(found) == 2 else None


class Engine:
    def __init__(self, argv, env):
        self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        env=env, text=True, bufsize=1)
        self.events = []  # all but levels and partials, which are only counted
        self.partials = 0
        self.last_partial = None
        self.most_words = 0  # in any partial
        self.samples = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.sampler = threading.Thread(target=self._sample, daemon=True)
        self.sampler.start()

    def _read(self):
        # Read at once, as a prompt host reads; a dictation's partials hold all its text so far.
        for line in self.process.stdout:
            event = json.loads(line)
            if event["type"] == "partial":
                self.partials += 1
                self.last_partial = event["text"]
                self.most_words = max(self.most_words, len(event["text"].split()))
            elif event["type"] != "level":
                self.events.append(event)

    def _sample(self):
        start = time.monotonic()
        while self.process.poll() is None:
            value = memory_kib(self.process.pid)
            if value:
                self.samples.append((time.monotonic() - start, *value))
            time.sleep(10)

    def send(self, command):
        self.process.stdin.write(json.dumps({"cmd": command}) + "\n")
        self.process.stdin.flush()

    def wait_for(self, predicate, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if any(predicate(event) for event in self.events):
                return True
            time.sleep(0.05)
        return False

    def finish(self):
        self.send("stop")
        status = self.process.wait(timeout=60)
        self.reader.join(timeout=10)
        return status


GOAL_MIB = 2  # the most the peak may grow after the first minute of 30


def report(engine, minutes):
    """Prints the memory minute by minute; returns whether the peak stayed within the goal."""
    samples = engine.samples
    print("| minute | resident | peak so far |")
    print("|---|---|---|")
    shown = -1
    for seconds, rss, peak in samples:
        if int(seconds // 60) > shown:
            shown = int(seconds // 60)
            print(f"| {shown} | {rss / 1024:.1f} MiB | {peak / 1024:.1f} MiB |")
    _, rss, peak = samples[-1]
    print(f"| end | {rss / 1024:.1f} MiB | {peak / 1024:.1f} MiB |")
    # The first minute loads the model and fills the buffers; after it, memory must stay flat.
    settled = next((sample for sample in samples if sample[0] >= 60), samples[-1])
    growth = (peak - settled[2]) / 1024
    allowed = GOAL_MIB * minutes / 30
    print(f"dictated {minutes:g} min ({len(samples)} samples, every 10 s); peak after the first "
          f"minute {settled[2] / 1024:.1f} MiB, at the end {peak / 1024:.1f} MiB: growth "
          f"{growth:+.2f} MiB (goal: under {allowed:.2f} MiB)")
    return growth < allowed


def run_sim(build, minutes):
    words = [f"w{n}" for n in range(int(minutes * 60 / 2))]
    results = [{"after": "start", "ms": 2000 * (n + 1), "text": f" {word}" if n else word,
                "final": True} for n, word in enumerate(words)]
    scenario = {"version": 1, "audio": {"segments": [{"tone": {"hz": 300, "amplitude": 0.3},
                                                       "seconds": minutes * 60 + 60}]},
                "transcriber": {"supported": {"en-US": "en-US"}, "results": results}}
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as file:
        json.dump(scenario, file)
    env = dict(os.environ, NELO_SIM_SCENARIO=file.name)
    try:
        engine = Engine([os.path.join(build, "src/nelo-speech-sim")], env)
        engine.send("start")
        engine.wait_for(lambda e: e.get("state") == "listening", 10)
        time.sleep(minutes * 60 + 3)
        status = engine.finish()
    finally:
        os.unlink(file.name)
    final = next(e for e in engine.events if e["type"] == "final")["text"]
    lost = [word for word in words if word not in final.split()]
    flat = report(engine, minutes)
    print(f"exit status {status}; {len(words)} words scripted, {len(lost)} lost")
    return status == 0 and not lost and flat


def server_name():
    info = subprocess.run(["pactl", "info"], capture_output=True, text=True).stdout
    return next((line.split(":", 1)[1].strip() for line in info.splitlines()
                 if line.startswith("Server Name")), "unknown")


def run_real(build, minutes, pause):
    print(f"on {server_name()}, {pause:g} s between recordings, load average "
          f"{' '.join(f'{load:.1f}' for load in os.getloadavg())}", flush=True)
    env = dict(os.environ)
    engine = Engine([os.path.join(build, "src/nelo-speech")], env)
    engine.send("start")
    if not engine.wait_for(lambda e: e.get("state") == "listening", 20):
        print("never listening:", engine.events)
        return False
    deadline = time.monotonic() + minutes * 60
    played = 0
    while time.monotonic() < deadline:
        play(os.path.join(TEST_DATA, RECORDINGS[played % len(RECORDINGS)]))
        played += 1
        time.sleep(pause)
    time.sleep(1)
    status = engine.finish()
    final = next(e for e in engine.events if e["type"] == "final")["text"]
    most = engine.most_words
    flat = report(engine, minutes)
    print(f"exit status {status}; {played} recordings played; {engine.partials} partials; final "
          f"text {len(final.split())} words, longest partial {most} words, final equals last "
          f"partial: {final == engine.last_partial}; load average "
          f"{' '.join(f'{load:.1f}' for load in os.getloadavg())}")
    return status == 0 and final == engine.last_partial and len(final.split()) >= most and flat


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["sim", "real"])
    parser.add_argument("build")
    parser.add_argument("minutes", nargs="?", type=float, default=30)
    parser.add_argument("--pause", type=float, default=0.5)
    args = parser.parse_args()
    ok = (run_sim(args.build, args.minutes) if args.mode == "sim"
          else run_real(args.build, args.minutes, args.pause))
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
