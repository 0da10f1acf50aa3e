#!/usr/bin/env python3
"""How the judge of a new profile's first dictation tells harm from help, on the profiles that
enrolment-bench.py kept.

For each kept profile, each test sentence is dictated as a first dictation with it would be (the
profile starting from its stored mean: nelo-speech-replay, one process a sentence), and the judge
(nelo-speech-replay --judge) weighs what the profile heard against what the general model hears
in the same audio. The sentences are the profile's own voice's, where a profile should never be
found far worse, and another voice's, where it often hears worse. Against each verdict the
sentence's word errors with the profile and with the general model say whether the profile did
harm. --damaged VOICE:FOLDER adds a profile known to hear that voice badly (an acoustic model
folder), judged on its voice's sentences.  Prints Markdown tables.

usage: judge-bench.py BUILD_DIR ENROLMENT_WORK_DIR [--others N] [--damaged VOICE:FOLDER...]
       (ENROLMENT_WORK_DIR as enrolment-bench.py left it; N sentences of each other voice, 10)
"""
import argparse
import importlib.util
import json
import pathlib
import statistics
import subprocess
import sys
import tempfile

from flite_voices import sentences

HERE = pathlib.Path(__file__).resolve().parent
TESTS = {"everyday": "test-sentences.txt", "harvard": "harvard-sentences.txt"}
GENERAL = pathlib.Path("/usr/share/pocketsphinx/model/en-us")

_spec = importlib.util.spec_from_file_location(
    "dictation_bench", HERE.parent / "pocketsphinx" / "dictation-bench.py")
dictation_bench = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(dictation_bench)


def replay(tool, *args):
    with tempfile.TemporaryDirectory() as folder:
        output = pathlib.Path(folder) / "out.json"
        subprocess.run([str(tool), "--output", str(output), *map(str, args)], check=True,
                       stdout=subprocess.DEVNULL)
        return [json.loads(line) for line in output.read_text().splitlines()]


def heard_by(tool, acoustic, wav, per_user):
    model = ["--acoustic-model", acoustic, "--dictionary", GENERAL / "cmudict-en-us.dict",
             "--language-model", GENERAL / "en-us.lm.bin"]
    return replay(tool, *model, *(["--per-user"] if per_user else []), wav)[0]["heard"]


def judge(tool, wav, said):
    with tempfile.TemporaryDirectory() as folder:
        recording = pathlib.Path(folder) / "dictation.wav"
        recording.write_bytes(pathlib.Path(wav).read_bytes())
        recording.with_suffix(".txt").write_text(said + "\n")
        return replay(tool, "--judge", recording)[0]


def profiles(work):
    """(voice, run, acoustic model folder) of every profile enrolment kept."""
    for folder in sorted(work.glob("*/run*-profile/data/nelo-speech/models/en-US")):
        acoustic = [p.parent for p in folder.glob("*/feat.params")]
        if acoustic:
            run_folder = folder.parents[3]
            yield run_folder.parent.name, run_folder.name.split("-")[0], acoustic[0]


def test_sentences(work, voice):
    files = []
    for test, listing in TESTS.items():
        for i, text in enumerate(sentences(listing)):
            wav = work / voice / test / ("%02d.wav" % i)
            if wav.exists():
                files.append((wav, text))
    return files


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("work")
    parser.add_argument("--others", type=int, default=10)
    parser.add_argument("--damaged", action="append", default=[])
    args = parser.parse_args()
    tool = pathlib.Path(args.build).resolve() / "libexec" / "nelo-speech" / "nelo-speech-replay"
    work = pathlib.Path(args.work).resolve()
    voices = sorted(p.name for p in work.iterdir() if (p / "everyday").is_dir())
    general_heard = {}
    rows = {"own": [], "other": [], "damaged": []}
    cases = [(voice, run, acoustic, other, "own" if other == voice else "other")
             for voice, run, acoustic in profiles(work) for other in voices]
    for damaged in args.damaged:
        voice, folder = damaged.split(":", 1)
        cases.append((voice, "damaged", pathlib.Path(folder).resolve(), voice, "damaged"))
    for voice, run, acoustic, other, kind in cases:
        files = test_sentences(work, other)
        if kind == "other":
            files = files[:args.others]
        for wav, text in files:
            if wav not in general_heard:
                general_heard[wav] = heard_by(tool, GENERAL / "en-us", wav, per_user=False)
            said = heard_by(tool, acoustic, wav, per_user=True)
            verdict = judge(tool, wav, said)
            reference = text  # the sentence lists are in the dictionary's spelling
            rows[kind].append({
                "profile": "%s %s" % (voice, run), "voice": other,
                "gap": verdict["gapPerFrame"], "farWorse": verdict["farWorse"],
                "profileErrors": dictation_bench.word_errors(reference, said),
                "generalErrors": dictation_bench.word_errors(reference,
                                                             general_heard[wav]),
                "words": len(reference.split())})
            print(json.dumps(rows[kind][-1]), flush=True, file=sys.stderr)

    print("| sentences | how many | found far worse | gap per frame: median, largest | "
          "word errors with the profile / general model, all | the same, those found far worse |")
    print("|---|---|---|---|---|---|")
    for kind, label in (("own", "the profile's own voice"), ("other", "another voice"),
                        ("damaged", "a damaged profile's own voice")):
        found = [r for r in rows[kind] if r["farWorse"]]
        gaps = [r["gap"] for r in rows[kind]]
        if not gaps:
            continue
        print("| %s | %d | %d | %.2f, %.2f | %d / %d | %d / %d |" % (
            label, len(rows[kind]), len(found), statistics.median(gaps), max(gaps),
            sum(r["profileErrors"] for r in rows[kind]),
            sum(r["generalErrors"] for r in rows[kind]),
            sum(r["profileErrors"] for r in found), sum(r["generalErrors"] for r in found)))


if __name__ == "__main__":
    main()
