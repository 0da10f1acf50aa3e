#!/usr/bin/env python3
"""Speaker enrolment measured live, as a user meets it, on flite voices.

Each run of a voice starts from nothing, in a home of its own: the held-out test sentences (two
sets, none of them a prompt) are dictated through nelo-speech on the test server's virtual
microphone with the general model, one dictation each; then, in a second fresh home, the voice
reads the first 20 prompts to `nelo-dictate --enrol` (its line mode, the way a script drives it:
a pause before each reading and after it, as a reader leaves), and the same sentences are
dictated again with whatever enrolment left in place. Word errors count the final text's words
against the sentence, letter case and punctuation aside. Every run is a fresh enrolment: the
readings pass through the audio server anew, with pauses drawn afresh, so the runs of a voice
differ as one speaker's enrolments would.

Also reported per run: what the held-back check counted, which model was kept, the stored mean
against the mean the engine keeps after the test dictations (its first coefficient, and the
distance over all thirteen), and the verdict on the first dictation with the new profile.

    eval "$(scripts/pulse-test-server.sh start)"
    bench/enrolment/enrolment-bench.py BUILD_DIR WORK_DIR [--runs N] [VOICE...]
                                       (default: 3 runs of rms awb slt kal16)

Prints Markdown tables on standard output; one JSON line per run on standard error.
"""
import argparse
import importlib.util
import json
import math
import os
import pathlib
import random
import re
import select
import shutil
import subprocess
import sys
import time

from flite_voices import prompts, sentences, synthesise

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
PROMPTS = 20
TESTS = {"everyday": "test-sentences.txt", "harvard": "harvard-sentences.txt"}
# A reader's pauses, in seconds: after the prompt appears, before speaking, and after the last
# word, before Enter. The issue that made enrolment count silence saw about these.
PAUSE_BEFORE = (0.5, 1.4)
PAUSE_AFTER = (0.3, 0.8)

_spec = importlib.util.spec_from_file_location("dictation_bench",
                                               ROOT / "bench" / "pocketsphinx" / "dictation-bench.py")
dictation_bench = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(dictation_bench)
sys.path.insert(0, str(ROOT / "bench"))
from virtual_microphone import play  # noqa: E402


def words(text):
    return re.sub(r"[^a-z0-9' ]", " ", text.lower()).split()


def home_env(home):
    shutil.rmtree(home, ignore_errors=True)
    env = dict(os.environ, XDG_DATA_HOME=str(home / "data"), XDG_CACHE_HOME=str(home / "cache"),
               TMPDIR=str(home / "tmp"))
    (home / "tmp").mkdir(parents=True)
    return env


def dictate_all(engine, files, env):
    """Each file one dictation in the home's folders; errors, words and what was heard."""
    errors = total = 0
    heard = []
    for wav, text in files:
        final = dictation_bench.dictate(engine, wav, env["XDG_CACHE_HOME"],
                                        data=env["XDG_DATA_HOME"])["text"]
        errors += dictation_bench.word_errors(" ".join(words(text)), " ".join(words(final)))
        total += len(words(text))
        heard.append(final)
    return errors, total, heard


def enrol(dictate, engine, readings, env, rng):
    """nelo-dictate --enrol with the readings read into the virtual microphone; its output."""
    process = subprocess.Popen([dictate, "--enrol", "--locale", "en-US", "--prompts", str(PROMPTS),
                                "--engine", engine], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, text=True,
                               bufsize=1)
    seen = []
    adapting = None  # when the readings were over and the adaptation began
    by_text = {text: wav for wav, text in readings}

    def line():
        ready, _, _ = select.select([process.stdout], [], [], 300)
        if not ready:
            sys.exit("enrolment-bench: nelo-dictate said nothing for 300 s: %s" % seen[-3:])
        text = process.stdout.readline()
        if text:
            seen.append(text.rstrip("\n"))
        return text

    prompt = None
    while True:
        text = line()
        if not text:
            break
        if text.startswith("adapting the model") and adapting is None:
            adapting = time.monotonic()
        if text.startswith("prompt "):
            prompt = text.rstrip("\n").split(": ", 1)[1]
        elif text.strip() == "listening" and prompt is not None:
            time.sleep(rng.uniform(*PAUSE_BEFORE))
            play(by_text[prompt])
            time.sleep(rng.uniform(*PAUSE_AFTER))
            process.stdin.write("\n")
            process.stdin.flush()
            prompt = None
    status = process.wait(timeout=300)
    seconds = time.monotonic() - adapting if adapting is not None else None
    return status, seen, process.stderr.read(), seconds


def cmninit(feat_params):
    for line in pathlib.Path(feat_params).read_text().splitlines():
        if line.startswith("-cmninit "):
            return [float(v) for v in line.split()[1].split(",")]
    return None


