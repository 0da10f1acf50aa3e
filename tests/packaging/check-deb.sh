#!/bin/bash
# Builds the Debian package from a build folder and checks it without changing the machine: its
# executables run from a copy unpacked into a temporary folder, and the package manager only
# simulates installing it, which it refuses when a dependency cannot be met.
#
#   tests/packaging/check-deb.sh BUILD_FOLDER
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/nelo-deb-XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "check-deb: $*" >&2
  exit 1
}

# The package goes into our folder, not the build folder.
if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack failed"
fi
debs=("$work"/out/nelo-speech_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "expected one package, found: ${debs[*]}"
deb=${debs[0]}

# Dependencies: the libraries the executables link, and the English model.
depends=$(dpkg-deb -f "$deb" Depends)
for package in libpulse0 libpocketsphinx3 pocketsphinx-en-us libsoxr0 libicu72 libsndfile1; do
  [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] ||
    fail "Depends lacks $package: $depends"
done

dpkg-deb -x "$deb" "$work/root"
bin=$work/root/usr/bin
for executable in nelo-speech nelo-speech-sim nelo-dictate; do
  [[ -x $bin/$executable ]] || fail "the package has no usr/bin/$executable"
done
# The engine tries per-user models with the checker found in ../libexec/nelo-speech/.
checker=$work/root/usr/libexec/nelo-speech/nelo-speech-model-check
[[ -x $checker ]] || fail "the package has no usr/libexec/nelo-speech/nelo-speech-model-check"
english=/usr/share/pocketsphinx/model/en-us
"$checker" "$english" "$english/en-us" "$english/cmudict-en-us.dict" "$english/en-us.lm.bin" ||
  fail "the model checker rejects Debian's English model"
for doc in README.md docs/simulator.md examples/node/dictate.js examples/python/dictate.py; do
  [[ -f $work/root/usr/share/doc/nelo-speech/$doc ]] || fail "the package has no $doc"
done

# The engines run from where they were unpacked; the simulator runs its built-in demo.
expect_line() {  # expect_line WHAT EXPECTED ACTUAL
  [[ $3 == "$2" ]] || fail "$1: expected '$2', got '$3'"
}
for engine in nelo-speech nelo-speech-sim; do
  report=$(env -u NELO_SIM_SCENARIO "$bin/$engine" --probe </dev/null) ||
    fail "$engine --probe failed"
  [[ $report == '{'*'"type":"availability"'* ]] || fail "$engine --probe wrote: $report"
done
expect_line "nelo-dictate --help" "usage: nelo-dictate [options]" \
  "$("$bin/nelo-dictate" --help | head -n 1)"
expect_line "nelo-dictate lists the simulator's devices" "* sim-mic  Simulated microphone" \
  "$(env -u NELO_SIM_SCENARIO "$bin/nelo-dictate" --engine "$bin/nelo-speech-sim" --list-devices)"
# Without --engine, the client runs the engine unpacked beside it.
"$bin/nelo-dictate" --list-devices >/dev/null || fail "nelo-dictate --list-devices failed"

# The package manager must find every dependency; --simulate installs nothing.
if ! apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1; then
  cat "$work/apt.log" >&2
  fail "apt-get cannot install the package"
fi
grep -q '^Inst nelo-speech ' "$work/apt.log" || { cat "$work/apt.log" >&2; fail "apt-get would not install it"; }
echo "check-deb: $(basename "$deb") is complete and installable"
