#!/bin/bash
# Sets up the machine, builds nelo-speech and nelo-dictate (and nelo-speech-sim, for the README's
# host examples) and runs one real dictation with them, showing the state, the level and the
# transcript as it grows, then the final text. On a machine
# with a microphone it listens to you: speak, then press Enter (Escape or Ctrl-C cancels). On a
# machine without one (a server, CI) it starts a private PulseAudio server whose virtual
# microphone hears a bundled recording, and stops when the recording is over.
#
#   scripts/run.sh [--locale TAG] [--device UID] [--phrase TEXT]...   passed to nelo-dictate
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

say() { echo "run: $*" >&2; }

say "installing what is missing (Debian packages)"
scripts/setup.sh
say "building nelo-speech and nelo-dictate in build/ (the first time takes minutes)"
# A build folder that is already set up keeps its own settings.
configure=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
[[ -f $root/build/CMakeCache.txt ]] && configure=()
cmake -S "$root" -B "$root/build" "${configure[@]}" >/dev/null
# The build's own progress lines; its warnings and errors go to standard error as they come.
if ! cmake --build "$root/build" -j "$(nproc)" --target nelo-speech nelo-dictate nelo-speech-sim |
  { grep --line-buffered -E '^\[ *[0-9]+%\]' || true; } >&2; then
  say "the build failed"
  exit 1
fi
dictate=$root/build/src/nelo-dictate
recording=/usr/share/pocketsphinx/test/data/goforward.raw

# A microphone is a default source that is not the monitor of some output.
has_microphone() {
  local default
  default=$(timeout 5 pactl get-default-source 2>/dev/null) || return 1
  [[ -n $default && $default != *.monitor ]]
}

if has_microphone; then
  exec "$dictate" "$@"
fi

say "no microphone here: dictating a recording through a virtual microphone"
# Only a server started here is stopped at the end: one that already answers may be serving a
# running test command, or anything else.
if ! scripts/pulse-test-server.sh status >/dev/null 2>&1; then
  trap 'scripts/pulse-test-server.sh stop' EXIT
fi
eval "$(scripts/pulse-test-server.sh start)"

# Plays the recording once the engine records (its stream shows up on the server), then sends
# the line that stops the dictation. Gives up after 60 seconds without a recording stream.
play_then_stop() {
  for _ in $(seq 600); do
    [[ -n $(timeout 5 pactl list short source-outputs 2>/dev/null) ]] && break
    sleep 0.1
  done
  pacat --playback --raw --format=s16le --rate=16000 --channels=1 --device=FEED "$recording"
  sleep 0.5
  echo
}

# With its input on a pipe, nelo-dictate takes a line (or the pipe's end) as Enter; Ctrl-C still
# cancels. The player
# runs beside it rather than in a pipeline, so a dictation that ends early is not kept waiting.
exec {player}< <(play_then_stop)
player_pid=$!
status=0
"$dictate" "$@" <&"$player" || status=$?
kill "$player_pid" 2>/dev/null || true
exit "$status"
