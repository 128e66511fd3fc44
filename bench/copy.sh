#!/usr/bin/env bash
# The copy engine against cp -r and rsync -a, on many small files and on a few
# large ones, each copied into an empty destination. Prints median wall times
# and the engine's ratio to each peer.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

runs=${RUNS:-7}
engine="$MIRTAVEL_BENCH_BIN/copy_bench"
work=$(mktemp -d /tmp/mirtavel-copy-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# 20,000 files of 1 to 16 KiB in 2,000 folders (40 x 50), and 8 files of 64 MiB.
make_copy_trees "$work/small" "$work/large"

dest="$work/dest"
bench_reset() { rm -rf "$dest"; mkdir -p "$dest"; sync; }

for tree in small large; do
  src="$work/$tree"
  # Sanity: the engine copies every file.
  bench_reset
  "$engine" "$src" "$dest" >/dev/null
  copied=$(find "$dest" -type f | wc -l)
  expected=$(find "$src" -type f | wc -l)
  [ "$copied" -eq "$expected" ] || { echo "engine copied $copied of $expected files" >&2; exit 1; }

  # The tools take turns, so that a change in the machine's load hits all three.
  engine_times=(); cp_times=(); rsync_times=()
  for _ in $(seq "$runs"); do
    engine_times+=("$(seconds_of "$engine" "$src" "$dest")")
    cp_times+=("$(seconds_of cp -r "$src" "$dest/")")
    rsync_times+=("$(seconds_of rsync -a "$src/" "$dest/")")
  done
  t_engine=$(median "${engine_times[@]}")
  t_cp=$(median "${cp_times[@]}")
  t_rsync=$(median "${rsync_times[@]}")
  printf '%-5s engine %.3fs  cp -r %.3fs  rsync -a %.3fs  engine/cp %s  engine/rsync %s\n' \
    "$tree" "$t_engine" "$t_cp" "$t_rsync" "$(ratio "$t_engine" "$t_cp")" \
    "$(ratio "$t_engine" "$t_rsync")"
done
