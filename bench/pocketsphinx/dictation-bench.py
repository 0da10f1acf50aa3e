#!/usr/bin/python3
"""Runs nelo-speech on the test server's virtual microphone over pocketsphinx-testdata and,
beside it, the direct PocketSphinx decoder on the same recordings, and prints the table.

    eval "$(scripts/pulse-test-server.sh start)"      (or scripts/pipewire-test-server.sh)
    bench/pocketsphinx/dictation-bench.py BUILD_DIR [RUNS] [--executable PATH] [--phrases FILE]
                                          [--user-model recorded|unrecorded]

RUNS (default 20) dictations of goforward.raw give the latencies and the level events a second
while listening; one dictation of each LibriVox recording gives the word error rate and the CPU
cost. All dictations share one fresh cache directory, as successive dictations of one user do. --executable runs another build of
the product (a path under BUILD_DIR, such as tests/nelo-speech-older-system for the legacy
session); --phrases sends the lines of FILE ('#' starts a comment) as "contextualStrings".
--user-model dictates on a per-user en-US model shaped as a profile is (its own copy of the
acoustic model, links to the system's dictionary and language model), its files recorded as an
install records them (the engine checks their checksums) or not (the engine runs the model
checker first); by default the data home is the machine user's own.
"""
import json, os, queue, statistics, subprocess, sys, tempfile, threading, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from virtual_microphone import play  # noqa: E402

DATA = "/usr/share/pocketsphinx/test/data"
HERE = os.path.dirname(os.path.abspath(__file__))


def read_corpus(path):
    for line in open(path):
        if line.strip() and not line.startswith("#"):
            speaker, file, reference = line.rstrip("\n").split("\t")
            yield file, reference


def word_errors(reference, hypothesis):
    ref, hyp = reference.lower().split(), hypothesis.lower().split()
    row = list(range(len(hyp) + 1))
    for i, r in enumerate(ref, 1):
        previous, row[0] = row[0], i
        for j, h in enumerate(hyp, 1):
            previous, row[j] = row[j], min(previous + (r != h), row[j] + 1, row[j - 1] + 1)
    return row[-1]


def audio_seconds(path):
    if path.endswith(".raw"):
        return os.path.getsize(path) / 32000
    import wave
    with wave.open(path) as w:
        return w.getnframes() / w.getframerate()


def user_model(build, kind, data):
    """A per-user en-US model under data/nelo-speech/models, as a profile install leaves it."""
    import shutil
    system = "/usr/share/pocketsphinx/model/en-us"
    folder = os.path.join(data, "nelo-speech", "models", "en-US")
    shutil.copytree(os.path.join(system, "en-us"), os.path.join(folder, "en-us"))
    for name in ("cmudict-en-us.dict", "en-us.lm.bin"):
        os.symlink(os.path.join(system, name), os.path.join(folder, name))
    if kind == "recorded":
        subprocess.run([os.path.join(build, "bench/pocketsphinx/pocketsphinx-model-checksums"),
                        "record", folder], check=True)


def dictate(executable, path, cache, phrases=(), data=None):
    env = dict(os.environ, XDG_CACHE_HOME=cache)
    if data:
        env["XDG_DATA_HOME"] = data
    process = subprocess.Popen([executable], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               env=env, text=True, bufsize=1)
    # Events are read as they come, also while the recording plays: the level meter's pace is
    # one of the figures.
    events = queue.Queue()
    reader = threading.Thread(target=lambda: [events.put((time.monotonic(), json.loads(line)))
                                              for line in process.stdout], daemon=True)
    reader.start()
    times, levels = {}, []

    def read_until(wanted):
        while True:
            now, event = events.get(timeout=60)
            key = event.get("state", event["type"])
            times.setdefault(key, now)
            if key == "level":
                levels.append(now)
            if key == wanted:
                return event

    read_until("ready")
    process.stdin.write(json.dumps({"cmd": "start", "contextualStrings": list(phrases)}) + "\n")
    started = time.monotonic()
    read_until("listening")
    play(path)
    time.sleep(0.3)  # the speaker finishes, then presses stop
    stopped = time.monotonic()
    process.stdin.write('{"cmd":"stop"}\n')
    text = read_until("final")["text"]
    _, status, usage = os.wait4(process.pid, 0)
    # The level meter while listening: events a second, and the longest wait for one.
    heard = [t for t in levels if t < stopped]
    gaps = [b - a for a, b in zip(heard, heard[1:])]
    return {"listening": times["listening"] - times["preparing"],
            "start": times["listening"] - started,
            "levels": (len(heard) - 1) / (heard[-1] - heard[0]) if len(heard) > 1 else 0.0,
            "level_gap": max(gaps, default=0.0),
            "stop": times["final"] - stopped,
            "cpu": usage.ru_utime + usage.ru_stime,
            "rss": usage.ru_maxrss / 1024,
            "text": text, "status": status}


