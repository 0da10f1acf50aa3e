#!/bin/bash
# Sets up the machine, builds nelo-speech and runs one real dictation with it, printing what the
# engine reports. On a machine with a microphone it listens to you: speak, then press Enter. On a
# machine without one (a server, CI) it starts a private PulseAudio server whose virtual
# microphone hears a bundled recording, and stops when the recording is over.
#
#   scripts/run.sh [--locale TAG] [--device UID]   options are passed to the engine
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/setup.sh
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target nelo-speech >/dev/null
engine=$root/build/src/nelo-speech
recording=/usr/share/pocketsphinx/test/data/goforward.raw

# A microphone is a default source that is not the monitor of some output.
has_microphone() {
  local default
  default=$(timeout 5 pactl get-default-source 2>/dev/null) || return 1
  [[ -n $default && $default != *.monitor ]]
}

virtual=
if ! has_microphone; then
  echo "No microphone here: dictating a recording through a virtual microphone." >&2
  eval "$(scripts/pulse-test-server.sh start)"
  virtual=yes
  trap 'scripts/pulse-test-server.sh stop' EXIT
fi

coproc ENGINE { "$engine" "$@"; }
exec {to_engine}>&"${ENGINE[1]}"
while IFS= read -r line <&"${ENGINE[0]}"; do
  case $line in
    *'"type":"level"'*) continue ;;
  esac
  echo "$line"
  case $line in
    *'"type":"ready"'*) echo '{"cmd":"start"}' >&"$to_engine" ;;
    *'"state":"listening"'*)
      if [[ -n $virtual ]]; then
        (pacat --playback --raw --format=s16le --rate=16000 --channels=1 --device=FEED \
           "$recording"; sleep 0.5; echo '{"cmd":"stop"}') >&"$to_engine" &
      else
        (echo "Speak now; press Enter to stop." >&2; read -r _ </dev/tty; echo '{"cmd":"stop"}') \
          >&"$to_engine" &
      fi
      ;;
  esac
done
wait "$ENGINE_PID"
