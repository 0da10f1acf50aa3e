#!/bin/bash
# Wall time of `nelo-speech --probe` against the test PulseAudio server: median and worst of N
# runs (default 30).   bench/probe-bench.sh [build-dir] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-30}
eval "$(scripts/pulse-test-server.sh start)"
times=()
for _ in $(seq "$runs"); do
  begin=$(date +%s%N)
  "$build/src/nelo-speech" --probe >/dev/null
  end=$(date +%s%N)
  times+=($(( (end - begin) / 1000 )))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
median=${sorted[$(( runs / 2 ))]}
worst=${sorted[$(( runs - 1 ))]}
printf 'nelo-speech --probe over %d runs: median %.1f ms, worst %.1f ms\n' \
  "$runs" "$(bc -l <<<"$median/1000")" "$(bc -l <<<"$worst/1000")"
