#!/usr/bin/env python3
"""Word errors and time of speaker enrolment on flite voices.

For each voice, the bundled prompts are synthesised as the speaker's readings and 24 other
sentences (test-sentences.txt) as the held-out test; the general model is then adapted with 10,
20 and 40 readings, as nelo-dictate --enrol does, and every model decodes the test with one
decoder whose cepstral mean carries over from sentence to sentence, as the engine does today
between dictations. Last, each voice's MAP and kept profile (40 readings) decode the other
voices' tests. Prints Markdown tables.

usage: enrolment-bench.py BUILD_DIR WORK_DIR [VOICE...]   (default voices: rms awb slt)
"""
import json
import pathlib
import subprocess
import sys
import time

from flite_voices import prompts
import flite_voices

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
BUILD = pathlib.Path(sys.argv[1]).resolve()
WORK = pathlib.Path(sys.argv[2]).resolve()
VOICES = sys.argv[3:] or ["rms", "awb", "slt"]
COUNTS = [20, 40, 10]  # the goals' count first
TOOL = BUILD / "bench" / "enrolment" / "enrolment-bench"
GENERAL = "/usr/share/pocketsphinx/model/en-us/en-us"
KEPT = {"stored mean": "mean", "stored mean and MLLR": "mllr", "stored mean, MLLR and MAP": "map"}


def synthesise(voice, sentences, folder):
    """The sentences in the voice, listed in folder/list.tsv for enrolment-bench."""
    lines = ["%s\t%s" % pair for pair in flite_voices.synthesise(voice, sentences, folder)]
    listing = folder / "list.tsv"
    listing.write_text("\n".join(lines) + "\n")
    return listing


def run(*args):
    out = subprocess.run([str(TOOL), *map(str, args)], capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit("enrolment-bench %s failed: %s" % (" ".join(map(str, args)), out.stderr))
    return json.loads(out.stdout)


def rate(errors, words):
    return "%.1f %%" % (100.0 * errors / words)


def main():
    test_sentences = (HERE / "test-sentences.txt").read_text().split("\n")
    test_sentences = [line for line in test_sentences if line]
    results, tests, general = {}, {}, {}
    readings = {}
    for voice in VOICES:
        readings[voice] = synthesise(voice, prompts(), WORK / voice / "prompts")
        tests[voice] = synthesise(voice, test_sentences, WORK / voice / "test")
        general[voice] = run("decode", GENERAL, tests[voice], WORK / voice / "general")["errors"]
        print(voice, "general", general[voice], file=sys.stderr, flush=True)
    for count in COUNTS:
        for voice in VOICES:
            started = time.monotonic()
            result = run("adapt", readings[voice], count, tests[voice], WORK / voice / ("adapt%d" % count))
            result["benchSeconds"] = time.monotonic() - started
            result["test"]["general"] = general[voice]
            result["test"]["profile"] = result["test"][KEPT[result["kept"]]] \
                if result["keptOverGeneral"] else general[voice]
            results[(voice, count)] = result
            print(voice, count, json.dumps(result), file=sys.stderr, flush=True)

    print("| voice | prompts | general | stored mean | + MLLR | + MAP | kept profile (which) | "
          "adaptation time (tools / held-back checks), CPU of the tools |")
    print("|---|---|---|---|---|---|---|---|")
    for (voice, count), r in results.items():
        t = r["test"]
        steps = r["stepSeconds"]
        checks = sum(v for k, v in steps.items() if k.startswith("checking"))
        print("| %s | %d | %s | %s | %s | %s | %s (%s) | %.1f s (%.1f / %.1f), %.1f s |" % (
            voice, count, rate(t["general"], t["words"]), rate(t["mean"], t["words"]),
            rate(t["mllr"], t["words"]), rate(t["map"], t["words"]),
            rate(t["profile"], t["words"]), r["kept"], r["seconds"], r["seconds"] - checks, checks,
            r["childCpuSeconds"]))
    for count in COUNTS:
        words = sum(results[(v, count)]["test"]["words"] for v in VOICES)
        row = ["all", str(count)]
        for key in ("general", "mean", "mllr", "map", "profile"):
            row.append(rate(sum(results[(v, count)]["test"][key] for v in VOICES), words))
        print("| " + " | ".join(row) + " | |")

    print()
    print("| profile of (40 prompts) | decoding | MAP model | kept profile |")
    print("|---|---|---|---|")
    for owner in VOICES:
        adapted = WORK / owner / "adapt40"
        for other in VOICES:
            if other == owner:
                continue
            words = results[(other, 40)]["test"]["words"]
            map_errors = run("decode", adapted / "adaptation" / "map", tests[other],
                             WORK / owner / ("cross-" + other + "-map"))["errors"]
            kept = KEPT[results[(owner, 40)]["kept"]]
            profile_errors = map_errors if kept == "map" else run(
                "decode", adapted / "profile", tests[other],
                WORK / owner / ("cross-" + other + "-profile"))["errors"]
            print("| %s | %s | %s | %s |" % (owner, other, rate(map_errors, words),
                                              rate(profile_errors, words)))


if __name__ == "__main__":
    main()