def one_run(build, work, voice, run, tests, readings):
    """One fresh enrolment of the voice, and the test sentences dictated without and with it."""
    engine = str(build / "src" / "nelo-speech")
    dictate = str(build / "src" / "nelo-dictate")
    rng = random.Random("%s-%d" % (voice, run))
    result = {"voice": voice, "run": run}

    general_env = home_env(work / voice / ("run%d-general" % run))
    result["general"] = {}
    for test, files in tests.items():
        errors, total, _ = dictate_all(engine, files, general_env)
        result["general"][test] = errors
        result.setdefault("words", {})[test] = total
        # Where the engine's running mean is after the everyday sentences in this voice.
        cache = pathlib.Path(general_env["XDG_CACHE_HOME"]) / "nelo-speech"
        if "engineMean" not in result and (cache / "cepstral-mean-en-US-system").exists():
            result["engineMean"] = [
                float(v) for v in (cache / "cepstral-mean-en-US-system").read_text().split()]

    env = home_env(work / voice / ("run%d-profile" % run))
    started = time.monotonic()
    status, seen, errors_text, adapting = enrol(dictate, engine, readings, env, rng)
    result["enrolSeconds"] = time.monotonic() - started
    result["adaptationSeconds"] = adapting
    output = "\n".join(seen) + "\n" + errors_text
    held = re.search(r"word errors on the (\d+) words held back: general model (\d+), "
                     r"stored mean (\d+), MLLR (\d+), MAP (\d+); kept: (.*)", output)
    if held:
        result["heldBack"] = dict(zip(["words", "general", "mean", "mllr", "map"],
                                      map(int, held.groups()[:5])))
    kept = status == 0 and held
    result["kept"] = held.group(6) if kept else "general model"
    result["enrolStatus"] = status
    result["enrolOutput"] = output.strip().splitlines()[-3:]

    models = pathlib.Path(env["XDG_DATA_HOME"]) / "nelo-speech" / "models"
    params = sorted(models.glob("en-US/*/feat.params"))
    if kept and params:
        result["storedMean"] = cmninit(params[0])
    result["profile"] = {}
    for test, files in tests.items():
        errors, _, heard = dictate_all(engine, files, env)
        result["profile"][test] = errors
        result.setdefault("firstDictation", heard[0])
    verdict = pathlib.Path(env["XDG_DATA_HOME"]) / "nelo-speech" / "trials"
    verdicts = sorted(verdict.glob("*.json")) if verdict.is_dir() else []
    if verdicts:
        result["verdict"] = json.loads(verdicts[0].read_text())
    return result


def rate(errors, total):
    return "%.1f %%" % (100.0 * errors / total) if total else "–"


def change(before, after):
    return "%+.0f %%" % (100.0 * (after - before) / before) if before else "±0 %"


def report(results, voices):
    print("| voice | run | general (everyday + Harvard) | after enrolment | change | kept | "
          "held back: words, general / mean / MLLR / MAP | stored c0 / engine's c0 (distance) |")
    print("|---|---|---|---|---|---|---|---|")
    for r in results:
        words_ = sum(r["words"].values())
        general = sum(r["general"].values())
        profile = sum(r["profile"].values())
        held = r.get("heldBack")
        held_text = ("%d, %d / %d / %d / %d" % (held["words"], held["general"], held["mean"],
                                                held["mllr"], held["map"])) if held else "–"
        if "storedMean" in r and "engineMean" in r:
            distance = math.dist(r["storedMean"], r["engineMean"])
            means = "%.1f / %.1f (%.1f)" % (r["storedMean"][0], r["engineMean"][0], distance)
        else:
            means = "–"
        print("| %s | %d | %d (%s) | %d (%s) | %s | %s | %s | %s |" % (
            r["voice"], r["run"], general, rate(general, words_), profile, rate(profile, words_),
            change(general, profile), r["kept"], held_text, means))
    print()
    print("| voice | runs | general, errors per run | after enrolment | change per run "
          "(worst … best) | change over the runs |")
    print("|---|---|---|---|---|---|")
    all_general = all_profile = 0
    for voice in voices:
        runs = [r for r in results if r["voice"] == voice]
        general = [sum(r["general"].values()) for r in runs]
        profile = [sum(r["profile"].values()) for r in runs]
        changes = sorted((100.0 * (p - g) / g if g else 0.0) for g, p in zip(general, profile))
        all_general += sum(general)
        all_profile += sum(profile)
        print("| %s | %d | %s | %s | %+.0f … %+.0f %% | %s |" % (
            voice, len(runs), ", ".join(map(str, general)), ", ".join(map(str, profile)),
            changes[-1], changes[0], change(sum(general), sum(profile))))
    print("| all | | %d | %d | | %s |" % (all_general, all_profile,
                                           change(all_general, all_profile)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("work")
    parser.add_argument("--runs", type=int, default=3)
    # A quick look at the script itself: only the first N sentences of each test set.
    parser.add_argument("--tests", type=int)
    parser.add_argument("voices", nargs="*", default=["rms", "awb", "slt", "kal16"])
    args = parser.parse_intermixed_args()
    build = pathlib.Path(args.build).resolve()
    work = pathlib.Path(args.work).resolve()
    results = []
    for voice in args.voices:
        readings = synthesise(voice, prompts()[:PROMPTS], work / voice / "prompts")
        tests = {test: synthesise(voice, sentences(listing)[:args.tests], work / voice / test)
                 for test, listing in TESTS.items()}
        for run in range(1, args.runs + 1):
            result = one_run(build, work, voice, run, tests, readings)
            results.append(result)
            print(json.dumps(result), file=sys.stderr, flush=True)
    report(results, args.voices)


if __name__ == "__main__":
    main()
