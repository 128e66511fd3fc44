#!/usr/bin/env bash
# The log viewer on big logs: a log of 100,000 entries must be on screen in
# under one second; a 50 MB log must open too. Compared with one plain pass of
# grep over the same file.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

runs=${RUNS:-5}
bin="$MIRTAVEL_BENCH_BIN"
work=$(mktemp -d /tmp/mirtavel-logview-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

"$bin/logview_bench" make "$work/100k.LOG" 100000
"$bin/logview_bench" make "$work/50MB.LOG" 440000

for log in 100k 50MB; do
  file="$work/$log.LOG"
  views=()
  greps=()
  rows=0
  for _ in $(seq "$runs"); do
    read -r seconds rows < <("$bin/logview_bench" view "$file")
    views+=("$seconds")
    greps+=("$(seconds_of grep -c '>>>' "$file")")
  done
  view=$(median "${views[@]}")
  plain=$(median "${greps[@]}")
  printf '%-5s log (%s rows, %s MB): viewer %.3fs  grep %.3fs  viewer/grep %s' "$log" "$rows" \
    "$(( $(stat -c %s "$file") / 1000000 ))" "$view" "$plain" "$(ratio "$view" "$plain")"
  if [ "$log" = 100k ]; then
    printf '  (goal 1s, ratio %s)' "$(ratio "$view" 1)"
  fi
  printf '\n'
done
