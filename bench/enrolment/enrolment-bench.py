#!/usr/bin/env python3
"""Word errors and time of speaker enrolment on flite voices.

For each voice, the bundled prompts are synthesised as the speaker's readings and two held-out
test sets (TESTS below); the general model is then adapted with 10, 20 and 40 readings, as
nelo-dictate --enrol does, and every model decodes each test set with one decoder whose cepstral
mean carries over from sentence to sentence, as the engine does today between dictations. Last,
each voice's MAP and kept profile (40 readings) decode the other voices' everyday sentences.
Prints Markdown tables.

usage: enrolment-bench.py BUILD_DIR WORK_DIR [VOICE...]   (default voices: rms awb slt)
"""
import json
import pathlib
import subprocess
import sys
import time

from flite_voices import prompts
import flite_voices

BUILD = pathlib.Path(sys.argv[1]).resolve()
WORK = pathlib.Path(sys.argv[2]).resolve()
VOICES = sys.argv[3:] or ["rms", "awb", "slt"]
COUNTS = [20, 40, 10]  # the goals' count first
TOOL = BUILD / "bench" / "enrolment" / "enrolment-bench"
GENERAL = "/usr/share/pocketsphinx/model/en-us/en-us"
# Two held-out test sets, none of their sentences a prompt: everyday dictation written for this
# benchmark, and Harvard sentences (lists 3 to 5), where the language model helps far less and the
# acoustic model counts for more.
TESTS = {"everyday": "test-sentences.txt", "harvard": "harvard-sentences.txt"}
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


def table(results, test):
    """The word errors of every adaptation on one test set, and the time each took."""
    print("| voice | prompts | general | stored mean | + MLLR | + MAP | kept profile (which) | "
          "adaptation time (tools / held-back checks), CPU of the tools |")
    print("|---|---|---|---|---|---|---|---|")
    for (voice, count), r in results.items():
        t = r["tests"][test]
        steps = r["stepSeconds"]
        checks = sum(v for k, v in steps.items() if k.startswith("checking"))
        print("| %s | %d | %s | %s | %s | %s | %s (%s) | %.1f s (%.1f / %.1f), %.1f s |" % (
            voice, count, rate(t["general"], t["words"]), rate(t["mean"], t["words"]),
            rate(t["mllr"], t["words"]), rate(t["map"], t["words"]),
            rate(t["profile"], t["words"]), r["kept"], r["seconds"], r["seconds"] - checks, checks,
            r["childCpuSeconds"]))
    for count in COUNTS:
        words = sum(results[(v, count)]["tests"][test]["words"] for v in VOICES)
        row = ["all", str(count)]
        for key in ("general", "mean", "mllr", "map", "profile"):
            row.append(rate(sum(results[(v, count)]["tests"][test][key] for v in VOICES), words))
        print("| " + " | ".join(row) + " | |")
    print()


def change(before, after):
    return "%+.0f %%" % (100.0 * (after - before) / before) if before else "–"


def goals(results):
    """Word errors of the general model and the kept profile after 20 prompts, both sets added."""
    print("| voice | test words | general | kept profile, 20 prompts | change |")
    print("|---|---|---|---|---|")
    totals = [0, 0, 0]
    for voice in VOICES:
        tests = results[(voice, 20)]["tests"].values()
        words, general, profile = (sum(t[key] for t in tests)
                                   for key in ("words", "general", "profile"))
        totals = [totals[0] + words, totals[1] + general, totals[2] + profile]
        print("| %s | %d | %d (%s) | %d (%s) | %s |" % (
            voice, words, general, rate(general, words), profile, rate(profile, words),
            change(general, profile)))
    words, general, profile = totals
    print("| all | %d | %d (%s) | %d (%s) | %s |" % (
        words, general, rate(general, words), profile, rate(profile, words),
        change(general, profile)))
    print()


def main():
    results, tests, general = {}, {}, {}
    readings = {}
    for voice in VOICES:
        readings[voice] = synthesise(voice, prompts(), WORK / voice / "prompts")
        for test, listing in TESTS.items():
            tests[(voice, test)] = synthesise(voice, flite_voices.sentences(listing),
                                              WORK / voice / test)
            general[(voice, test)] = run("decode", GENERAL, tests[(voice, test)],
                                         WORK / voice / ("general-" + test))["errors"]
        print(voice, "general", [general[(voice, test)] for test in TESTS], file=sys.stderr,
              flush=True)
    for count in COUNTS:
        for voice in VOICES:
            started = time.monotonic()
            result = run("adapt", readings[voice], count, WORK / voice / ("adapt%d" % count),
                         *(tests[(voice, test)] for test in TESTS))
            result["benchSeconds"] = time.monotonic() - started
            for test, t in result["tests"].items():
                t["general"] = general[(voice, test)]
                kept = KEPT[result["kept"]] if result["keptOverGeneral"] else "general"
                t["profile"] = t[kept]
            results[(voice, count)] = result
            print(voice, count, json.dumps(result), file=sys.stderr, flush=True)

    for test in TESTS:
        words = results[(VOICES[0], 20)]["tests"][test]["words"]
        print("%s sentences (%d words a voice):" % (test.capitalize(), words))
        print()
        table(results, test)
    print("Both test sets together, after 20 prompts (the goals' count):")
    print()
    goals(results)

    print("| profile of (40 prompts) | decoding (everyday sentences) | MAP model | kept profile |")
    print("|---|---|---|---|")
    for owner in VOICES:
        adapted = WORK / owner / "adapt40"
        for other in VOICES:
            if other == owner:
                continue
            test = tests[(other, "everyday")]
            words = results[(other, 40)]["tests"]["everyday"]["words"]
            map_errors = run("decode", adapted / "adaptation" / "map", test,
                             WORK / owner / ("cross-" + other + "-map"))["errors"]
            kept = KEPT[results[(owner, 40)]["kept"]]
            profile_errors = map_errors if kept == "map" else run(
                "decode", adapted / "profile", test,
                WORK / owner / ("cross-" + other + "-profile"))["errors"]
            print("| %s | %s | %s | %s |" % (owner, other, rate(map_errors, words),
                                              rate(profile_errors, words)))


if __name__ == "__main__":
    main()
