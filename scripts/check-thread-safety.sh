#!/bin/bash
# Proves the locking rules: compiles every source of src/ once more with clang, syntax only, with
# its thread-safety analysis as errors (GUARDED_BY, REQUIRES, EXCLUDES in src/base/mutex.h). It
# reuses the compile commands of a configured build (any compiler), so it costs no build of its
# own; the sources are checked side by side, one per processor.
#
#   scripts/check-thread-safety.sh <build-dir>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: check-thread-safety.sh <build-dir>}

python3 - "$build/compile_commands.json" "$root/src/" "$(nproc)" <<'EOF'
import concurrent.futures, json, shlex, subprocess, sys

database, sources, jobs = sys.argv[1], sys.argv[2], int(sys.argv[3])

def clang_command(entry):
    words = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    # Drop a launcher (ccache) and the compiler, the output and the compile-only flag.
    while words and not words[0].endswith(("++", "g++", "c++")):
        words.pop(0)
    words = words[1:]
    kept, skip = [], False
    for word in words:
        if skip:
            skip = False
        elif word == "-o":
            skip = True
        elif word != "-c" and not word.startswith(("-fsanitize", "-fno-sanitize")):
            kept.append(word)
    # Only the analysis speaks: the build's own warnings belong to its compiler.
    return ["clang++", *kept, "-fsyntax-only", "-Wno-everything", "-Wthread-safety",
            "-Werror=thread-safety"]

entries = {}
for entry in json.load(open(database)):
    # The terminal client shares no code with the engine and takes no lock.
    if entry["file"].startswith(sources) and not entry["file"].startswith(sources + "client/"):
        entries.setdefault(entry["file"], entry)

def check(entry):
    run = subprocess.run(clang_command(entry), cwd=entry["directory"], capture_output=True,
                         text=True)
    return entry["file"], run.returncode, run.stderr

failed = 0
with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
    for path, status, errors in pool.map(check, sorted(entries.values(), key=lambda e: e["file"])):
        if status != 0:
            failed += 1
            sys.stderr.write(errors)
print(f"thread safety: {len(entries)} sources, {failed} failed", file=sys.stderr)
sys.exit(1 if failed else 0)
EOF
