#!/usr/bin/env bash
# The ZIP engine at level 2 (normal) against `zip -r -q -6` and
# `7zz a -tzip -mx=5 -mmt=2` on two generated trees: 20,000 small files in
# about 2,000 folders, and 8 files of 64 MiB. Prints wall time, archive size and
# peak memory, and the engine's ratios to each peer.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"

engine="${MIRTAVEL_BENCH_BIN:?run through scripts/bench}/mirtavel-zipbench"
runs_small="${ZIP_BENCH_RUNS:-3}"
runs_large="${ZIP_BENCH_RUNS_LARGE:-2}"
work="$(mktemp -d /tmp/mirtavel-zipbench-XXXXXX)"
trap 'rm -rf "$work"' EXIT

# Text-like content with incompressible stretches, from a fixed seed.
python3 - "$work" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(4)
words = [''.join(rng.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(rng.randint(2, 10)))
         for _ in range(3000)]
def corpus(size):
    out = bytearray()
    while len(out) < size:
        if rng.random() < 0.01:
            out += rng.randbytes(rng.randint(256, 2048))
        else:
            line = ' '.join(rng.choice(words) for _ in range(rng.randint(4, 16)))
            out += (line + ' %d\n' % rng.randint(0, 10**6)).encode()
    return bytes(out[:size])
text = corpus(8 << 20)
small = os.path.join(root, 'small')
for top in range(200):
    for sub in range(10):
        folder = os.path.join(small, 'd%03d' % top, 's%02d' % sub)
        os.makedirs(folder)
        for n in range(10):
            size = rng.randint(1024, 16384)
            start = rng.randint(0, len(text) - size)
            with open(os.path.join(folder, 'f%02d.dat' % n), 'wb') as f:
                f.write(text[start:start + size])
large = os.path.join(root, 'large')
os.makedirs(large)
mib = 1 << 20
for n in range(8):
    with open(os.path.join(large, 'big%d.bin' % n), 'wb') as f:
        for _ in range(64):
            start = rng.randint(0, len(text) - mib)
            f.write(text[start:start + mib])
PY

archive="$work/out.zip"
bench_reset() { rm -f "$archive" "$work"/out.zip.*; }

# The peers run from / with the tree's path, so that their entry names carry the
# same folders as the engine's ("Root/tmp/...").
measure() { # name command...: prints "name seconds bytes peak_kib"
  local name=$1; shift
  local seconds bytes peak
  seconds=$(cd / && median_seconds "$runs" "$@")
  bytes=$(stat -c %s "$archive")
  bench_reset
  peak=$(cd / && peak_kib "$@")
  printf '%s %s %s %s\n' "$name" "$seconds" "$bytes" "$peak"
}

report() { # tree label
  local tree=$1 label=$2 runs=$3 results
  results=$(
    measure engine "$engine" "$archive" "$tree" 2
    measure zip zip -r -q -6 "$archive" "${tree#/}"
    measure 7zz 7zz a -tzip -mx=5 -mmt=2 -bd -bso0 -bsp0 "$archive" "${tree#/}"
  )
  echo "-- $label"
  printf '%-8s %10s %14s %12s\n' tool wall_s bytes peak_KiB
  printf '%s\n' "$results" | awk '{printf "%-8s %10.3f %14d %12d\n", $1, $2, $3, $4}'
  local e z s
  e=($(printf '%s\n' "$results" | awk '$1=="engine"'))
  z=($(printf '%s\n' "$results" | awk '$1=="zip"'))
  s=($(printf '%s\n' "$results" | awk '$1=="7zz"'))
  echo "engine / zip -6 : wall $(ratio "${e[1]}" "${z[1]}")  size $(ratio "${e[2]}" "${z[2]}")  peak memory $(ratio "${e[3]}" "${z[3]}")"
  echo "engine / 7zz    : wall $(ratio "${e[1]}" "${s[1]}")  size $(ratio "${e[2]}" "${s[2]}")  peak memory $(ratio "${e[3]}" "${s[3]}")"
  echo "engine peak memory: $(( e[3] / 1024 )) MiB"
}

report "$work/small" "20,000 files of 1-16 KiB in 2,000 folders" "$runs_small"
report "$work/large" "8 files of 64 MiB" "$runs_large"
