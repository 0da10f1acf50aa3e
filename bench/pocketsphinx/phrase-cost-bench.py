#!/usr/bin/python3
"""What a list of contextual phrases costs a dictation: "preparing" to "listening", "stop" to
"final" and peak memory, for lists of growing length against none, on the test server's virtual
microphone.

    eval "$(scripts/pulse-test-server.sh start)"      (or PipeWire's: PULSE_SERVER=unix:...)
    bench/pocketsphinx/phrase-cost-bench.py BUILD_DIR [RUNS] [--sizes 0,10,1000,...]

Each run dictates once per size, the sizes in turn, so that a busy moment of the machine falls
on all of them. A dictation sends the list with "start", plays goforward.raw (3 s) once
"listening" comes, and sends "stop" 0.3 s after the recording ends; a second dictation per size
sends "stop" as soon as "listening" comes (a quick stop), so that "stop" waits for the whole
model load, the phrases' models included. The phrases are two-word names made of words of the
dictionary (every word known, so each one reaches the phrase model), in an order fixed by a seed.
"limit" in --sizes is the engine's bound on the count; "worst" is the dearest list within the
bounds: as many phrases as the count allows, of as many short words as the bytes allow. A size
past the limit shows what the bound saves (the engine ignores the phrases after it, and says so
on standard error). The last line compares the dearest list within the bounds with no phrases.
"""
import argparse
import json
import os
import queue
import random
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from virtual_microphone import play  # noqa: E402

DATA = "/usr/share/pocketsphinx/test/data"
DICTIONARY = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict"
# The engine's bounds on contextual phrases (README, "Contextual phrases").
LIMIT = 10000
LIMIT_BYTES = 256 * 1024
WAIT = 120  # seconds for any one event; a dictation that takes longer is a fault


def dictionary_words():
    words = []
    for line in open(DICTIONARY, encoding="utf-8", errors="replace"):
        word = line.split(" ", 1)[0]
        if "(" not in word and word.isalpha():
            words.append(word)
    return words


def names(count, words):
    chooser = random.Random(29)
    return [f"{chooser.choice(words).capitalize()} {chooser.choice(words).capitalize()}"
            for _ in range(count)]


def worst(words):
    """LIMIT phrases of short known words, filling the bytes: the most words within the bounds."""
    chooser = random.Random(29)
    short = [word for word in words if 2 <= len(word) <= 4]
    per_phrase = LIMIT_BYTES // LIMIT
    phrases = []
    for _ in range(LIMIT):
        phrase = chooser.choice(short)
        while True:
            word = chooser.choice(short)
            if len(phrase) + 1 + len(word) > per_phrase:
                break
            phrase += " " + word
        phrases.append(phrase)
    assert sum(len(phrase.encode()) for phrase in phrases) <= LIMIT_BYTES
    return phrases


def dictate(executable, phrases, cache, speak=True):
    env = dict(os.environ, XDG_CACHE_HOME=cache)
    process = subprocess.Popen([executable], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=env, text=True, bufsize=1)
    events = queue.Queue()
    threading.Thread(target=lambda: [events.put((time.monotonic(), json.loads(line)))
                                     for line in process.stdout], daemon=True).start()
    stderr = []
    threading.Thread(target=lambda: stderr.extend(process.stderr), daemon=True).start()
    times = {}

    def read_until(wanted):
        while True:
            try:
                now, event = events.get(timeout=WAIT)
            except queue.Empty:
                process.kill()
                raise SystemExit(f"no {wanted} within {WAIT} s; standard error: {stderr}")
            key = event.get("state", event["type"])
            times.setdefault(key, now)
            if key in ("error", "cancelled") and key != wanted:
                raise SystemExit(f"the dictation ended with {event}; standard error: {stderr}")
            if key == wanted:
                return event

    def send(command):
        process.stdin.write(json.dumps(command) + "\n")
        process.stdin.flush()

    read_until("ready")
    send({"cmd": "start", "contextualStrings": phrases})
    read_until("listening")
    if speak:
        play(f"{DATA}/goforward.raw")
        time.sleep(0.3)  # the speaker finishes, then presses stop
    stopped = time.monotonic()
    send({"cmd": "stop"})
    text = read_until("final")["text"]
    # The peak of the whole process, from the kernel once it has ended.
    _, _, usage = os.wait4(process.pid, 0)
    return {"listening": times["listening"] - times["preparing"], "stop": times["final"] - stopped,
            "peak": usage.ru_maxrss / 1024, "text": text, "stderr": "".join(stderr).strip()}


