#!/bin/bash
# Runs the README's Install commands as written in a fresh copy of the repository (its tracked
# files, in BUILD_FOLDER/readme-copy), then its Host examples commands, and checks the three
# Debian packages that Install built without changing the machine: what would need root is redirected
# (`sudo cmake --install` to a staging folder, `sudo apt install` to a simulation), lintian finds
# no error or warning when it is installed, the executables run from copies unpacked into a
# temporary folder, and the package manager refuses nothing when it simulates installing them.
#
# The package build is the one costly step (a build without tests, with Debian's flags). The
# README's first command, scripts/run.sh, would be a second one; the host examples run on the
# package build's folder standing in for its build/, with the same programs in it.
#
#   tests/packaging/check-deb.sh BUILD_FOLDER
set -euo pipefail
source=$(cd "$(dirname "$0")/../.." && pwd)
copy=$(cd "$1" && pwd)/readme-copy
work=$(mktemp -d "${TMPDIR:-/tmp}/nelo-deb-XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "check-deb: $*" >&2
  exit 1
}

# The commands of one ```sh block in a README section.
readme_block() {  # readme_block SECTION
  awk -v section="## $1" '
    $0 == section { inside = 1; next }
    /^## / { inside = 0 }
    inside && /^```sh$/ { block = 1; next }
    inside && block && /^```$/ { exit }
    inside && block { print }
  ' "$source/README.md"
}

# A fresh copy: what a clone of this tree would hold, with its uncommitted changes.
rm -rf "$copy"
mkdir -p "$copy"
(cd "$source" && git ls-files -z | tar --null --ignore-failed-read -T - -cf -) | tar -xf - -C "$copy"

# The Install lines must serve a user, through sudo, and a root shell, which may have no sudo.
# They run here as a user's (id says so), and what needs root is redirected as it reaches sudo;
# in a root shell the same lines must ask for no sudo.
sudo() {
  case "$1 $2" in
    "cmake --install") DESTDIR=$work/staged "$@" >/dev/null ;;
    "apt install") shift 2 && apt-get install --simulate "$@" >"$work/apt-readme.log" ;;
    *) fail "the README asks for root to run something new: $*" ;;
  esac
}
id() {
  if [[ $* == -u ]]; then echo 1000; else command id "$@"; fi
}
install_commands=$(readme_block Install)
[[ $install_commands == *build-deb.sh* ]] || fail "no Install commands in the README"
root_shell=$(
  id() { echo 0; }
  sudo() { echo "sudo $*"; }
  apt() { :; }
  cmake() { [[ $1 == --install ]] || fail "unexpected cmake in the Install lines"; }
  # Everything but the package build, which has no root part.
  eval "$(grep -v 'build-deb.sh' <<<"$install_commands")"
)
[[ -z $root_shell ]] || fail "the README's Install lines ask for sudo in a root shell: $root_shell"
if ! (cd "$copy" && set -e && eval "$install_commands") >"$work/build.log" 2>&1; then
  tail -n 40 "$work/build.log" >&2
  fail "the README's Install commands failed"
fi
for executable in bin/nelo-speech bin/nelo-speech-sim bin/nelo-dictate libexec/ibus-engine-nelo; do
  [[ -x $work/staged/usr/local/$executable ]] || fail "cmake --install gave no $executable"
done

# The host examples, on the engine over the test server's virtual microphone and on the
# simulator's demo; the end of input stops each.
examples=$(readme_block "Host examples")
[[ $examples == *build/src/nelo-speech-sim* ]] || fail "no Host examples commands in the README"
grep -q 'nelo-speech-sim' "$copy/scripts/run.sh" || fail "scripts/run.sh does not build the simulator"
ln -s build-deb "$copy/build"
while read -r command; do
  [[ -z $command ]] && continue
  output=$(cd "$copy" && env -u NELO_SIM_SCENARIO bash -c "$command" </dev/null 2>&1) ||
    fail "'$command' failed: $output"
  [[ $(tail -n 1 <<<"$output") == '{"type":"final"'* || $(tail -n 1 <<<"$output") == *'"type":"final"'* ]] ||
    fail "'$command' ended without a final: $output"
done <<<"$examples"

