#!/bin/bash
# Installs every Debian package that building, running and testing nelo-speech needs, and the
# IBus component file of the input method built in build/. Asks apt only for what is missing, so
# a second run costs nothing. Works as root and through sudo.
#
#   scripts/setup.sh            what the build and the test command need
#   scripts/setup.sh coverage   and gcovr, for scripts/coverage.sh
set -euo pipefail

packages=(
  # build
  g++ cmake make pkg-config clang clang-format
  # libraries
  nlohmann-json3-dev libicu-dev libsoxr-dev libpulse-dev libsndfile1-dev
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us libxxhash-dev flite1-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev rapidjson-dev
  pulseaudio pulseaudio-utils pocketsphinx-testdata procps stress-ng flite
  # learning from writing: the benchmark's corpus (git's manual pages), the toolkit it was held to
  git-doc irstlm
  # speaker enrolment: Debian's acoustic model tools and the feature extractor
  sphinxtrain sphinxbase-utils pocketsphinx
  pipewire pipewire-pulse wireplumber
  # the IBus input method, and its end-to-end test: a private session bus, an X server, a GTK
  # entry that types through IBus, keys pressed as a user would; wtype for nelo-dictate --type
  libibus-1.0-dev libgtk-3-dev ibus ibus-gtk3 dbus xvfb xdotool python3-gi gir1.2-gtk-3.0 wtype
  # the host examples and the package check
  nodejs python3 dpkg-dev file lintian
)
[[ ${1:-} == coverage ]] && packages+=(gcovr)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

# Runs a command as root: directly when we are, else through sudo; fails saying why otherwise.
as_root() {
  if [[ $(id -u) -eq 0 ]]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    echo "setup: need root or sudo to run: $*" >&2
    return 1
  fi
}

if [[ ${#missing[@]} -gt 0 ]]; then
  echo "setup: installing ${missing[*]}" >&2
  as_root apt-get update -qq
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

# For development, IBus lists the input method that scripts/run.sh and a plain cmake build put
# in build/ (build/src/ibus-engine-nelo), through a component file of the same form as the
# package's; never in place of the installed package's own. Written only when it changes.
component=/usr/share/ibus/component/nelo.xml
root=$(cd "$(dirname "$0")/.." && pwd)
if [[ -d ${component%/*} ]] && ! dpkg-query -S "$component" >/dev/null 2>&1; then
  version=$(sed -n 's/^project(nelo-speech VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
  text=$(sed -e "s|@NELO_IBUS_ENGINE_EXEC@|$root/build/src/ibus-engine-nelo|" \
    -e "s|@PROJECT_VERSION@|$version|" "$root/src/ibus/nelo.xml.in")
  if [[ ! -f $component || $(<"$component") != "$text" ]]; then
    printf '%s\n' "$text" | as_root tee "$component" >/dev/null
    echo "setup: IBus lists build/src/ibus-engine-nelo as \"Nelo dictation\" ($component;" \
      "ibus restart shows it)" >&2
  fi
fi
