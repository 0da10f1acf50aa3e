#!/usr/bin/env python3
"""Learning from past dictations, measured live on the virtual microphone.

For each flite voice, in a home of its own: the 24 sentences of test-sentences.txt are dictated
through nelo-speech (one dictation each, the cepstral mean carried over as in daily use), then
keeping is turned on (nelo-dictate --learn on) and the 44 bundled prompts are dictated as the
user's everyday dictations, then nelo-dictate --learn now adapts to what was kept, and last the
test sentences are dictated again (with keeping set aside, so they teach nothing). Word errors
count the final text's words against the sentence, letter case and punctuation aside. Prints a
Markdown table; the learning run's output goes to standard error.

    eval "$(scripts/pulse-test-server.sh start)"
    bench/enrolment/learning-bench.py BUILD_DIR WORK_DIR [VOICE...]   (default: rms awb slt)
"""
import importlib.util
import os
import pathlib
import re
import shutil
import subprocess
import sys
import time

from flite_voices import prompts, sentences, synthesise

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
BUILD = pathlib.Path(sys.argv[1]).resolve()
WORK = pathlib.Path(sys.argv[2]).resolve()
VOICES = sys.argv[3:] or ["rms", "awb", "slt"]
ENGINE = str(BUILD / "src" / "nelo-speech")
DICTATE = str(BUILD / "src" / "nelo-dictate")

_spec = importlib.util.spec_from_file_location("dictation_bench",
                                               ROOT / "bench" / "pocketsphinx" / "dictation-bench.py")
dictation_bench = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(dictation_bench)


def words(text):
    return re.sub(r"[^a-z0-9' ]", " ", text.lower()).split()


def dictate_all(files, cache):
    errors = total = 0
    for wav, text in files:
        heard = dictation_bench.dictate(ENGINE, wav, cache)["text"]
        errors += dictation_bench.word_errors(" ".join(words(text)), " ".join(words(heard)))
        total += len(words(text))
    return errors, total


def learn(what):
    started = time.monotonic()
    done = subprocess.run([DICTATE, "--learn", what, "--locale", "en-US"], capture_output=True,
                          text=True)
    print(done.stdout, done.stderr, file=sys.stderr, flush=True)
    return done, time.monotonic() - started


def main():
    test_sentences = sentences("test-sentences.txt")
    rows = []
    for voice in VOICES:
        home = WORK / voice / "home"
        shutil.rmtree(home, ignore_errors=True)
        os.environ["XDG_DATA_HOME"] = str(home / "data")
        cache = str(home / "cache")
        tests = synthesise(voice, test_sentences, WORK / voice / "test")
        everyday = synthesise(voice, prompts(), WORK / voice / "prompts")

        before, total = dictate_all(tests, cache)
        learn("on")
        kept_errors, kept_total = dictate_all(everyday, cache)
        done, seconds = learn("now")
        held = re.search(r"word errors on the [^;\n]*", done.stdout)
        kept = re.search(r"; kept: (.+)", done.stdout) if done.returncode == 0 else None
        dictations = home / "data" / "nelo-speech" / "dictations"
        (dictations / "en-US").rename(dictations / "set-aside")
        after, _ = dictate_all(tests, cache)
        rows.append((voice, before, after, total, kept_errors, kept_total,
                     kept.group(1) if kept else "not kept", held.group(0) if held else "-", seconds))
        print(rows[-1], file=sys.stderr, flush=True)

    print("| voice | test before | test after learning | learnt from (their word errors) | "
          "update | held-back check | learning time |")
    print("|---|---|---|---|---|---|---|")
    rate = lambda errors, words_: "%.1f %%" % (100.0 * errors / words_)
    for voice, before, after, total, kept_errors, kept_total, kept, held, seconds in rows:
        print("| %s | %s | %s | %d words (%s) | %s | %s | %.0f s |" % (
            voice, rate(before, total), rate(after, total), kept_total,
            rate(kept_errors, kept_total), kept, held.replace("word errors on the ", ""), seconds))
    if len(rows) > 1:
        before = sum(r[1] for r in rows)
        after = sum(r[2] for r in rows)
        total = sum(r[3] for r in rows)
        print("| all | %s | %s | | | | |" % (rate(before, total), rate(after, total)))


if __name__ == "__main__":
    main()
