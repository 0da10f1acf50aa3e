"""How close a dictation's text comes to its formatted reference: the corpus markup, the tokens
that are scored and the figures the formatting benchmark reports.

Tokens: words keep their case and inner punctuation ("O'Brien", "3:30", "$1,200", "p.m."); each
punctuation mark is a token of its own, a line feed is one and a new paragraph (two or more line
feeds) another; hyphens and dashes of any kind count as one mark "-", curly quotes as '"'.
"""
import json, os, re

NEW_LINE = "\u21b5"  # a token, never typed
NEW_PARAGRAPH = "\u00b6"
MARKS = {".", ",", "?", "!", ":", ";", '"', "(", ")", "-", NEW_LINE, NEW_PARAGRAPH}
LEADING = '"('
TRAILING = '.,?!:;")'
# The engine's own table of spoken punctuation, which its formatter is built with.
PUNCTUATION_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data",
                                 "en", "spoken-punctuation.tsv")


def spoken_marks(path=PUNCTUATION_TABLE):
    """Each mark (as the scoring tokens write it) and the ways a dictating user says it, in the
    table's order: the first is the one the markup assumes."""
    marks = {}
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if not line or line.startswith("#"):
            continue
        said, written = line.split("\t")[:2]
        written = {"\\n": NEW_LINE, "\\n\\n": NEW_PARAGRAPH}.get(written, written)
        written = {"\u2013": "-", "\u2014": "-"}.get(written, written)
        marks.setdefault(written, []).append(said)
    return marks


SPOKEN_MARKS = spoken_marks()
# Longest first, so that "new paragraph" is not read as "new" and something else.
SPOKEN_TO_MARK = sorted(((name.split(), mark) for mark, names in SPOKEN_MARKS.items()
                         for name in names), key=lambda entry: -len(entry[0]))


def tokens(text):
    text = (text.replace("\u201c", '"').replace("\u201d", '"').replace("\u2019", "'")
            .replace("\u2013", "-").replace("\u2014", "-").replace("\\n", "\n"))
    text = re.sub(r"[ \t]*\n[ \t]*\n\s*", f" {NEW_PARAGRAPH} ", text)
    text = text.replace("\n", f" {NEW_LINE} ")
    found = []
    for chunk in text.split():
        while chunk and chunk[0] in LEADING:
            found.append(chunk[0])
            chunk = chunk[1:]
        trailing = []
        # "p.m." is a word, not "p.m" and a period.
        while chunk and chunk[-1] in TRAILING and not re.fullmatch(r"(?:[A-Za-z]\.)+", chunk):
            trailing.insert(0, chunk[-1])
            chunk = chunk[:-1]
        found += [part for part in re.split(r"(-)", chunk) if part]
        found += trailing
    return found


def marks_from_words(text):
    """The text with spoken punctuation left as words ("comma", "new line", "semi-colon") read
    as the marks it names."""
    for spoken, mark in SPOKEN_TO_MARK:
        pattern = r"(?<![\w'-])" + r"\s+".join(map(re.escape, spoken)) + r"(?![\w'-])"
        text = re.sub(pattern, f" {mark} ", text, flags=re.IGNORECASE)
    return text


class Dictation:
    """One line of the corpus markup: the formatted reference, what the voice says, and the
    numbers as written and as said."""

    def __init__(self, markup):
        self.markup = markup
        formatted, spoken, voice, self.numbers = [], [], [], []
        quotes = 0
        for plain, written, said in re.findall(r"([^{]*)(?:\{([^|}]*)\|([^}]*)\})?", markup):
            formatted.append(plain)
            plain = re.sub(r"(?<=\w)-(?=\w)", " hyphen ", plain.replace("\\n\\n", " \n\n "))
            first = len(spoken)
            for token in tokens(plain):
                if re.search(r"\d", token):
                    raise ValueError(f"a number outside {{written|said}}: {markup}")
                if token == '"':
                    spoken.append("open quote" if quotes % 2 == 0 else "close quote")
                    quotes += 1
                elif token in MARKS:
                    spoken.append(SPOKEN_MARKS[token][0] if token != "-" else "dash")
                else:
                    spoken.append(token.lower())
            voice += spoken[first:]
            if written or said:
                formatted.append(written)
                spoken.append(said)
                # A speaker says the letters of "am" and "pm". A voice reads "am" as the word,
                # and "a m" as "uh em"; capitals it reads as letters.
                voice.append(re.sub(r"\b([ap])m\b", lambda m: m[1].upper() + " M", said))
                if re.search(r"\d", written):
                    self.numbers.append((tokens(written), said.split()))
        self.reference = "".join(formatted).replace("\\n", "\n")
        self.spoken = " ".join(spoken)
        self.voice_text = " ".join(voice)

    def plain_reference(self):
        return plain_words(self.spoken, [])


def read_corpus(path):
    """(voice, recording, Dictation) for each line of a corpus file."""
    for line in open(path, encoding="utf-8"):
        if line.strip() and not line.startswith("#"):
            voice, recording, markup = line.rstrip("\n").split("\t")
            yield voice, recording, Dictation(markup)


