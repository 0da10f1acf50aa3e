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

scripts/setup.sh
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target nelo-speech nelo-dictate nelo-speech-sim >/dev/null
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

echo "No microphone here: dictating a recording through a virtual microphone." >&2
eval "$(scripts/pulse-test-server.sh start)"
trap 'scripts/pulse-test-server.sh stop' EXIT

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

# With its input on a pipe, nelo-dictate takes a line as Enter; Ctrl-C still cancels. The player
# runs beside it rather than in a pipeline, so a dictation that ends early is not kept waiting.
exec {player}< <(play_then_stop)
player_pid=$!
status=0
"$dictate" "$@" <&"$player" || status=$?
kill "$player_pid" 2>/dev/null || true
exit "$status"
