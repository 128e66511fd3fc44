#!/usr/bin/env bash
# What writing a first copy aside costs, by file size: the same files copied into
# an empty destination under their names at once, then aside and named when
# complete. Sets the size from which the copy engine writes first copies aside
# (kFirstCopyAsideFrom): where the cost no longer shows.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

runs=${RUNS:-7}
engine="$MIRTAVEL_BENCH_BIN/copy_bench"
work=$(mktemp -d /tmp/mirtavel-first-copy-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
dest="$work/dest"
bench_reset() { rm -rf "$dest"; mkdir -p "$dest"; sync; }

# 64 MiB of files of each size, 32 to a folder.
python3 - "$work" <<'PY'
import os, sys
work = sys.argv[1]
chunk = os.urandom(1 << 20)
for size_kib in (16, 64, 256, 1024, 4096):
    count = (64 * 1024) // size_kib
    for n in range(count):
        folder = os.path.join(work, f"s{size_kib}", f"d{n // 32:03}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"f{n}"), "wb") as f:
            left = size_kib * 1024
            while left:
                f.write(chunk[:min(left, len(chunk))])
                left -= min(left, len(chunk))
PY
sync

for size_kib in 16 64 256 1024 4096; do
  src="$work/s$size_kib"
  named=(); aside=()
  for _ in $(seq "$runs"); do
    named+=("$(seconds_of "$engine" --aside-from -1 "$src" "$dest")")
    aside+=("$(seconds_of "$engine" --aside-from 0 "$src" "$dest")")
  done
  t_named=$(median "${named[@]}")
  t_aside=$(median "${aside[@]}")
  printf '%5s KiB files  named at once %.3fs  aside %.3fs  aside/named %s\n' \
    "$size_kib" "$t_named" "$t_aside" "$(ratio "$t_aside" "$t_named")"
done
