#!/usr/bin/python3
"""Stop and cancel at every moment of a dictation, on the real engine over the test server's
virtual microphone, on an idle machine and beside a CPU hog on both cores (stress-ng --cpu 2).

    eval "$(scripts/pulse-test-server.sh start)"
    bench/sessions/command-timing-bench.py BUILD_DIR [--dictations 50] [--repeats 20]
        [--executable src/nelo-speech | tests/nelo-speech-older-system] [--loads idle,hog]

For each load: DICTATIONS dictations of goforward.raw stopped 300 ms after the recording ended
give "stop" to "final" (median, 95th percentile, worst, and how many took 5 s or more);
then "stop" and "cancel" sent 0, 1, 3, 10, 30, 100 and 300 ms after "start" and right after
"listening", REPEATS times each, are checked as the test suite checks them (no error, exit 0,
"final" or "cancelled" last, the final text equal to the last partial, no recording stream of the
engine 100 ms after "finalizing"), and their faults counted.
"""
import argparse, json, os, re, statistics, subprocess, sys, tempfile, threading, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from virtual_microphone import play  # noqa: E402

DATA = "/usr/share/pocketsphinx/test/data"
MOMENTS = [0, 1, 3, 10, 30, 100, 300, None]  # ms after "start"; None: at "listening"
BOUND = 5.0


def recording_streams(pid):
    """The server's recording streams that belong to process `pid`."""
    listing = subprocess.run(["pactl", "list", "source-outputs"], capture_output=True,
                             text=True).stdout
    return len(re.findall(r'application\.process\.id = "%d"' % pid, listing))


class Engine:
    def __init__(self, executable, cache):
        self.process = subprocess.Popen([executable], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True, bufsize=1,
                                        env=dict(os.environ, XDG_CACHE_HOME=cache))
        self.events = []

    def send(self, command):
        self.process.stdin.write(json.dumps({"cmd": command}) + "\n")
        self.process.stdin.flush()

    def read_until(self, wanted):
        for line in self.process.stdout:
            event = json.loads(line)
            self.events.append((time.monotonic(), event))
            if event.get("state", event["type"]) in wanted:
                return event
        return None

    def finish(self):
        for line in self.process.stdout:
            self.events.append((time.monotonic(), json.loads(line)))
        return self.process.wait()


def dictation(executable, cache):
    engine = Engine(executable, cache)
    engine.read_until({"ready"})
    engine.send("start")
    engine.read_until({"listening"})
    play(f"{DATA}/goforward.raw")
    time.sleep(0.3)  # the speaker finishes, then presses stop
    stopped = time.monotonic()
    engine.send("stop")
    engine.read_until({"final"})
    seconds = engine.events[-1][0] - stopped
    engine.finish()
    return seconds


def ending(executable, cache, command, moment):
    """Faults of one dictation ended by `command` at `moment`, and stop to final in seconds."""
    engine = Engine(executable, cache)
    engine.read_until({"ready"})
    engine.send("start")
    if moment is None:
        engine.read_until({"listening"})
    elif moment:
        time.sleep(moment / 1000)
    sent = time.monotonic()
    engine.send(command)
    faults = []
    if engine.read_until({"finalizing", "cancelled", "final", "error"}) is None:
        faults.append("no ending")
    elif engine.events[-1][1].get("state") in ("finalizing", "cancelled"):
        time.sleep(0.1)
        if recording_streams(engine.process.pid):
            faults.append("recording 100 ms after " + engine.events[-1][1]["state"])
    status = engine.finish()
    events = [event for _, event in engine.events]
    last = events[-1] if events else {}
    if status != 0:
        faults.append(f"exit {status}")
    if any(event["type"] == "error" for event in events):
        faults.append("error")
    partials = [event["text"] for event in events if event["type"] == "partial"]
    if command == "cancel":
        if last.get("state") != "cancelled":
            faults.append("not cancelled last")
        return faults, None
    if last.get("type") != "final":
        faults.append("not final last")
        return faults, None
    if last["text"] != (partials[-1] if partials else ""):
        faults.append("final differs from the last partial")
    return faults, engine.events[-1][0] - sent


def figures(seconds):
    ordered = sorted(seconds)
    p95 = ordered[min(len(ordered) - 1, int(round(0.95 * (len(ordered) - 1))))]
    bound = sum(1 for s in ordered if s >= BOUND - 0.1)
    return (f"{statistics.median(ordered) * 1000:.0f} ms | {p95 * 1000:.0f} ms | "
            f"{ordered[-1] * 1000:.0f} ms | {bound} of {len(ordered)}")


def measure(executable, cache, args):
    stops = [dictation(executable, cache) for _ in range(args.dictations)]
    table_stops, faults, runs = [], {}, 0
    for command in ("stop", "cancel"):
        for moment in MOMENTS:
            for _ in range(args.repeats):
                found, seconds = ending(executable, cache, command, moment)
                runs += 1
                if seconds is not None:
                    table_stops.append(seconds)
                name = f"{command} " + ("at listening" if moment is None else f"{moment} ms")
                for fault in found:
                    faults[f"{name}: {fault}"] = faults.get(f"{name}: {fault}", 0) + 1
    return stops, table_stops, faults, runs


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--dictations", type=int, default=50)
    parser.add_argument("--repeats", type=int, default=20)
    parser.add_argument("--executable", default="src/nelo-speech")
    parser.add_argument("--loads", default="idle,hog")
    args = parser.parse_args()
    executable = os.path.join(args.build, args.executable)
    with tempfile.TemporaryDirectory(prefix="nelo-bench-cache-") as cache:
        dictation(executable, cache)  # the first dictation measures the mean it keeps

        print(f"| load | stop to final | median | 95th percentile | worst | 5 s or more |")
        print(f"|---|---|---|---|---|---|")
        all_faults = []
        for load in args.loads.split(","):
            hog = subprocess.Popen(["stress-ng", "--cpu", "2", "--quiet"]) if load == "hog" else None
            try:
                time.sleep(1 if hog else 0)
                loadavg = os.getloadavg()[0]
                stops, table_stops, faults, runs = measure(executable, cache, args)
            finally:
                if hog:
                    hog.terminate()
                    hog.wait()
            print(f"| {load} (load {loadavg:.1f}) | {len(stops)} dictations | {figures(stops)} |")
            if table_stops:
                print(f"| {load} (load {loadavg:.1f}) | stop timings table | {figures(table_stops)} |")
            all_faults.append((load, runs, faults))
    for load, runs, faults in all_faults:
        total = sum(faults.values())
        print(f"\n{load}: {total} faults in {runs} endings" + "".join(
            f"\n  {name}: {count}" for name, count in sorted(faults.items())))


if __name__ == "__main__":
    main()
