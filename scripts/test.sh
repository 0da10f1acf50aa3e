#!/bin/bash
# Sets up the machine and runs every test: a plain build, then the whole suite again under
# AddressSanitizer with UndefinedBehaviorSanitizer, and under ThreadSanitizer. The Linux tests
# need a PulseAudio server with a virtual microphone: one is started here when none answers, and
# only a server started here is stopped at the end.
#
#   scripts/test.sh              everything
#   scripts/test.sh plain        one stage: plain, address, thread or fuzz (several may be named)
#
# The fuzz stage builds the libFuzzer targets with clang and runs each for NELO_FUZZ_SECONDS
# (default 45) from its seed corpus; an input that crashes one belongs in
# tests/fuzz/regressions/<target>/, which every other stage replays.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/setup.sh

stages=("$@")
[[ ${#stages[@]} -eq 0 ]] && stages=(plain address thread fuzz)

started_pulse=
stop_pulse() { [[ -n $started_pulse ]] && scripts/pulse-test-server.sh stop || true; }
trap stop_pulse EXIT
if ! scripts/pulse-test-server.sh status >/dev/null 2>&1; then started_pulse=yes; fi
eval "$(scripts/pulse-test-server.sh start)"

jobs=$(( $(nproc) + 1 ))

run_fuzz() {
  local build=$root/build-test-fuzz seconds=${NELO_FUZZ_SECONDS:-45}
  echo "== fuzz: build" >&2
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=None \
    "-DCMAKE_CXX_FLAGS=-O1 -g1" -DNELO_FUZZ=ON -DBUILD_TESTING=OFF -DNELO_BUILD_BENCH=OFF >/dev/null
  local targets=(line_reader command event_round_trip scenario)
  timeout 1500 cmake --build "$build" -j "$(nproc)" \
    --target "${targets[@]/#/fuzz_}" >/dev/null
  for target in "${targets[@]}"; do
    echo "== fuzz: $target for ${seconds}s" >&2
    local corpus
    corpus=$(mktemp -d)
    cp "$root/tests/fuzz/corpus/$target/"* "$corpus/"
    (cd "$corpus" && timeout $((seconds + 120)) "$build/tests/fuzz/fuzz_$target" \
      -max_total_time="$seconds" -max_len=65536 -print_final_stats=0 "$corpus" \
      2> >(tail -n 3 >&2))
    rm -rf "$corpus"
  done
}

run_stage() {
  local stage=$1 build=$root/build-test-$1 sanitizer= budget=600
  [[ $stage == fuzz ]] && { run_fuzz; return; }
  case $stage in
    plain) ;;
    address) sanitizer=address ;;
    thread) sanitizer=thread; budget=900 ;;
    *) echo "test: unknown stage $stage" >&2; return 2 ;;
  esac
  echo "== $stage: build" >&2
  # The plain stage builds the benchmarks too, so they keep compiling; the others need only tests.
  # Sanitizer builds are optimised lightly, with line tables only: they compile much faster and
  # still name the line of every report.
  local options=(-DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS=-O2 -DNELO_BUILD_BENCH=ON)
  [[ -n $sanitizer ]] && options=(-DCMAKE_BUILD_TYPE=None "-DCMAKE_CXX_FLAGS=-O1 -g1"
                                  -DNELO_BUILD_BENCH=OFF)
  cmake -S "$root" -B "$build" -DNELO_SANITIZER=$sanitizer "${options[@]}" >/dev/null
  timeout 1500 cmake --build "$build" -j "$(nproc)" >/dev/null
  echo "== $stage: test (budget ${budget}s)" >&2
  # Real dictations decode in real time: they run one at a time, so that a loaded machine does
  # not starve them, while everything else runs side by side.
  (cd "$build" && timeout "$budget" ctest -LE linux -j "$jobs" --output-on-failure --timeout 300)
  (cd "$build" && timeout "$budget" ctest -L linux --output-on-failure --timeout 300)
}

for stage in "${stages[@]}"; do
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp" \
    run_stage "$stage"
done
