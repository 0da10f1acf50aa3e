#!/usr/bin/python3
"""Plays 20 s of a 440 Hz sine into the test server's virtual microphone and records it back in
fragments of a given number of 48 kHz frames (as a capture asks for them), then counts the
recorded samples that the sine's own recurrence cannot predict: each is a glitch (a gap, a
repeat, a jump) in the server's path. Shows whether a server runs cleanly at the graph period a
fragment size makes it use.

    eval "$(scripts/pulse-test-server.sh start)"      (or scripts/pipewire-test-server.sh)
    bench/audio/server-glitches.py FRAMES [RUNS]

Each glitch is a few samples (a click makes two to four).
"""
import array, math, os, subprocess, sys, tempfile, time

RATE, HZ, SECONDS = 48000, 440.0, 20


def run(frames, folder):
    w = 2 * math.pi * HZ / RATE
    tone = array.array("h", (int(12000 * math.sin(w * n)) for n in range(RATE * SECONDS)))
    played, recorded = os.path.join(folder, "tone.raw"), os.path.join(folder, "recorded.raw")
    with open(played, "wb") as out:
        out.write(tone.tobytes())
    raw = ["--raw", "--format=s16le", f"--rate={RATE}", "--channels=1"]
    recorder = subprocess.Popen(["parecord", *raw, "--device=VMIC",
                                 f"--latency={2 * frames}", recorded])
    time.sleep(0.5)
    subprocess.run(["pacat", "--playback", *raw, "--device=FEED", played], check=True)
    time.sleep(0.5)
    recorder.terminate()
    recorder.wait()
    y = array.array("h")
    with open(recorded, "rb") as source:
        y.frombytes(source.read())
    loud = [i for i, v in enumerate(y) if abs(v) > 3000]
    if not loud:
        return 0, 0
    first, last = loud[0], loud[-1]
    c = 2 * math.cos(w)
    # y[n] = 2 cos(w) y[n-1] - y[n-2] holds for a sine to within the rounding to 16 bits.
    glitches = sum(1 for n in range(first + 2, last - 1)
                   if abs(y[n] - c * y[n - 1] + y[n - 2]) > 200)
    return last - first, glitches


def main():
    frames = int(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    with tempfile.TemporaryDirectory() as folder:
        for _ in range(runs):
            samples, glitches = run(frames, folder)
            print(f"{frames} frames: {samples} of {RATE * SECONDS} tone samples back, "
                  f"{glitches} glitches")


if __name__ == "__main__":
    main()
