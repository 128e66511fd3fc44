#!/usr/bin/env bash
# The copy engine against cp -r and rsync -a, on many small files and on a few
# large ones, each copied into an empty destination. Prints median wall times
# and the engine's ratio to each peer. The engine flushes its copies to the disk
# before it counts them as saved and cp does not, so cp -r is also timed followed
# by a flush of the same file system (sync -f, as the engine's syncfs).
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
  engine_times=(); cp_times=(); rsync_times=(); cp_sync_times=()
  for _ in $(seq "$runs"); do
    engine_times+=("$(seconds_of "$engine" "$src" "$dest")")
    cp_times+=("$(seconds_of cp -r "$src" "$dest/")")
    rsync_times+=("$(seconds_of rsync -a "$src/" "$dest/")")
    cp_sync_times+=("$(seconds_of sh -c 'cp -r "$1" "$2/" && sync -f "$2"' cp-sync "$src" "$dest")")
  done
  t_engine=$(median "${engine_times[@]}")
  t_cp=$(median "${cp_times[@]}")
  t_rsync=$(median "${rsync_times[@]}")
  t_cp_sync=$(median "${cp_sync_times[@]}")
  printf '%-5s engine %.3fs  cp -r %.3fs  rsync -a %.3fs  engine/cp %s  engine/rsync %s\n' \
    "$tree" "$t_engine" "$t_cp" "$t_rsync" "$(ratio "$t_engine" "$t_cp")" \
    "$(ratio "$t_engine" "$t_rsync")"
  printf '%-5s engine %.3fs  cp -r then sync %.3fs  engine/(cp+sync) %s\n' \
    "$tree" "$t_engine" "$t_cp_sync" "$(ratio "$t_engine" "$t_cp_sync")"
done

# Runs into a destination that already holds the copies: no reset before them.
unset -f bench_reset
src="$work/small"
engine_dest="$work/engine-again"
rsync_dest="$work/rsync-again"

# A second run over an unchanged tree, only what changed against rsync -a's second run.
rm -rf "$engine_dest" "$rsync_dest"
"$engine" --only-changed "$src" "$engine_dest" >/dev/null
rsync -a "$src/" "$rsync_dest/"
engine_times=(); rsync_times=()
for _ in $(seq "$runs"); do
  engine_times+=("$(seconds_of "$engine" --only-changed "$src" "$engine_dest")")
  rsync_times+=("$(seconds_of rsync -a "$src/" "$rsync_dest/")")
done
t_engine=$(median "${engine_times[@]}"); t_rsync=$(median "${rsync_times[@]}")
printf 'second run, unchanged: engine %.3fs  rsync -a %.3fs  engine/rsync %s\n' \
  "$t_engine" "$t_rsync" "$(ratio "$t_engine" "$t_rsync")"

# 1 % of the files (200) changed before each pair of runs: both copy the same ones.
touch_one_percent() {
  python3 - "$src" "$1" <<'PY'
import os, sys
src, round_ = sys.argv[1], int(sys.argv[2])
for n in range(200):
    top, sub, f = (n * 7 + round_) % 40, (n * 13 + round_) % 50, (n + round_) % 10
    path = os.path.join(src, f"d{top:02}", f"s{sub:02}", f"f{f}.dat")
    with open(path, "ab") as out:
        out.write(b"x")
PY
}
engine_times=(); rsync_times=()
for round in $(seq "$runs"); do
  touch_one_percent "$round"
  engine_times+=("$(seconds_of "$engine" --only-changed "$src" "$engine_dest")")
  rsync_times+=("$(seconds_of rsync -a "$src/" "$rsync_dest/")")
done
t_engine=$(median "${engine_times[@]}"); t_rsync=$(median "${rsync_times[@]}")
printf 'second run, 1%% changed: engine %.3fs  rsync -a %.3fs  engine/rsync %s\n' \
  "$t_engine" "$t_rsync" "$(ratio "$t_engine" "$t_rsync")"

# Every file copied again over its earlier copies, against the first copy into an
# empty destination.
first_times=(); again_times=()
for _ in $(seq "$runs"); do
  rm -rf "$engine_dest"; sync
  first_times+=("$(seconds_of "$engine" "$src" "$engine_dest")")
  again_times+=("$(seconds_of "$engine" "$src" "$engine_dest")")
done
t_first=$(median "${first_times[@]}"); t_again=$(median "${again_times[@]}")
printf 'every-file re-run: %.3fs  its first copy %.3fs  re-run/first %s\n' \
  "$t_again" "$t_first" "$(ratio "$t_again" "$t_first")"

# Seven weekday versions of an unchanged tree, each linked to the one before.
versions="$work/versions"
rm -rf "$engine_dest" "$rsync_dest" "$versions"; mkdir -p "$versions"
"$engine" --only-changed "$src" "$versions/bk_1" >/dev/null
for day in 2 3 4 5 6 7; do
  "$engine" --only-changed --earlier "$versions/bk_$((day - 1))" "$src" "$versions/bk_$day" >/dev/null
done
one=$(du -s --block-size=1 "$versions/bk_1" | cut -f1)
seven=$(du -s --block-size=1 "$versions" | cut -f1)
printf 'space of 7 weekday versions %s bytes  one version %s bytes  seven/one %s\n' \
  "$seven" "$one" "$(ratio "$seven" "$one")"
