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
python3 - "$work/small" "$work/large" <<'PY'
import os, random, sys
small, large = sys.argv[1], sys.argv[2]
rng = random.Random(7)
block = os.urandom(16 * 1024)
for top in range(40):
    for sub in range(50):
        folder = os.path.join(small, f"d{top:02}", f"s{sub:02}")
        os.makedirs(folder)
        for n in range(10):
            size = rng.randint(1, 16) * 1024
            with open(os.path.join(folder, f"f{n}.dat"), "wb") as f:
                f.write(block[:size])
os.makedirs(large)
chunk = os.urandom(1 << 20)
for n in range(8):
    with open(os.path.join(large, f"big{n}.bin"), "wb") as f:
        for _ in range(64):
            f.write(chunk)
PY
sync

dest="$work/dest"
bench_reset() { rm -rf "$dest"; mkdir -p "$dest"; sync; }

# seconds_of CMD...: wall time of one run of CMD into an emptied destination.
seconds_of() {
  bench_reset
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

median() {
  printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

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