def direct(build, corpus):
    output = subprocess.run([os.path.join(build, "bench/pocketsphinx/pocketsphinx-direct"), corpus],
                            check=True, capture_output=True, text=True).stdout
    summary = output.strip().splitlines()[-1]
    wer = float(summary.split("WER ")[1].split(" %")[0])
    cpu = float(summary.split("CPU ")[1].split(" s per")[0])
    return wer, cpu


def main():
    import argparse
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("runs", nargs="?", type=int, default=20)
    parser.add_argument("--executable", default="src/nelo-speech")
    parser.add_argument("--phrases")
    parser.add_argument("--user-model", choices=["recorded", "unrecorded"])
    args = parser.parse_args()
    build, runs = args.build, args.runs
    executable = os.path.join(build, args.executable)
    phrases = [line.strip() for line in open(args.phrases)
               if line.strip() and not line.startswith("#")] if args.phrases else []
    with tempfile.TemporaryDirectory(prefix="nelo-bench-cache-") as cache, \
            tempfile.TemporaryDirectory(prefix="nelo-bench-data-") as data_home:
        librivox = [(f, r) for f, r in read_corpus(os.path.join(HERE, "corpus.tsv")) if "librivox" in f]
        data = None
        if args.user_model:
            data = data_home
            user_model(build, args.user_model, data)

        latencies = [dictate(executable, f"{DATA}/goforward.raw", cache, phrases, data)
                     for _ in range(runs)]
        errors = words = 0
        cpu = audio = 0.0
        rss = max(run["rss"] for run in latencies)
        for file, reference in librivox:
            run = dictate(executable, file, cache, phrases, data)
            errors += word_errors(reference, run["text"])
            words += len(reference.split())
            cpu += run["cpu"]
            audio += audio_seconds(file)
            rss = max(rss, run["rss"])
            print(f"  {os.path.basename(file)}: {run['text']}", file=sys.stderr)

        corpus = os.path.join(cache, "librivox.tsv")
        with open(corpus, "w") as out:
            for file, reference in librivox:
                out.write(f"librivox\t{file}\t{reference}\n")
        direct_wer, direct_cpu = direct(build, corpus)

    ms = lambda seconds: f"{seconds * 1000:.0f} ms"
    to_listening = [run["listening"] for run in latencies]
    from_start = [run["start"] for run in latencies]
    level_rates = [run["levels"] for run in latencies]
    stops = [run["stop"] for run in latencies]
    ours_wer = 100.0 * errors / words
    print(f"| measure | ours | direct | target |")
    print(f"|---|---|---|---|")
    print(f"| preparing to listening, median of {runs} | {ms(statistics.median(to_listening))} | | 100 ms or less |")
    print(f"| start to listening, median / worst of {runs} | {ms(statistics.median(from_start))} / {ms(max(from_start))} | | |")
    print(f"| level events a second while listening, median / lowest of {runs}; longest gap | {statistics.median(level_rates):.1f} / {min(level_rates):.1f}; {ms(max(run['level_gap'] for run in latencies))} | | 9 or more |")
    print(f"| stop to final, median / worst of {runs} | {ms(statistics.median(stops))} / {ms(max(stops))} | | median 300 ms or less |")
    print(f"| CPU s per audio s (LibriVox, model load included) | {cpu / audio:.3f} | {direct_cpu:.3f} | ratio {cpu / audio / direct_cpu:.2f}, 1.15 or less |")
    print(f"| peak resident memory | {rss:.0f} MiB | | |")
    print(f"| word error rate (LibriVox, {words} words) | {ours_wer:.1f} % | {direct_wer:.1f} % | within 2 points |")


if __name__ == "__main__":
    main()
