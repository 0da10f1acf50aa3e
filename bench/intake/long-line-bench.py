#!/usr/bin/env python3
"""What one hostile command line costs the engine: peak resident memory, and how long a "stop"
written right behind it waits for its "final".

    bench/intake/long-line-bench.py ENGINE [ENGINE ...]

Each engine (nelo-speech-sim, or nelo-speech with the test server running) gets "start", then
the line, then "stop", and the figures are read from its /proc/PID/status (VmHWM) just before it
exits. Lines: 20 MiB of "[", a 50 MB JSON string, and a start whose one phrase is just under the
16 MiB bound (the dearest line that is still read).
"""
import json
import os
import subprocess
import sys
import threading
import time

MIB = 1024 * 1024
LINES = {
    "20 MiB of [": b"[" * (20 * MIB),
    "50 MB string": b'{"cmd":"x","text":"' + b"a" * 50_000_000 + b'"}',
    "16 MiB phrase": b'{"cmd":"start","contextualStrings":["' + b"a" * (16 * MIB - 64) + b'"]}',
}


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def measure(engine, line):
    process = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    events = []
    peak = [0]
    stop_sent = [None]
    final_at = [None]

    def read():
        for raw in process.stdout:
            event = json.loads(raw)
            events.append(event)
            if event.get("type") in ("final", "error") or event.get("state") == "cancelled":
                final_at[0] = time.monotonic()
                return
            try:
                peak[0] = max(peak[0], peak_kib(process.pid))
            except OSError:
                pass

    reader = threading.Thread(target=read)
    reader.start()
    process.stdin.write(b'{"cmd":"start"}\n')
    process.stdin.flush()
    time.sleep(0.5)
    process.stdin.write(line + b"\n")
    process.stdin.flush()
    stop_sent[0] = time.monotonic()
    process.stdin.write(b'{"cmd":"stop"}\n')
    process.stdin.flush()
    # Sample until the engine is gone: the peak is kept by the kernel, read it as late as we can.
    while process.poll() is None and final_at[0] is None:
        try:
            peak[0] = max(peak[0], peak_kib(process.pid))
        except OSError:
            break
        time.sleep(0.01)
    reader.join(timeout=60)
    process.wait(timeout=60)
    last = events[-1] if events else {}
    waited = (final_at[0] - stop_sent[0]) if final_at[0] else float("nan")
    return peak[0], waited, last.get("type", "?")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    for engine in sys.argv[1:]:
        for name, line in LINES.items():
            peak, waited, ending = measure(engine, line)
            # The stop's wait includes the engine's own finalizing, at most about 5 s.
            print(f"{os.path.basename(os.path.dirname(os.path.dirname(engine)) or engine)} "
                  f"{name}: peak {peak / 1024:.0f} MiB, stop -> {ending} {waited * 1000:.0f} ms")


if __name__ == "__main__":
    main()
