#!/usr/bin/env bash
# The scheduler's own costs: the CPU time of one scan over 1,000 job files none of
# which is due (paid every 31 seconds), and what a whole hand-started run adds to
# the bare engines on the generated trees.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

runs=${RUNS:-5}
bin="$MIRTAVEL_BENCH_BIN"
work=$(mktemp -d /tmp/mirtavel-run-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# 1,000 automatic jobs whose next run lies ahead.
mkdir -p "$work/scan"
for n in $(seq -w 1 1000); do
  printf '[Geral]\r\nNome=job%s\r\nTipo=0\r\nDestino=/tmp/none\r\nDesligar=0\r\n[LOG]\r\nBIcon=2\r\nLOGLevel=2\r\n[Agenda]\r\nManual=False\r\nHora=12:00:00\r\nProximo=01/01/2099 12:00:00\r\n[Dias]\r\nSeg=True\r\nQua=True\r\nSex=True\r\n[Locais]\r\nLocal0=/tmp/none\r\nLocalTipo0=folder\r\n' "$n" >"$work/scan/job$n.mvj"
done
scans=()
for _ in $(seq "$runs"); do scans+=("$("$bin/run_bench" scan "$work/scan" 20)"); done
per_scan=$(median "${scans[@]}")
printf 'scan of 1000 job files: %.2f ms CPU (goal 50 ms, ratio %s)\n' \
  "$(echo "$per_scan * 1000" | bc -l)" "$(ratio "$per_scan" 0.050)"

# The trees of the engine benchmarks: 20,000 small files and 8 of 64 MiB.
make_copy_trees "$work/small" "$work/large"

home="$work/home"
dest="$work/dest"
mkdir -p "$home"
job() { # NAME TIPO DESTINO SOURCE
  printf '[Geral]\nNome=%s\nTipo=%s\nDestino=%s\nDesligar=0\nZIPLevel=2\n[LOG]\nLOGLevel=1\n[Agenda]\nManual=True\n[Locais]\nLocal0=%s\nLocalTipo0=folder\n' \
    "$1" "$2" "$3" "$4" >"$home/$1.mvj"
}
bench_reset() { rm -rf "$dest"; mkdir -p "$dest"; sync; }

# compare LABEL TREE BARE... -- RUN...: the bare engine and the whole run take
# turns, so that the machine's changing load hits both alike.
compare() {
  local label=$1 tree=$2; shift 2
  local bare=() run=() bare_cmd=() run_cmd=()
  while [ "$1" != "--" ]; do bare_cmd+=("$1"); shift; done
  shift
  run_cmd=("$@")
  for _ in $(seq "$runs"); do
    bare+=("$(seconds_of "${bare_cmd[@]}")")
    run+=("$(seconds_of "${run_cmd[@]}")")
  done
  printf '%-5s %-4s engine %.3fs  run %.3fs  run/engine %s\n' "$tree" "$label" \
    "$(median "${bare[@]}")" "$(median "${run[@]}")" \
    "$(ratio "$(median "${run[@]}")" "$(median "${bare[@]}")")"
}

for tree in small large; do
  job "copy-$tree" 0 "$dest" "$work/$tree"
  job "zip-$tree" 1 "$dest/$tree.zip" "$work/$tree"
  compare copy "$tree" "$bin/copy_bench" "$work/$tree" "$dest" -- \
    "$bin/run_bench" run "$home" "copy-$tree"
  compare zip "$tree" "$bin/mirtavel-zipbench" "$dest/$tree.zip" "$work/$tree" 2 -- \
    "$bin/run_bench" run "$home" "zip-$tree"
done
