#!/usr/bin/env bash
# The log viewer on big logs: a log of 100,000 entries must be on screen in
# under one second; a 50 MB log must open too. Wall time and the process's CPU
# time are both shown (on a busy machine the wall time includes waiting for
# the processor). Compared with one plain pass of grep over the same file.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

runs=${RUNS:-5}
bin="$MIRTAVEL_BENCH_BIN"
work=$(mktemp -d /tmp/mirtavel-logview-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

"$bin/logview_bench" make "$work/100k.LOG" 100000
"$bin/logview_bench" make "$work/50MB.LOG" 360000

for log in 100k 50MB; do
  file="$work/$log.LOG"
  walls=() cpus=() greps=()
  rows=0
  for _ in $(seq "$runs"); do
    read -r wall cpu rows < <("$bin/logview_bench" view "$file" 2>/dev/null)
    walls+=("$wall")
    cpus+=("$cpu")
    greps+=("$(seconds_of grep -c '>>>' "$file")")
  done
  wall=$(median "${walls[@]}")
  cpu=$(median "${cpus[@]}")
  plain=$(median "${greps[@]}")
  printf '%-5s log (%s rows, %s MB): viewer %.3fs (CPU %.3fs)  grep %.3fs  viewer/grep %s' \
    "$log" "$rows" "$(($(stat -c %s "$file") / 1000000))" "$wall" "$cpu" "$plain" \
    "$(ratio "$wall" "$plain")"
  if [ "$log" = 100k ]; then
    printf '  (goal 1s: ratio %s, CPU ratio %s)' "$(ratio "$wall" 1)" "$(ratio "$cpu" 1)"
  fi
  printf '\n'
done
