# Shared helpers of the benchmark scripts.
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