def read_hypotheses(path):
    """The texts of a file of JSON lines {"recording", "text"}, by recording."""
    texts = {}
    for line in open(path, encoding="utf-8"):
        if line.strip():
            entry = json.loads(line)
            texts[entry["recording"]] = entry["text"]
    return texts


def plain_words(text, numbers):
    """The words alone, as said: no case, no punctuation, written or spoken, and a number
    written as the reference writes it read as the reference says it."""
    # "p m" is how the decoder may write the letters of "pm".
    text = re.sub(r"\b([AaPp])\.? ?([Mm])\b\.?", r"\1\2", marks_from_words(text))
    words = [t for t in tokens(text) if t not in MARKS]
    words = [w.lower().replace(".", "") if re.fullmatch(r"(?:[A-Za-z]\.)+", w) else w.lower()
             for w in words]
    for written, said in numbers:
        written = [w.lower() for w in written]
        for i in range(len(words) - len(written) + 1):
            if words[i:i + len(written)] == written:
                words[i:i + len(written)] = said
                break
    return words


def alignment(reference, hypothesis):
    """Levenshtein alignment: (edits, pairs of aligned reference and hypothesis indices)."""
    rows = [list(range(len(hypothesis) + 1))]
    for i, r in enumerate(reference, 1):
        row = [i]
        for j, h in enumerate(hypothesis, 1):
            row.append(min(rows[-1][j - 1] + (r != h), rows[-1][j] + 1, row[j - 1] + 1))
        rows.append(row)
    pairs, i, j = [], len(reference), len(hypothesis)
    while i > 0 and j > 0:
        if rows[i][j] == rows[i - 1][j - 1] + (reference[i - 1] != hypothesis[j - 1]):
            pairs.append((i - 1, j - 1))
            i, j = i - 1, j - 1
        elif rows[i][j] == rows[i - 1][j] + 1:
            i -= 1
        else:
            j -= 1
    return rows[-1][-1], pairs[::-1]


def punctuation_counts(reference, hypothesis):
    """(marks in the reference, marks in the hypothesis, marks aligned with the same mark)."""
    ref = [t.lower() for t in reference]
    hyp = [t.lower() for t in hypothesis]
    _, pairs = alignment(ref, hyp)
    matched = sum(1 for i, j in pairs if ref[i] in MARKS and ref[i] == hyp[j])
    return sum(t in MARKS for t in ref), sum(t in MARKS for t in hyp), matched


def exact_numbers(numbers, hypothesis):
    """How many of the reference's numbers the hypothesis writes exactly, each found once."""
    left, exact = list(hypothesis), 0
    for written, _ in numbers:
        for i in range(len(left) - len(written) + 1):
            if left[i:i + len(written)] == written:
                del left[i:i + len(written)]
                exact += 1
                break
    return exact


class Score:
    def __init__(self):
        self.formatted = [0, 0]  # errors, reference tokens
        self.plain = [0, 0]
        self.marks = [0, 0, 0]  # reference, hypothesis, matched
        self.heard = [0, 0, 0]  # the same with spoken punctuation words read as marks
        self.numbers = [0, 0]  # exact, in the reference

    def add(self, dictation, hypothesis):
        ref, hyp = tokens(dictation.reference), tokens(hypothesis)
        self.formatted[0] += alignment(ref, hyp)[0]
        self.formatted[1] += len(ref)
        plain_ref = dictation.plain_reference()
        self.plain[0] += alignment(plain_ref, plain_words(hypothesis, dictation.numbers))[0]
        self.plain[1] += len(plain_ref)
        for total, counts in ((self.marks, punctuation_counts(ref, hyp)),
                              (self.heard, punctuation_counts(ref, tokens(marks_from_words(hypothesis))))):
            for k in range(3):
                total[k] += counts[k]
        self.numbers[0] += exact_numbers(dictation.numbers, hyp)
        self.numbers[1] += len(dictation.numbers)

    def figures(self):
        share = lambda a, b: 100.0 * a / b if b else float("nan")
        return {
            "formatted_wer": share(*self.formatted), "plain_wer": share(*self.plain),
            "recall": share(self.marks[2], self.marks[0]),
            "precision": share(self.marks[2], self.marks[1]),
            "heard_recall": share(self.heard[2], self.heard[0]),
            "heard_precision": share(self.heard[2], self.heard[1]),
            "numbers_exact": share(*self.numbers),
        }

    def table(self):
        f = self.figures()
        pct = lambda value: "n/a" if value != value else f"{value:.1f} %"
        return "\n".join([
            "| measure | figure | goal |",
            "|---|---|---|",
            f"| word error rate, case and punctuation counted ({self.formatted[1]} tokens) | "
            f"{pct(f['formatted_wer'])} | at most 3 points above plain |",
            f"| plain word error rate ({self.plain[1]} words) | {pct(f['plain_wer'])} | |",
            f"| punctuation recall / precision ({self.marks[0]} marks) | "
            f"{pct(f['recall'])} / {pct(f['precision'])} | 90 % / 95 % |",
            f"| spoken punctuation heard, recall / precision (words read as marks) | "
            f"{pct(f['heard_recall'])} / {pct(f['heard_precision'])} | |",
            f"| numbers written exactly ({self.numbers[1]}) | {pct(f['numbers_exact'])} | 90 % |",
        ])
