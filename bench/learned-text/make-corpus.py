#!/usr/bin/python3
"""Makes the corpus of the learned-text benchmark from git's manual pages (Debian package
git-doc, /usr/share/doc/git-doc: documents of one kind, each in plain text and in HTML).

    bench/learned-text/make-corpus.py BUILD_DIR WORK [SENTENCES]

The documents are split by document: every fifth (in name order) is held back, the others are
the writing learnt, in HTML (WORK/learned/). SENTENCES (default 30) sentences of 6 to 14 words are
drawn from the held-back documents' plain text, as spoken-form reads them, leaving out any whose
words also stand in the learned writing; each is synthesised with flite's rms, awb and slt voices
into WORK/audio/. Writes WORK/held-back.tsv (speaker, file, the words said: the corpus format of
bench/pocketsphinx) and WORK/learned-only.txt, the words of the learned writing that the
pronunciation dictionary lacks.
"""
import glob, os, random, re, shutil, subprocess, sys

DOCS = "/usr/share/doc/git-doc"
DICTIONARY = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict"
VOICES = ("rms", "awb", "slt")


def spoken(build, files):
    tool = os.path.join(build, "bench/learned-text/spoken-form")
    return subprocess.run([tool, *files], check=True, capture_output=True,
                          text=True).stdout.splitlines()


def main():
    build, work = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 30
    documents = sorted(os.path.splitext(path)[0] for path in glob.glob(f"{DOCS}/*.html")
                       if os.path.exists(os.path.splitext(path)[0] + ".txt"))
    held = documents[4::5]
    learned = [doc for doc in documents if doc not in held]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(f"{work}/learned")
    os.makedirs(f"{work}/audio")
    for doc in learned:
        shutil.copy(doc + ".html", f"{work}/learned/")

    learned_text = " \n ".join(spoken(build, [doc + ".html" for doc in learned]))
    learned_words = set(learned_text.split())
    dictionary = set()
    for line in open(DICTIONARY, encoding="utf-8", errors="replace"):
        dictionary.add(line.split(" ", 1)[0].split("(")[0])
    learned_only = sorted(w for w in learned_words if w not in dictionary and re.fullmatch(r"[a-z']+", w))
    with open(f"{work}/learned-only.txt", "w") as out:
        out.write("\n".join(learned_only) + "\n")

    candidates = []
    for sentence in spoken(build, [doc + ".txt" for doc in held]):
        words = sentence.split()
        if not 6 <= len(words) <= 14 or not all(re.fullmatch(r"[a-z']+", w) for w in words):
            continue
        # Nothing of the held-back writing in what is learnt, and words a voice can say.
        if f" {sentence} " in f" {learned_text} " or sentence in candidates:
            continue
        if any(w not in dictionary and w not in learned_words for w in words):
            continue
        candidates.append(sentence)
    chosen = random.Random(33).sample(candidates, min(count, len(candidates)))
    with open(f"{work}/held-back.tsv", "w") as out:
        for voice in VOICES:
            for n, sentence in enumerate(chosen, 1):
                file = f"{work}/audio/{voice}-{n}.wav"
                subprocess.run(["flite", "-voice", voice, "-t", sentence, "-o", file], check=True)
                out.write(f"flite-{voice}\t{file}\t{sentence}\n")
    said = sum(s.split().count(w) for s in chosen for w in learned_only)
    print(f"{len(learned)} documents learnt, {len(held)} held back; {len(candidates)} sentences to "
          f"choose from, {len(chosen)} chosen; {len(learned_only)} learnt words the dictionary "
          f"lacks, said {said} times a voice", file=sys.stderr)


if __name__ == "__main__":
    main()
