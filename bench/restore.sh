#!/usr/bin/env bash
# Restore against 7-Zip: `mirtavel-cli restore test` against `7zz t`, and
# `mirtavel-cli restore extract` against `7zz x`, on archives the ZIP engine made
# at level 2 of two generated trees (20,000 text-like files of 1-16 KiB in about
# 2,000 folders; 8 files of 64 MiB), plain and with a password (AES-256). The
# tools take turns within each round; prints the medians of wall time, CPU time
# (user + system) and peak memory, and the engine's ratios to 7-Zip.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"

bin="${MIRTAVEL_BENCH_BIN:?run through scripts/bench}"
runs_small="${RESTORE_BENCH_RUNS:-3}"
runs_large="${RESTORE_BENCH_RUNS_LARGE:-2}"
work="$(mktemp -d /tmp/mirtavel-restorebench-XXXXXX)"
trap 'rm -rf "$work"' EXIT
password="bench-Pa55word"

make_text_trees "$work/small" "$work/large"
for tree in small large; do
  "$bin/mirtavel-zipbench" "$work/$tree.zip" "$work/$tree" 2 >/dev/null
  MIRTAVEL_BENCH_PASSWORD="$password" "$bin/mirtavel-zipbench" "$work/$tree-aes.zip" \
    "$work/$tree" 2 >/dev/null
done
rm -rf "$work/small" "$work/large"
sync

out="$work/out"
# run_tool TOOL ARCHIVE: one run under /usr/bin/time; prints "wall cpu peak_kib".
run_tool() {
  local tool=$1 archive=$2 cmd wall user sys peak
  case $tool in
    engine-test) cmd=("$bin/mirtavel-cli" restore test "$archive") ;;
    7zz-test) cmd=(7zz t "-p$password" -bd -bso0 -bsp0 "$archive") ;;
    engine-extract) cmd=("$bin/mirtavel-cli" restore extract "$archive" "$out") ;;
    7zz-extract) cmd=(7zz x "-p$password" -bd -bso0 -bsp0 "-o$out" "$archive") ;;
  esac
  rm -rf "$out"; sync
  read -r wall user sys peak < <(MIRTAVEL_ZIP_PASSWORD="$password" /usr/bin/time \
    -f '%e %U %S %M' "${cmd[@]}" 2>&1 >/dev/null | tail -n 1)
  printf '%s %s %s\n' "$wall" "$(echo "$user + $sys" | bc -l)" "$peak"
}

# report LABEL ARCHIVE ROUNDS ENGINE PEER
report() {
  local label=$1 archive=$2 rounds=$3 engine=$4 peer=$5 round tool results=""
  for round in $(seq "$rounds"); do
    for tool in "$engine" "$peer"; do
      results+="$tool $(run_tool "$tool" "$archive")"$'\n'
    done
  done
  echo "-- $label ($rounds rounds, medians)"
  printf '%-15s %8s %8s %9s\n' tool wall_s cpu_s peak_MiB
  local e=() p=() column
  for column in 2 3 4; do
    e+=("$(median $(printf '%s' "$results" | awk -v t="$engine" -v c="$column" '$1==t {print $c}'))")
    p+=("$(median $(printf '%s' "$results" | awk -v t="$peer" -v c="$column" '$1==t {print $c}'))")
  done
  printf '%-15s %8.2f %8.2f %9.1f\n' "$engine" "${e[0]}" "${e[1]}" "$(echo "${e[2]} / 1024" | bc -l)"
  printf '%-15s %8.2f %8.2f %9.1f\n' "$peer" "${p[0]}" "${p[1]}" "$(echo "${p[2]} / 1024" | bc -l)"
  printf '%s / %s: wall %s  cpu %s  peak memory %s\n' "$engine" "$peer" \
    "$(ratio "${e[0]}" "${p[0]}")" "$(ratio "${e[1]}" "${p[1]}")" "$(ratio "${e[2]}" "${p[2]}")"
}

small="20,000 files of 1-16 KiB"
large="8 files of 64 MiB"
report "test, $small, AES-256" "$work/small-aes.zip" "$runs_small" engine-test 7zz-test
report "test, $small" "$work/small.zip" "$runs_small" engine-test 7zz-test
report "extract, $small" "$work/small.zip" "$runs_small" engine-extract 7zz-extract
report "extract, $small, AES-256" "$work/small-aes.zip" "$runs_small" engine-extract 7zz-extract
report "extract, $large" "$work/large.zip" "$runs_large" engine-extract 7zz-extract
report "extract, $large, AES-256" "$work/large-aes.zip" "$runs_large" engine-extract 7zz-extract
