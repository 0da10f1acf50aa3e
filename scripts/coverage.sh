#!/bin/bash
# Line and branch coverage of the suites that need no audio server: unit, text, black-box, the
# simulator's contracts, nelo-dictate and the host examples, the fuzzers' replays. The engine
# processes they start are counted too: a coverage build writes each process's profile before
# its std::_Exit. Outside the test command's budget: a build of its own in build-coverage/ (g++
# with gcov's counters, unoptimised), then those suites, then gcovr's figures (below). About
# 3 minutes with four processors.
#
#   scripts/coverage.sh          the figures on standard output; the report of every line in
#                                build-coverage/coverage/index.html
#   scripts/coverage.sh all      the Linux suites too (tests labelled linux, on the test
#                                PulseAudio server, started here when none answers): the figures
#                                for all of src/ as well, some 8 minutes more
#   NELO_JOBS=4 scripts/...      at most 4 compilers and tests at a time (default: processors)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-coverage
jobs=${NELO_JOBS:-$(nproc)}

scripts/setup.sh coverage
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=None "-DCMAKE_CXX_FLAGS=-O0 -g" \
  -DCMAKE_CXX_COMPILER=g++ -DNELO_COVERAGE=ON -DNELO_SANITIZER= -DNELO_BUILD_BENCH=OFF
nice cmake --build "$build" -j "$jobs"

# Counters from an earlier run would add up with this one's.
find "$build" -name '*.gcda' -delete
status=0
(cd "$build" && ctest -LE 'linux|packaging' -j "$jobs" --output-on-failure \
  --timeout 600) || status=$?

# Two sets of sources. The first is what these suites are there for: the engine, the simulator
# and nelo-dictate, less what runs only against an audio server or the real recogniser (the
# Linux platform, the recorder, and nelo-dictate's speaker enrolment and learning, which run
# Debian's training tools on the real model; tests/enrolment covers those, in the linux label).
# The second adds enrolment and learning back. Branches the compiler adds for exceptions (every
# call that may throw has one) are left out: they say nothing of the code's decisions.
mkdir -p "$build/coverage"
: >"$build/coverage/gcovr.log"  # gcov's complaints, about sources an earlier build had
outside=(--exclude "$root/src/platform/linux/" --exclude "$root/src/record/")
training=(--exclude "$root/src/client/enrolment/" --exclude "$root/src/client/enrolment_.*"
          --exclude "$root/src/client/learning_run.cpp" --exclude "$root/src/client/profile_update.cpp"
          --exclude "$root/src/client/prompt_recording.cpp")
figures() {
  gcovr --root "$root" --object-directory "$build" -j "$jobs" --filter "$root/src/" "$@" \
    --exclude-throw-branches --exclude-unreachable-branches --gcov-ignore-parse-errors --print-summary \
    2>>"$build/coverage/gcovr.log" | tail -n 3
}
echo "coverage of src/ less the Linux platform, the recorder, enrolment and learning:"
figures "${outside[@]}" "${training[@]}" --html-details "$build/coverage/index.html" \
  --txt "$build/coverage/files.txt"
echo "with enrolment and learning:"
figures "${outside[@]}"

if [[ ${1:-} == all ]]; then
  # One at a time, as they share the server's one virtual microphone. The PipeWire pass would
  # run the same code of ours once more.
  started_pulse=
  scripts/pulse-test-server.sh status >/dev/null 2>&1 || started_pulse=yes
  eval "$(scripts/pulse-test-server.sh start)"
  (cd "$build" && ctest -L linux -LE pipewire --output-on-failure --timeout 600) || status=$?
  [[ -z $started_pulse ]] || scripts/pulse-test-server.sh stop
  echo "all of src/, with the Linux suites too:"
  figures --html-details "$build/coverage/all.html" --txt "$build/coverage/all-files.txt"
fi
echo "coverage: per file in $build/coverage/files.txt, per line in $build/coverage/index.html"
exit "$status"
