"""Plays a recording into the test server's virtual microphone (the FEED sink that VMIC records
from; scripts/pulse-test-server.sh), to its end. Raw files are 16 kHz mono 16-bit, as in
Debian's pocketsphinx-testdata."""
import subprocess


def play(path, sink="FEED"):
    if path.endswith(".raw"):
        command = ["pacat", "--playback", "--raw", "--format=s16le", "--rate=16000",
                   "--channels=1", f"--device={sink}", path]
    else:
        command = ["paplay", f"--device={sink}", path]
    subprocess.run(command, check=True)
