#!/bin/bash
# Sets up the machine and runs every test: a plain build, then the whole suite again under
# AddressSanitizer with UndefinedBehaviorSanitizer, and under ThreadSanitizer. The Linux tests
# need a PulseAudio server with a virtual microphone: one is started here when none answers, and
# only a server started here is stopped at the end. The plain stage runs the Linux tests that use
# the server they are given once more on PipeWire (scripts/pipewire-test-server.sh, the same
# rules), when its packages are installed.
#
#   scripts/test.sh              everything
#   scripts/test.sh plain        one stage: plain, address, thread or fuzz (several may be named)
#
# The fuzz stage builds the libFuzzer targets with clang and runs each for NELO_FUZZ_SECONDS
# (default 35) from its seed corpus; an input that crashes one belongs in
# tests/fuzz/regressions/<target>/, which every other stage replays.
#
# Before any build, the includes are checked to point down the layers (a fraction of a second).
# The plain stage is compiled with clang, which proves the locking rules as it goes (its
# thread-safety analysis, as errors); the sanitizer stages and the package check compile with
# Debian's default compiler, so both compilers' warnings show.
#
# Each stage's build runs in the background, niced, while the stage before it tests: the real
# dictations among those tests mostly wait for audio, and a niced compiler takes only the CPU
# they leave. Every build and every test run has a time budget.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/setup.sh

stages=("$@")
[[ ${#stages[@]} -eq 0 ]] && stages=(plain address thread fuzz)
for stage in "${stages[@]}"; do
  case $stage in
    plain | address | thread | fuzz) ;;
    *) echo "test: unknown stage $stage" >&2; exit 2 ;;
  esac
done

started_pulse=
started_pipewire=
builder=
kill_tree() {
  local child
  for child in $(pgrep -P "$1"); do kill_tree "$child"; done
  kill "$1" 2>/dev/null || true
}
finish() {
  [[ -n $builder ]] && kill_tree "$builder" || true
  [[ -n $started_pulse ]] && scripts/pulse-test-server.sh stop || true
  [[ -n $started_pipewire ]] && scripts/pipewire-test-server.sh stop || true
}
trap finish EXIT
if ! scripts/pulse-test-server.sh status >/dev/null 2>&1; then started_pulse=yes; fi
eval "$(scripts/pulse-test-server.sh start)"

jobs=$(( $(nproc) + 1 ))

# Progress lines carry the time since the test command started, so a slow run shows where.
say() { printf '== [%dm%02ds] %s\n' $((SECONDS / 60)) $((SECONDS % 60)) "$*" >&2; }
fuzz_targets=(line_reader command command_json event_round_trip scenario locale phrases learned_model)

build_stage() {
  local stage=$1 build=$root/build-test-$1
  if [[ $stage == fuzz ]]; then
    # One batch per library, as in the sanitizer stages: half the compiling.
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=None \
      "-DCMAKE_CXX_FLAGS=-O1 -g1" -DNELO_FUZZ=ON -DBUILD_TESTING=OFF -DNELO_BUILD_BENCH=OFF \
      -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=0
    timeout 1500 cmake --build "$build" -j "$(nproc)" --target "${fuzz_targets[@]/#/fuzz_}"
    return
  fi
  # The plain stage builds the benchmarks too, so they keep compiling; the others need only
  # tests. Sanitizer builds are optimised lightly, with line tables only, and compile their
  # sources in batches (a unity build): that halves their build time, and they still name the
  # line of every report. Each library and test executable is one batch (a batch size of 0): the
  # headers they share are read once. The plain stage compiles each of the product's files
  # alone, so a missing include shows, and batches only the test executables (a quarter less
  # compiling).
  local options=(-DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS=-O2 -DNELO_BUILD_BENCH=ON)
  case $stage in
    address | thread)
      options=(-DNELO_SANITIZER=$stage -DCMAKE_BUILD_TYPE=None "-DCMAKE_CXX_FLAGS=-O1 -g1"
               -DNELO_BUILD_BENCH=OFF -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=0) ;;
    *) options+=(-DNELO_SANITIZER= -DCMAKE_UNITY_BUILD=OFF -DNELO_BATCHED_TESTS=ON
                 -DCMAKE_CXX_COMPILER=clang++) ;;
  esac
  options+=("-DNELO_PIPEWIRE_SERVER=unix:${NELO_PIPEWIRE_DIR:-/tmp/nelo-pipewire}/native")
  cmake -S "$root" -B "$build" "${options[@]}"
  timeout 1500 cmake --build "$build" -j "$(nproc)"
}

