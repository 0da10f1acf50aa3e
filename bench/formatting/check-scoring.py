#!/usr/bin/python3
"""Scores the hand-made hypotheses in checks/ and compares the figures with the ones counted
by hand (in the comments below). Exits non-zero on any difference."""
import math, os, sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from formatting_score import Score, read_corpus, read_hypotheses  # noqa: E402

NAN = float("nan")
EXPECTED = {
    # The references, curly quotes for straight ones: nothing wrong.
    "references.jsonl": {"formatted_wer": 0.0, "plain_wer": 0.0, "recall": 100.0,
                         "precision": 100.0, "heard_recall": 100.0, "heard_precision": 100.0,
                         "numbers_exact": 100.0},
    # A formatter's faults: "hi" and "pm" in lower case (so 3:30 pm is not exact), an extra
    # comma, the opening quote and the final period lost, the second of two twelves left as a
    # word; one word ("onions") too many. Tokens 12 + 8 + 13 + 8, words 11 + 5 + 10 + 7, marks
    # 2 + 3 + 3 + 1, numbers 1 + 1 + 0 + 2.
    "formatter-faults.jsonl": {"formatted_wer": 100 * 7 / 41, "plain_wer": 100 * 1 / 33,
                               "recall": 100 * 7 / 9, "precision": 100 * 7 / 8,
                               "heard_recall": 100 * 7 / 9, "heard_precision": 100 * 7 / 8,
                               "numbers_exact": 50.0},
    # Unformatted words, as the engine writes them before formatting: "new line" heard as
    # "new", "week" as "weak". Punctuation marks none; spoken punctuation read as marks 8 of 9.
    # Tokens: 7 substitutions and "period" in a; 5 and "line" in b; 5 and "quote", "quote",
    # "stop" in c; 4 in d.
    "engine-words.jsonl": {"formatted_wer": 100 * 26 / 41, "plain_wer": 100 * 2 / 33,
                           "recall": 0.0, "precision": NAN, "heard_recall": 100 * 8 / 9,
                           "heard_precision": 100.0, "numbers_exact": 0.0},
    # Only a, its "pm" written as the letters "p m": plain, a word like "pm" or "p.m.".
    # Tokens: 7 substitutions, "m" and "period" in a; all of b, c and d lost.
    "letters-only-a.jsonl": {"formatted_wer": 100 * 38 / 41, "plain_wer": 100 * 22 / 33,
                             "recall": 0.0, "precision": NAN, "heard_recall": 100 * 2 / 9,
                             "heard_precision": 100.0, "numbers_exact": 0.0},
    # Nothing heard.
    "nothing.jsonl": {"formatted_wer": 100.0, "plain_wer": 100.0, "recall": 0.0,
                      "precision": NAN, "heard_recall": 0.0, "heard_precision": NAN,
                      "numbers_exact": 0.0},
}


def same(a, b):
    return (math.isnan(a) and math.isnan(b)) or abs(a - b) < 1e-9


def main():
    corpus = list(read_corpus(os.path.join(HERE, "checks", "corpus.tsv")))
    failures = 0
    for name, expected in EXPECTED.items():
        path = os.path.join(HERE, "checks", name)
        texts = read_hypotheses(path) if os.path.exists(path) else {}
        score = Score()
        for _, recording, dictation in corpus:
            score.add(dictation, texts.get(recording, ""))
        for key, value in score.figures().items():
            if not same(value, expected[key]):
                print(f"{name}: {key} is {value:.2f}, counted by hand {expected[key]:.2f}")
                failures += 1
    print("scoring: " + ("as counted by hand" if not failures else f"{failures} differences"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