def server_name():
    info = subprocess.run(["pactl", "info"], capture_output=True, text=True).stdout
    return next((line.split(":", 1)[1].strip() for line in info.splitlines()
                 if line.startswith("Server Name")), "unknown")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("runs", nargs="?", type=int, default=5)
    parser.add_argument("--sizes", default="0,10,1000,limit,worst,100000")
    parser.add_argument("--executable", default="src/nelo-speech")
    args = parser.parse_args()
    executable = os.path.join(args.build, args.executable)
    words = dictionary_words()
    lists = {}
    for size in args.sizes.split(","):
        if size == "worst":
            lists[size] = (worst(words), f"{LIMIT} of short words, {LIMIT_BYTES // 1024} KiB")
        else:
            count = LIMIT if size == "limit" else int(size)
            lists[size] = (names(count, words),
                           f"{count}" + (" (the limit)" if size == "limit" else ""))

    print(f"{args.runs} runs on {server_name()}, load average "
          f"{' '.join(f'{load:.1f}' for load in os.getloadavg())} at the start", flush=True)
    results = {size: {"runs": [], "quick": []} for size in lists}
    with tempfile.TemporaryDirectory(prefix="nelo-bench-cache-") as cache:
        for _ in range(args.runs):
            for size, (phrases, _) in lists.items():
                results[size]["runs"].append(dictate(executable, phrases, cache))
                results[size]["quick"].append(dictate(executable, phrases, cache, speak=False))
    print(f"load average {' '.join(f'{load:.1f}' for load in os.getloadavg())} at the end")

    ms = lambda seconds: f"{seconds * 1000:.0f} ms"
    print("| phrases | start line | preparing → listening, median | stop → final, median / worst "
          "| quick stop → final, median / worst | peak memory, most | final text |")
    print("|---|---|---|---|---|---|---|")
    summary = {}
    for size, (phrases, label) in lists.items():
        runs, quick = results[size]["runs"], results[size]["quick"]
        line = len(json.dumps({"cmd": "start", "contextualStrings": phrases}))
        stops = [run["stop"] for run in runs]
        quick_stops = [run["stop"] for run in quick]
        peak = max(run["peak"] for run in runs + quick)
        summary[size] = (statistics.median(stops), statistics.median(quick_stops), peak)
        print(f"| {label} | {line / 1024:.0f} KiB | "
              f"{ms(statistics.median(run['listening'] for run in runs))} | "
              f"{ms(statistics.median(stops))} / {ms(max(stops))} | "
              f"{ms(statistics.median(quick_stops))} / {ms(max(quick_stops))} | "
              f"{peak:.0f} MiB | {runs[-1]['text']} |", flush=True)
        for message in sorted({run["stderr"] for run in runs + quick if run["stderr"]}):
            print(f"  {label}, standard error: {message}")
    within = [size for size in ("worst", "limit") if size in summary]
    if "0" in summary and within:
        dearest = max(within, key=lambda size: summary[size][1])
        stop, quick, peak = (a - b for a, b in zip(summary[dearest], summary["0"]))
        print(f"dearest list within the bounds ({lists[dearest][1]}) against none: stop "
              f"{stop * 1000:+.0f} ms, quick stop {quick * 1000:+.0f} ms, peak {peak:+.0f} MiB "
              f"(medians; goal: at most 50 ms and 30 MB)")


if __name__ == "__main__":
    main()
