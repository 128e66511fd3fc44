# Shared helpers of the benchmark scripts.
# seconds_of CMD...: wall time of one run of CMD, after bench_reset when defined.
seconds_of() {
  if declare -F bench_reset >/dev/null; then bench_reset; fi
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

# median X...: the median of the numbers.
median() {
  printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

# make_small_tree DIR: 20,000 files of 1 to 16 KiB in 2,000 folders (40 x 50); random bytes.
make_small_tree() {
  python3 - "$1" <<'PY'
import os, random, sys
small = sys.argv[1]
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
PY
}

# make_copy_trees SMALL LARGE: the small tree under SMALL, and 8 files of 64 MiB under
# LARGE; random bytes.
make_copy_trees() {
  make_small_tree "$1"
  python3 - "$2" <<'PY'
import os, sys
large = sys.argv[1]
os.makedirs(large)
chunk = os.urandom(1 << 20)
for n in range(8):
    with open(os.path.join(large, f"big{n}.bin"), "wb") as f:
        for _ in range(64):
            f.write(chunk)
PY
  sync
}

# median_seconds N CMD...: runs CMD N times (with bench_reset before each run when
# defined) and prints the median wall time in seconds.
median_seconds() {
  local runs=$1; shift
  local times=()
  for _ in $(seq "$runs"); do
    if declare -F bench_reset >/dev/null; then bench_reset; fi
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

# peak_kib CMD...: peak resident memory of CMD in KiB.
peak_kib() {
  /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1
}

ratio() {
  echo "scale=3; $1 / $2" | bc -l
}

# make_text_trees SMALL LARGE: 20,000 text-like files of 1-16 KiB in 2,000 folders under
# SMALL, and 8 files of 64 MiB under LARGE; text with incompressible stretches, from a
# fixed seed, so that archives of them compress as real documents do.
make_text_trees() {
  python3 - "$1" "$2" <<'PY'
import os, random, sys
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
small = sys.argv[1]
for top in range(200):
    for sub in range(10):
        folder = os.path.join(small, 'd%03d' % top, 's%02d' % sub)
        os.makedirs(folder)
        for n in range(10):
            size = rng.randint(1024, 16384)
            start = rng.randint(0, len(text) - size)
            with open(os.path.join(folder, 'f%02d.dat' % n), 'wb') as f:
                f.write(text[start:start + size])
large = sys.argv[2]
os.makedirs(large)
mib = 1 << 20
for n in range(8):
    with open(os.path.join(large, 'big%d.bin' % n), 'wb') as f:
        for _ in range(64):
            start = rng.randint(0, len(text) - mib)
            f.write(text[start:start + mib])
PY
}
