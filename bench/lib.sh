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
