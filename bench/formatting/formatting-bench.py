#!/usr/bin/python3
"""Dictates the formatting corpus through nelo-speech on the test server's virtual microphone
and scores the final texts against the formatted references (formatting_score.py).

    eval "$(scripts/pulse-test-server.sh start)"
    bench/formatting/make-formatting-corpus.py /tmp/formatting > /tmp/formatting.tsv
    bench/formatting/formatting-bench.py BUILD_DIR /tmp/formatting.tsv [--save HYPOTHESES.jsonl]
    bench/formatting/formatting-bench.py --score HYPOTHESES.jsonl /tmp/formatting.tsv

Each voice dictates with a fresh cache directory of its own, as one user's successive
dictations do, and every dictation sends the lines of phrases.txt (or --phrases FILE) as
"contextualStrings". --executable runs another build of the product (a path under BUILD_DIR,
such as tests/nelo-speech-older-system for the legacy session). --save writes the texts as JSON
lines ({"recording", "text"}); --score scores such a file instead of dictating.
"""
import argparse, importlib.util, json, os, sys, tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from formatting_score import Score, read_corpus, read_hypotheses  # noqa: E402

# The dictation benchmark's file name has a hyphen, so it is loaded by path.
_source = importlib.util.spec_from_file_location(
    "dictation_bench", os.path.join(HERE, "..", "pocketsphinx", "dictation-bench.py"))
dictation_bench = importlib.util.module_from_spec(_source)
_source.loader.exec_module(dictation_bench)


def read_lines(path):
    return [line.strip() for line in open(path, encoding="utf-8")
            if line.strip() and not line.startswith("#")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?")
    parser.add_argument("corpus")
    parser.add_argument("--executable", default="src/nelo-speech")
    parser.add_argument("--phrases", default=os.path.join(HERE, "phrases.txt"))
    parser.add_argument("--save")
    parser.add_argument("--score")
    args = parser.parse_args()
    corpus = list(read_corpus(args.corpus))

    if args.score:
        texts = read_hypotheses(args.score)
    else:
        if not args.build:
            parser.error("a build directory, or --score")
        executable = os.path.join(args.build, args.executable)
        phrases = read_lines(args.phrases)
        texts = {}
        # A fresh cache folder per voice: each voice starts from the model's own mean.
        with tempfile.TemporaryDirectory(prefix="nelo-format-caches-") as caches:
            for voice, recording, _ in corpus:
                cache = os.path.join(caches, voice)
                os.makedirs(cache, exist_ok=True)
                texts[recording] = dictation_bench.dictate(executable, recording, cache,
                                                           phrases)["text"]
                print(f"  {os.path.basename(recording)}: {texts[recording]!r}", file=sys.stderr)
        if args.save:
            with open(args.save, "w", encoding="utf-8") as out:
                for _, recording, _ in corpus:
                    out.write(json.dumps({"recording": recording, "text": texts[recording]},
                                         ensure_ascii=False) + "\n")

    score = Score()
    for _, recording, dictation in corpus:
        score.add(dictation, texts.get(recording, ""))
    print(score.table())


if __name__ == "__main__":
    main()
