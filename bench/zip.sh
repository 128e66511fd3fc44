#!/usr/bin/env bash
# The ZIP engine at level 2 (normal) against `zip -r -q -6` and
# `7zz a -tzip -mx=5 -mmt=2` on two generated trees: 20,000 small files in
# about 2,000 folders, and 8 files of 64 MiB; then with a password (AES-256)
# against `7zz a -tzip -mx=5 -mmt=2 -mem=AES256`. The tools take turns within
# each round; prints the medians of wall time, CPU time (user + system), peak
# memory and archive size, and the engine's ratios to each peer.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"

engine="${MIRTAVEL_BENCH_BIN:?run through scripts/bench}/mirtavel-zipbench"
runs_small="${ZIP_BENCH_RUNS:-3}"
runs_large="${ZIP_BENCH_RUNS_LARGE:-2}"
work="$(mktemp -d /tmp/mirtavel-zipbench-XXXXXX)"
trap 'rm -rf "$work"' EXIT

make_text_trees "$work/small" "$work/large"

archive="$work/out.zip"
password="bench-Pa55word"
bench_reset() { rm -f "$archive" "$work"/.out.zip.*; }

# run_tool TOOL TREE: one run under /usr/bin/time; prints "wall cpu peak_kib bytes".
# The peers run from / with the tree's path, so that their entry names carry the
# same folders as the engine's ("Root/tmp/...").
run_tool() {
  local tool=$1 tree=$2 cmd wall user sys peak
  case $tool in
    engine) cmd=("$engine" "$archive" "$tree" 2) ;;
    zip) cmd=(zip -r -q -6 "$archive" "${tree#/}") ;;
    7zz) cmd=(7zz a -tzip -mx=5 -mmt=2 -bd -bso0 -bsp0 "$archive" "${tree#/}") ;;
    engine-aes) cmd=(env MIRTAVEL_BENCH_PASSWORD="$password" "$engine" "$archive" "$tree" 2) ;;
    7zz-aes) cmd=(7zz a -tzip -mx=5 -mmt=2 -mem=AES256 "-p$password" -bd -bso0 -bsp0 "$archive"
                  "${tree#/}") ;;
  esac
  bench_reset
  read -r wall user sys peak < <(cd / && /usr/bin/time -f '%e %U %S %M' "${cmd[@]}" 2>&1 >/dev/null |
    tail -n 1)
  printf '%s %s %s %s\n' "$wall" "$(echo "$user + $sys" | bc -l)" "$peak" "$(stat -c %s "$archive")"
}

# report LABEL TREE ROUNDS TOOL...: the first tool is the engine.
report() {
  local label=$1 tree=$2 rounds=$3; shift 3
  local tools=("$@") tool round results=""
  for round in $(seq "$rounds"); do
    for tool in "${tools[@]}"; do
      results+="$tool $(run_tool "$tool" "$tree")"$'\n'
    done
  done
  echo "-- $label ($rounds rounds, medians)"
  printf '%-11s %8s %8s %9s %12s\n' tool wall_s cpu_s peak_MiB bytes
  local medians=""
  for tool in "${tools[@]}"; do
    local line=$tool column
    for column in 2 3 4 5; do
      line+=" $(median $(printf '%s' "$results" | awk -v t="$tool" -v c="$column" '$1==t {print $c}'))"
    done
    medians+="$line"$'\n'
  done
  printf '%s' "$medians" | awk '{printf "%-11s %8.2f %8.2f %9.1f %12d\n", $1, $2, $3, $4 / 1024, $5}'
  local e peer p
  e=($(printf '%s' "$medians" | awk -v t="${tools[0]}" '$1==t'))
  for peer in "${tools[@]:1}"; do
    p=($(printf '%s' "$medians" | awk -v t="$peer" '$1==t'))
    printf '%s / %-8s: wall %s  cpu %s  peak memory %s  size %s\n' "${tools[0]}" "$peer" \
      "$(ratio "${e[1]}" "${p[1]}")" "$(ratio "${e[2]}" "${p[2]}")" "$(ratio "${e[3]}" "${p[3]}")" \
      "$(ratio "${e[4]}" "${p[4]}")"
  done
}

small="20,000 files of 1-16 KiB in 2,000 folders"
large="8 files of 64 MiB"
report "$small" "$work/small" "$runs_small" engine zip 7zz
report "$large" "$work/large" "$runs_large" engine zip 7zz
report "$small, AES-256" "$work/small" "$runs_small" engine-aes 7zz-aes
report "$large, AES-256" "$work/large" "$runs_large" engine-aes 7zz-aes
