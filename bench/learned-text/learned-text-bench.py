#!/usr/bin/python3
"""Learning from the user's writing, measured: nelo-dictate --learn-text on the writing learnt,
then the held-back sentences dictated live through nelo-speech on the test server's virtual
microphone, without and with what was learnt.

    eval "$(scripts/pulse-test-server.sh start)"
    bench/learned-text/make-corpus.py BUILD_DIR WORK
    bench/learned-text/learned-text-bench.py BUILD_DIR WORK

Prints the time and memory learning takes (the writing learnt, and its first megabyte of plain
text), then for each condition the word error rate of the held-back sentences (the final text
read back as words by spoken-form, against the words said), how often the learnt words that the
pronunciation dictionary lacks were heard, "preparing" to "listening" (median) and the peak
resident memory. Each voice dictates with a cache of its own, as one user's successive
dictations do. The general sets with and without the learnt model: run
bench/pocketsphinx/dictation-bench.py and bench/formatting/formatting-bench.py with
XDG_DATA_HOME=WORK/home/data and without it.
"""
import glob, importlib.util, os, shutil, statistics, subprocess, sys, tempfile, time

HERE = os.path.dirname(os.path.abspath(__file__))
_source = importlib.util.spec_from_file_location(
    "dictation_bench", os.path.join(HERE, "..", "pocketsphinx", "dictation-bench.py"))
dictation_bench = importlib.util.module_from_spec(_source)
_source.loader.exec_module(dictation_bench)


def kept_words(ref, hyp):
    """For each reference word, whether an alignment of least edits keeps it."""
    cost = [[0] * (len(hyp) + 1) for _ in range(len(ref) + 1)]
    for i in range(len(ref) + 1):
        cost[i][0] = i
    for j in range(len(hyp) + 1):
        cost[0][j] = j
    for i in range(1, len(ref) + 1):
        for j in range(1, len(hyp) + 1):
            cost[i][j] = min(cost[i - 1][j - 1] + (ref[i - 1] != hyp[j - 1]),
                             cost[i - 1][j] + 1, cost[i][j - 1] + 1)
    kept = [False] * len(ref)
    i, j = len(ref), len(hyp)
    while i > 0:
        if j > 0 and ref[i - 1] == hyp[j - 1] and cost[i][j] == cost[i - 1][j - 1]:
            i, j = i - 1, j - 1
            kept[i] = True
        elif j > 0 and cost[i][j] == cost[i - 1][j - 1] + 1:
            i, j = i - 1, j - 1
        elif cost[i][j] == cost[i - 1][j] + 1:
            i -= 1
        else:
            j -= 1
    return kept


def learn(build, home, paths):
    """nelo-dictate --learn-text as a script runs it: wall seconds and peak memory (MiB)."""
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(home, "data"), HOME=home)
    before = time.monotonic()
    process = subprocess.Popen([os.path.join(build, "src/nelo-dictate"), "--locale", "en-US",
                                "--learn-text", *paths], stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
    output = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        sys.exit(f"nelo-dictate --learn-text failed: {output}")
    return time.monotonic() - before, usage.ru_maxrss / 1024, output.strip()


def main():
    build, work = sys.argv[1], sys.argv[2]
    learned = sorted(glob.glob(os.path.join(work, "learned", "*")))
    home = os.path.join(work, "home")
    seconds, rss, said = learn(build, home, [os.path.join(work, "learned")])
    print(f"learning the writing ({len(learned)} files, "
          f"{sum(os.path.getsize(f) for f in learned) / 1e6:.1f} MB of HTML): {seconds:.1f} s, "
          f"{rss:.0f} MiB peak; {said}")
    # One megabyte of plain text: the learnt documents' text, cut there.
    plain = b"".join(open(f[:-5] + ".txt", "rb").read()
                     for f in (os.path.join("/usr/share/doc/git-doc", os.path.basename(p))
                               for p in learned))[:1_000_000]
    with tempfile.TemporaryDirectory(prefix="nelo-learn-") as scratch:
        megabyte = os.path.join(scratch, "megabyte.txt")
        open(megabyte, "wb").write(plain)
        seconds, rss, said = learn(build, os.path.join(scratch, "home"), [megabyte])
        print(f"learning 1 MB of plain text: {seconds:.1f} s, {rss:.0f} MiB peak; {said}")

    learned_only = set(open(os.path.join(work, "learned-only.txt")).read().split())
    corpus = [line.rstrip("\n").split("\t") for line in open(os.path.join(work, "held-back.tsv"))]
    executable = os.path.join(build, "src/nelo-speech")
    spoken = subprocess.Popen([os.path.join(build, "bench/learned-text/spoken-form"), "--lines"],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
    results = {}
    empty_home = tempfile.mkdtemp(prefix="nelo-no-learning-")
    for condition, data in (("without", os.path.join(empty_home, "data")),
                            ("with", os.path.join(home, "data"))):
        os.environ["XDG_DATA_HOME"] = data
        errors = words = learnt_said = learnt_heard = 0
        listening, peak = [], 0.0
        with tempfile.TemporaryDirectory(prefix="nelo-bench-cache-") as caches:
            for speaker, file, reference in corpus:
                run = dictation_bench.dictate(executable, file, os.path.join(caches, speaker))
                spoken.stdin.write(run["text"].replace("\n", " ") + "\n")
                heard = spoken.stdout.readline().split()
                ref = reference.split()
                errors += dictation_bench.word_errors(reference, " ".join(heard))
                words += len(ref)
                for word, kept in zip(ref, kept_words(ref, heard)):
                    if word in learned_only:
                        learnt_said += 1
                        learnt_heard += kept
                listening.append(run["listening"])
                peak = max(peak, run["rss"])
                print(f"  {condition}: {reference}\n    {run['text']}", file=sys.stderr)
        results[condition] = (errors, words, learnt_heard, learnt_said,
                              statistics.median(listening), peak)
    shutil.rmtree(empty_home)

    print("| | without the learnt model | with it |")
    print("|---|---|---|")
    w, l = results["without"], results["with"]
    pct = lambda a, b: f"{100.0 * a / b:.1f} %" if b else "-"
    print(f"| word errors, held-back sentences ({w[1]} words) | {pct(w[0], w[1])} | {pct(l[0], l[1])} "
          f"({100.0 * (w[0] - l[0]) / w[0]:.0f} % fewer) |")
    print(f"| learnt words the dictionary lacks, heard ({w[3]} said) | {pct(w[2], w[3])} | "
          f"{pct(l[2], l[3])} |")
    print(f"| \"preparing\" to \"listening\", median | {w[4] * 1000:.0f} ms | {l[4] * 1000:.0f} ms |")
    print(f"| peak resident memory | {w[5]:.0f} MiB | {l[5]:.0f} MiB |")


if __name__ == "__main__":
    main()