# Starts a stage's build in the background; its output goes to build-test-<stage>.log.
start_build() {
  say "$1: build"
  (renice -n 19 $BASHPID >/dev/null && build_stage "$1") >"$root/build-test-$1.log" 2>&1 &
  builder=$!
}

wait_build() {
  local status=0
  wait "$builder" || status=$?
  builder=
  if (( status != 0 )); then
    tail -n 60 "$root/build-test-$1.log" >&2
    (( status == 124 )) && say "$1: the build ran out of its time budget"
    say "$1: build failed ($status); the whole log is build-test-$1.log"
    exit "$status"
  fi
  say "$1: built"
}

run_fuzzer() {
  local target=$1 seconds=$2 corpus
  corpus=$(mktemp -d)
  cp "$root/tests/fuzz/corpus/$target/"* "$corpus/"
  # Only the last lines of each run are shown: the outcome, or the crash and its input.
  (cd "$corpus" && timeout $((seconds + 120)) "$root/build-test-fuzz/tests/fuzz/fuzz_$target" \
    -max_total_time="$seconds" -max_len=65536 -print_final_stats=0 "$corpus" \
    >"$corpus.log" 2>&1) || { tail -n 40 "$corpus.log" >&2; say "fuzz: $target failed"; return 1; }
  say "fuzz: $target: $(tail -n 1 "$corpus.log")"
  rm -rf "$corpus" "$corpus.log"
}

