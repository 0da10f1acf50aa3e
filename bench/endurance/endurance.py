#!/usr/bin/env python3
"""Long dictations, to show that memory stays flat and no word is lost.

    bench/endurance/endurance.py sim BUILD_DIR [MINUTES]     # default 30, on the simulator
    bench/endurance/endurance.py real BUILD_DIR [MINUTES]    # default 10, PocketSphinx on the
                                                             # virtual microphone (needs the test
                                                             # server: scripts/pulse-test-server.sh)

Samples the engine's resident memory every 10 seconds and prints the first and last samples and
the peak. On the simulator every result of the script must reach the final text; on the real
engine the final text must be the last partial, and hold at least as many words as any partial.
"""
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


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


class Engine:
    def __init__(self, argv, env):
        self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        env=env, text=True, bufsize=1)
        self.events = []
        self.samples = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.sampler = threading.Thread(target=self._sample, daemon=True)
        self.sampler.start()

    def _read(self):
        for line in self.process.stdout:
            self.events.append(json.loads(line))

    def _sample(self):
        while self.process.poll() is None:
            value = rss_kib(self.process.pid)
            if value:
                self.samples.append(value)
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


def report(engine, minutes):
    samples = engine.samples
    # The first minute loads the model and fills the buffers; after it, memory must stay flat.
    settled = samples[min(6, len(samples) - 1)]
    print(f"dictated {minutes} min; resident memory: at start {samples[0] / 1024:.1f} MiB, "
          f"after 1 min {settled / 1024:.1f} MiB, at the end {samples[-1] / 1024:.1f} MiB, "
          f"peak {max(samples) / 1024:.1f} MiB ({len(samples)} samples, every 10 s); "
          f"growth after the first minute {(samples[-1] - settled) / 1024:+.1f} MiB")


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
    report(engine, minutes)
    print(f"exit status {status}; {len(words)} words scripted, {len(lost)} lost")
    return status == 0 and not lost


def run_real(build, minutes):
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
    time.sleep(1)
    status = engine.finish()
    partials = [e["text"] for e in engine.events if e["type"] == "partial"]
    final = next(e for e in engine.events if e["type"] == "final")["text"]
    most = max((len(text.split()) for text in partials), default=0)
    report(engine, minutes)
    print(f"exit status {status}; {played} recordings played; final text {len(final.split())} "
          f"words, longest partial {most} words, final equals last partial: "
          f"{bool(partials) and final == partials[-1]}")
    return status == 0 and partials and final == partials[-1] and len(final.split()) >= most


def main():
    mode, build = sys.argv[1], sys.argv[2]
    minutes = float(sys.argv[3]) if len(sys.argv) > 3 else (30 if mode == "sim" else 10)
    ok = run_sim(build, minutes) if mode == "sim" else run_real(build, minutes)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
