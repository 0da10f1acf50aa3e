#!/bin/bash
# Fails on an #include that points up: each folder of src/ includes only from itself and the
# folders below it, so the folders form layers without a cycle. From the bottom:
#
#   base, text           generic helpers; recognised words as text a user can paste
#   storage              where the files kept for the user live, and how they are written
#   protocol, platform, outlet   the event channel; the platform contracts (platform/*.h); what
#                        a dictation tells its host, as calls
#   platform/<name>      one platform's implementations, beside the contracts
#   audio, session       the dictation itself, platform-free: it reports to its outlet and never
#                        reaches the protocol, so it cannot write a line or end the process
#   probe, app           the probe report; start-up, the command intake and the outlet that turns
#                        reports into protocol lines
#   record               the recorder enrolment uses, built on the engine's capture
#   host                 what every host of the engine shares: its process, its events
#   client, ibus         nelo-dictate and the IBus input method, hosts
#
# A host shares nothing with the engine but the generic helpers, the text rules and the files it
# keeps. The output lock is the event channel's own: only the protocol (and tests) may take it.
# The CMake files build each layer as a library that links only the layers below it, so the
# linker refuses what this script refuses.
#
#   scripts/check-includes.sh [source-root]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}/src"

# The folders each folder may include from, itself included.
declare -A allowed=(
  [base]="base"
  [text]="text"
  [storage]="storage base"
  [protocol]="protocol base"
  [platform]="platform base"
  [outlet]="outlet base"
  [platform/soxr]="platform/soxr platform base"
  [platform/linux]="platform/linux platform/soxr platform text storage base"
  [platform/sim]="platform/sim platform/soxr platform base"
  [audio]="audio outlet platform base"
  [session]="session audio outlet platform base"
  [probe]="probe session audio outlet platform protocol base"
  [app]="app probe session audio outlet platform protocol base"
  [record]="record app probe session audio outlet platform protocol base"
  [host]="host storage base"
  [client]="client host storage text base"
  [ibus]="ibus host text storage base"
)

# The folder whose rule a path falls under: platform/<name>/... belongs to platform/<name>.
# Sets `layer` (no subshell: this runs for every include line).
layer_of() {
  case $1 in
    platform/*/*) layer=${1#platform/}; layer=platform/${layer%%/*} ;;
    */*) layer=${1%%/*} ;;
    *) layer= ;;
  esac
}

status=0
while IFS=: read -r file line text; do
  file=${file#./}
  target=${text#*\"}
  target=${target%%\"*}
  layer_of "$file"; from=$layer
  layer_of "$target"; to=$layer
  [[ -z $to || ! -e $target ]] && continue  # a header beside its source, or a library's
  if [[ -z ${allowed[$from]+set} ]]; then
    echo "src/$file:$line: folder $from has no place in the layers (scripts/check-includes.sh)"
    status=1
  elif [[ " ${allowed[$from]} " != *" $to "* ]]; then
    echo "src/$file:$line: $from includes $target, from a layer above it or beside it"
    status=1
  elif [[ $target == protocol/output_lock.h && $from != protocol ]]; then
    echo "src/$file:$line: only the event channel takes the output lock"
    status=1
  fi
done < <(grep -rn --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' .)
exit "$status"