# The README's first command, on the same build, with no microphone and no audio server of the
# user's: it dictates the bundled recording through a virtual microphone of a server that
# already runs (a private one here, so that it plays into no test's microphone), and must leave
# that server running, since it did not start it.
run_server=$work/run-server
NELO_PULSE_DIR=$run_server "$copy/scripts/pulse-test-server.sh" start >/dev/null
printf 'autospawn = no\n' >"$work/client.conf"
run_status=0
run_output=$(cd "$copy" && env -u PULSE_SERVER NELO_PULSE_DIR="$run_server" \
  XDG_RUNTIME_DIR="$work" PULSE_CLIENTCONFIG="$work/client.conf" timeout 300 scripts/run.sh \
  </dev/null 2>&1) || run_status=$?
run_server_left=no
NELO_PULSE_DIR=$run_server "$copy/scripts/pulse-test-server.sh" status >/dev/null 2>&1 &&
  run_server_left=yes
NELO_PULSE_DIR=$run_server "$copy/scripts/pulse-test-server.sh" stop >/dev/null 2>&1 || true
((run_status == 0)) || fail "scripts/run.sh failed ($run_status): $run_output"
[[ $(tail -n 1 <<<"$run_output") == "Go forward 10 meters" ]] ||
  fail "scripts/run.sh did not dictate the recording: $run_output"
grep -q '^run: building' <<<"$run_output" || fail "scripts/run.sh does not say it builds"
[[ $run_server_left == yes ]] || fail "scripts/run.sh stopped a server it did not start"