# The fuzzers run side by side, half of them at a time: two rounds instead of three on two
# processors, each fuzzer with two thirds of one.
test_fuzz() {
  local seconds=${NELO_FUZZ_SECONDS:-35} running=() failed=0
  local side_by_side=$(( (${#fuzz_targets[@]} + 1) / 2 ))
  say "fuzz: each target for ${seconds}s, ${side_by_side} at a time"
  for target in "${fuzz_targets[@]}"; do
    if (( ${#running[@]} >= side_by_side )); then
      wait "${running[0]}" || failed=1
      running=("${running[@]:1}")
    fi
    run_fuzzer "$target" "$seconds" &
    running+=($!)
  done
  for pid in "${running[@]}"; do wait "$pid" || failed=1; done
  return "$failed"
}

test_stage() {
  local stage=$1 build=$root/build-test-$1 budget=600 others=linux status=0 pipewire_pid= budget_notes=()
  [[ $stage == fuzz ]] && { test_fuzz; return; }
  # The sanitizers slow the real dictations most: they decode under instrumentation.
  [[ $stage == address ]] && budget=900
  [[ $stage == thread ]] && budget=1200
  # The package check compiles the programs again with Debian's flags and no sanitizer, so the
  # sanitizer stages would only repeat it; the enrolment tests spend their time in Debian's
  # training tools and in decoding, which the engine's own tests run under the sanitizers.
  [[ $stage != plain ]] && others='linux|packaging|enrolment'
  say "$stage: test (budget ${budget}s)"
  # Real dictations decode in real time and share a server's one virtual microphone: on each
  # server they run one at a time. In the plain stage everything else runs beside them, niced, so
  # that it takes only the processor they leave and a loaded machine never starves them; its
  # report follows theirs. Under a sanitizer the real dictations leave little (each engine loads
  # its language model under instrumentation: some 2.5 processor seconds under ThreadSanitizer),
  # and the simulator tests, slowed fivefold beside them, fell behind the timings they script:
  # there they run afterwards, alone (70 s under AddressSanitizer, 80 s under ThreadSanitizer),
  # while the next stage's build, niced, takes what the real dictations leave.
  local others_pid= others_run=(ctest -LE "$others" -j "$jobs" --output-on-failure --timeout 300)
  if [[ $stage == plain ]]; then
    (cd "$build" && nice -n 19 timeout "$budget" "${others_run[@]}") >"$build/others.log" 2>&1 &
    others_pid=$!
  fi
  # PipeWire's server has a virtual microphone of its own, so its pass runs beside the PulseAudio
  # one. The plain stage runs every test that uses the server it is given on both servers; the
  # sanitizers watch the same code of ours whichever server answers it, so there those tests run
  # once, on PipeWire, while the PulseAudio pass runs the rest.
  # PipeWire's graph loses a quantum now and then when a cycle runs late on a loaded machine
  # (bench/audio/server-glitches.py beside a compile: a glitch in 2 of 5 runs of 20 s, and still
  # in 5 of 8 with real-time priority for the server's threads; the same player and recorder on
  # PulseAudio showed none). A test that hears speech through such a gap hears other words; and
  # PipeWire starts playback on a 1024-frame boundary of its clock, so the decoder hears the same
  # recording at another phase from run to run, which turns a word or two into others (see
  # SlowHostTest). So a test on PipeWire whose only failures are misheard words runs once more
  # (pipewire_pass); any other failure stands. The sanitizers' reports of that pass go to files,
  # and any report fails the stage, so a second run never hides a race or a leak.
  local pulse_filter=() reports=$build/pipewire-sanitizer-reports
  rm -f "$build/pipewire-reruns.txt"
  if start_pipewire "$stage"; then
    rm -rf "$reports" && mkdir -p "$reports"
    (cd "$build" && reports_in "$reports" pipewire_pass "$stage" "$budget") \
      >"$build/pipewire.log" 2>&1 &
    pipewire_pid=$!
    [[ $stage != plain ]] && pulse_filter=(-E "$(repeated_on_pipewire "$build")")
  fi
  (cd "$build" && timeout "$budget" ctest -L linux -LE pipewire "${pulse_filter[@]}" \
    --output-on-failure --timeout 300) 2>&1 | tee "$build/pulseaudio.log" ||
    spent $? "the PulseAudio pass" "$build/pulseaudio.log" || status=$?
  say "$stage: real dictations done on PulseAudio"
  if [[ -n $pipewire_pid ]]; then
    wait "$pipewire_pid" || spent $? "the PipeWire pass" "$build/pipewire.log" || status=$?
    say "$stage: real dictations done on PipeWire"
    cat "$build/pipewire.log"
    if compgen -G "$reports/*" >/dev/null; then
      say "$stage: the sanitizers reported on PipeWire:"
      cat "$reports"/*
      status=1
    fi
  fi
  if [[ -n $others_pid ]]; then
    wait "$others_pid" || spent $? "the rest" "$build/others.log" || status=$?
    say "$stage: the rest, run beside them"
  else
    (cd "$build" && timeout "$budget" "${others_run[@]}") >"$build/others.log" 2>&1 ||
      spent $? "the rest" "$build/others.log" || status=$?
    say "$stage: the rest, run after them"
  fi
  cat "$build/others.log"
  if [[ -s $build/pipewire-reruns.txt ]]; then
    say "$stage: run once more on PipeWire after a misheard word:"
    cat "$build/pipewire-reruns.txt"
  fi
  for note in "${budget_notes[@]}"; do say "$stage: $note"; done
  (( status == 0 )) || say "$stage: failed ($status)"
  return "$status"
}

# A run of a stage's tests that ended with STATUS: when that is timeout's (124), the budget ran
# out, and a line for the end of the stage (test_stage's budget_notes) names the run and the tests
# it had started and not finished, from ctest's own lines in its log. Returns STATUS.
spent() {  # spent STATUS WHAT LOG
  (( $1 == 124 )) || return "$1"
  local running
  running=$(awk '
    { line = $0 }
    sub(/^ *Start +[0-9]+: /, "", line) { started[line] = 1; next }
    sub(/^.* Test +#[0-9]+: /, "", line) {
      sub(/ [ .]*(Passed|\*\*\*|Not Run|Skipped).*$/, "", line)
      delete started[line]
    }
    END { for (name in started) print name }' "$3" | sort | paste -sd ' ')
  budget_notes+=("$2 ran out of its ${budget}s budget; still running: ${running:-none (between tests)}")
  return "$1"
}

# The PipeWire pass of a stage, in its build folder. A test whose only failures are misheard
# words (scripts/misheard.py: heardAsSaid in tests/linux/heard_as_said.h marks them) runs once
# more, and is listed in pipewire-reruns.txt; any other failure stands, and so does a second
# failure. A test that needs a rerun in two stages of one run fails the second.
pipewire_pass() {
  local stage=$1 budget=$2 started=$SECONDS status=0 again name twice= left
  rm -f pipewire-results.xml
  timeout "$budget" ctest -L pipewire --output-on-failure --timeout 300 \
    --output-junit "$PWD/pipewire-results.xml" || status=$?
  (( status == 0 )) && return 0
  [[ -f pipewire-results.xml ]] || return "$status"
  again=$(python3 "$root/scripts/misheard.py" pipewire-results.xml pipewire-reruns.txt) || return 1
  [[ -n $again ]] || return "$status"
  while IFS= read -r name; do
    if grep -qxF "$name" "$reruns_seen"; then
      echo "test: $name was run again after a misheard word in an earlier stage too" >&2
      twice=yes
    fi
    echo "$name" >>"$reruns_seen"
  done < <(cut -f 1 pipewire-reruns.txt)
  [[ -z $twice ]] || return 1
  left=$((budget - (SECONDS - started)))
  (( left > 0 )) || return "$status"
  echo "== $stage: once more, after a misheard word: $again"
  timeout "$left" ctest -L pipewire -R "$again" --output-on-failure --timeout 300
}

# Runs a command with the sanitizers writing their reports into files under a folder.
reports_in() {
  local folder=$1
  shift
  ASAN_OPTIONS="$ASAN_OPTIONS:log_path=$folder/asan" \
    UBSAN_OPTIONS="$UBSAN_OPTIONS:log_path=$folder/ubsan" \
    TSAN_OPTIONS="$TSAN_OPTIONS log_path=$folder/tsan" "$@"
}

# The tests that the PipeWire pass runs, as a ctest regular expression for their PulseAudio
# twins (the same names without "PipeWire."; a parameterised name goes on after a space). Test
# names hold letters, digits, "_", "/" and ".".
repeated_on_pipewire() {
  (cd "$1" && ctest -N -L pipewire) |
    sed -n 's/^ *Test *#[0-9]*: PipeWire\.\([^ ]*\).*/\1/p' |
    sed 's/[.()+?*|^$]/\\&/g' | paste -sd '|' | sed 's/.*/^(&)( |$)/'
}

# Starts the private PipeWire server for a stage's pass of the Linux tests that use the server
# they are given.
start_pipewire() {
  if ! scripts/pipewire-test-server.sh available; then
    say "$1: PipeWire is not installed (scripts/setup.sh installs it): its pass is left out"
    return 1
  fi
  if ! scripts/pipewire-test-server.sh status >/dev/null 2>&1; then started_pipewire=yes; fi
  scripts/pipewire-test-server.sh start >/dev/null
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp"

# The tests that ran a second time after a misheard word, one name a line, over the whole run.
reruns_seen=$root/build-test-reruns.log
: >"$reruns_seen"

say "include layers"
scripts/check-includes.sh

start_build "${stages[0]}"
for i in "${!stages[@]}"; do
  wait_build "${stages[i]}"
  (( i + 1 < ${#stages[@]} )) && start_build "${stages[i + 1]}"
  test_stage "${stages[i]}"
done
