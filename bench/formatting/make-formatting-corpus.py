#!/usr/bin/python3
"""Speaks the dictations of sentences.txt with flite (Debian package flite) into DIR, 16 kHz
mono WAV, and prints corpus lines for them (voice, recording, the sentence's markup). The
voices take turns, one sentence each, and the lines come grouped by voice, one voice one
speaker.

    bench/formatting/make-formatting-corpus.py DIR > formatting.tsv
"""
import os, subprocess, sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from formatting_score import Dictation  # noqa: E402

VOICES = ["rms", "awb", "slt", "kal16"]


def main():
    directory = sys.argv[1]
    os.makedirs(directory, exist_ok=True)
    lines = [line.rstrip("\n") for line in open(os.path.join(HERE, "sentences.txt"),
                                                 encoding="utf-8")
             if line.strip() and not line.startswith("#")]
    by_voice = {voice: [] for voice in VOICES}
    for n, markup in enumerate(lines, 1):
        voice = VOICES[(n - 1) % len(VOICES)]
        recording = os.path.join(directory, f"{voice}-format-{n}.wav")
        subprocess.run(["flite", "-voice", voice, "-t", Dictation(markup).voice_text,
                        "-o", recording], check=True)
        by_voice[voice].append(f"flite-{voice}\t{recording}\t{markup}")
    for voice in VOICES:
        print("\n".join(by_voice[voice]))


if __name__ == "__main__":
    main()