build=$copy/build-deb
engine_deb=("$build"/nelo-speech_*.deb)
sim_deb=("$build"/nelo-speech-sim_*.deb)
ibus_deb=("$build"/ibus-nelo_*.deb)
[[ ${#engine_deb[@]} -eq 1 && -f ${engine_deb[0]} ]] || fail "no nelo-speech package"
[[ ${#sim_deb[@]} -eq 1 && -f ${sim_deb[0]} ]] || fail "no nelo-speech-sim package"
[[ ${#ibus_deb[@]} -eq 1 && -f ${ibus_deb[0]} ]] || fail "no ibus-nelo package"
engine_deb=${engine_deb[0]}
sim_deb=${sim_deb[0]}
ibus_deb=${ibus_deb[0]}

has() {  # has FIELD_VALUE PACKAGE: the comma-separated field names the package
  [[ ", $1," == *", $2 "* || ", $1," == *", $2,"* ]]
}
# The libraries the executables link; a model and an audio server are only recommended, since a
# user's own model serves as well and the server may be another machine's.
depends=$(dpkg-deb -f "$engine_deb" Depends)
for package in libpulse0 libpocketsphinx3 libsoxr0 libicu72; do
  has "$depends" "$package" || fail "nelo-speech: Depends lacks $package: $depends"
done
[[ $depends != *pocketsphinx-en-us* ]] || fail "nelo-speech requires the English model: $depends"
recommends=$(dpkg-deb -f "$engine_deb" Recommends)
has "$recommends" pocketsphinx-en-us || fail "nelo-speech: Recommends lacks the model: $recommends"
has "$recommends" sphinxtrain || fail "nelo-speech: Recommends lacks sphinxtrain: $recommends"
has "$(dpkg-deb -f "$sim_deb" Depends)" libsndfile1 || fail "nelo-speech-sim: Depends lacks libsndfile1"
# The input method runs the engine of its own build and needs IBus; the engine alone never
# pulls in IBus or GTK.
ibus_depends=$(dpkg-deb -f "$ibus_deb" Depends)
for package in "nelo-speech (= $(dpkg-deb -f "$engine_deb" Version))" ibus libibus-1.0-5 libgtk-3-0; do
  has "$ibus_depends" "$package" || fail "ibus-nelo: Depends lacks $package: $ibus_depends"
done
[[ $depends != *ibus* && $depends != *gtk* ]] || fail "nelo-speech depends on IBus or GTK: $depends"

# Each package holds its own programs only.
contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./|/|'; }
expect_files() {  # expect_files DEB PACKAGE FILE...
  local deb=$1 package=$2 listing
  shift 2
  listing=$(contents "$deb")
  for file in "$@"; do
    grep -qx "$file" <<<"$listing" || fail "$package has no $file"
  done
}
expect_files "$engine_deb" nelo-speech /usr/bin/nelo-speech /usr/bin/nelo-dictate \
  /usr/libexec/nelo-speech/nelo-speech-model-check /usr/libexec/nelo-speech/nelo-speech-record \
  /usr/libexec/nelo-speech/nelo-speech-replay \
  /usr/share/nelo-speech/en/enrolment-prompts.txt \
  /usr/share/doc/nelo-speech/copyright \
  /usr/share/doc/nelo-speech/changelog.gz /usr/share/man/man1/nelo-speech.1.gz \
  /usr/share/man/man1/nelo-dictate.1.gz /usr/share/doc/nelo-speech/README.md \
  /usr/share/doc/nelo-speech/docs/nelo-dictate.md /usr/share/doc/nelo-speech/docs/enrolment.md \
  /usr/share/doc/nelo-speech/examples/node/dictate.js \
  /usr/share/doc/nelo-speech/examples/python/dictate.py
expect_files "$sim_deb" nelo-speech-sim /usr/bin/nelo-speech-sim \
  /usr/share/doc/nelo-speech-sim/copyright /usr/share/doc/nelo-speech-sim/changelog.gz \
  /usr/share/man/man1/nelo-speech-sim.1.gz /usr/share/doc/nelo-speech-sim/simulator.md
expect_files "$ibus_deb" ibus-nelo /usr/libexec/ibus-engine-nelo \
  /usr/share/ibus/component/nelo.xml /usr/share/doc/ibus-nelo/copyright \
  /usr/share/doc/ibus-nelo/changelog.gz /usr/share/doc/ibus-nelo/input-method.md \
  /usr/share/man/man1/ibus-engine-nelo.1.gz
! contents "$engine_deb" | grep -q nelo-speech-sim || fail "nelo-speech holds the simulator"
! contents "$engine_deb" | grep -q ibus || fail "nelo-speech holds the input method"

if command -v lintian >/dev/null; then
  # Errors and warnings only; what lintian merely notes (I:) is left alone.
  lintian --fail-on error,warning --tag-display-limit 0 "$engine_deb" "$sim_deb" "$ibus_deb" \
    >"$work/lintian.log" 2>&1 || { grep -v '^running with root' "$work/lintian.log" >&2; fail "lintian"; }
else
  echo "check-deb: lintian is not installed; skipping it" >&2
fi

dpkg-deb -x "$engine_deb" "$work/root"
dpkg-deb -x "$sim_deb" "$work/root"
dpkg-deb -x "$ibus_deb" "$work/root"
bin=$work/root/usr/bin
# The engine tries per-user models with the checker found in ../libexec/nelo-speech/.
checker=$work/root/usr/libexec/nelo-speech/nelo-speech-model-check
english=/usr/share/pocketsphinx/model/en-us
# The checker's last argument is its parent's process, which it ends with: this shell here.
"$checker" "$english" "$english/en-us" "$english/cmudict-en-us.dict" "$english/en-us.lm.bin" \
  "$BASHPID" ||
  fail "the model checker rejects Debian's English model"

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

# IBus starts the input method with the component file's command, which names the installed
# program; the program finds the engine in ../bin.
component=$work/root/usr/share/ibus/component/nelo.xml
grep -q '<exec>/usr/libexec/ibus-engine-nelo --ibus</exec>' "$component" ||
  fail "the component file does not start /usr/libexec/ibus-engine-nelo --ibus"
grep -q '<longname>Nelo dictation</longname>' "$component" || fail "IBus would not list Nelo dictation"
grep -q '<name>nelo</name>' "$component" || fail "the engine is not named nelo"
expect_line "ibus-engine-nelo --help" "usage: ibus-engine-nelo [--ibus] [--engine PATH] [--field-return-seconds N]" \
  "$("$work/root/usr/libexec/ibus-engine-nelo" --help 2>&1 | head -n 1)"

# The package manager must find every dependency; --simulate installs nothing.
if ! apt-get install --simulate --no-install-recommends "$engine_deb" "$sim_deb" "$ibus_deb" \
  >"$work/apt.log" 2>&1; then
  cat "$work/apt.log" >&2
  fail "apt-get cannot install the packages"
fi
for package in nelo-speech nelo-speech-sim ibus-nelo; do
  grep -q "^Inst $package " "$work/apt.log" || { cat "$work/apt.log" >&2; fail "apt-get would not install $package"; }
done
echo "check-deb: $(basename "$engine_deb"), $(basename "$sim_deb") and $(basename "$ibus_deb") are complete and installable"
