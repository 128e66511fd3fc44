#!/usr/bin/env bash
# The desktop program: one DrawGRID of 500 job files (goal 300 ms), the longest the
# window's thread is held up while a job of 20,000 files runs (goal 100 ms), and the
# resident memory of the idle program with those 500 jobs (goal 60 MiB).
set -euo pipefail
source "$(dirname "$0")/lib.sh"

bin="$MIRTAVEL_BENCH_BIN"
work=$(mktemp -d /tmp/mirtavel-gui-bench-XXXXXX)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT

mkdir -p "$work/grid"
for n in $(seq -w 1 500); do
  printf '[Geral]\nNome=job%s\nTipo=0\nDestino=/tmp/none\nDesligar=0\n[LOG]\nBIcon=2\nLOGLevel=2\n[Agenda]\nManual=False\nHora=12:00:00\nProximo=01/01/2099 12:00:00\nUltimo=01/01/2024 12:00:00\n[Dias]\nSeg=True\nQua=True\nSex=True\n[Locais]\nLocal0=/tmp/none\nLocalTipo0=folder\n' \
    "$n" >"$work/grid/job$n.mvj"
done
read -r draw rows < <("$bin/gui_bench" grid "$work/grid" 9)
printf 'grid of %d job files: %.1f ms (goal 300 ms, ratio %s)\n' "$rows" "$draw" \
  "$(ratio "$draw" 300)"

make_small_tree "$work/small"
mkdir -p "$work/home"
printf '[Geral]\nNome=small\nTipo=0\nDestino=%s\nDesligar=0\n[LOG]\nLOGLevel=1\n[Agenda]\nManual=True\n[Locais]\nLocal0=%s\nLocalTipo0=folder\n' \
  "$work/dest" "$work/small" >"$work/home/small.mvj"
read -r held updates < <("$bin/gui_bench" stall "$work/home" small)
printf 'window held up during a 20000-file run: %d ms at most, %d updates (goal 100 ms, ratio %s)\n' \
  "$held" "$updates" "$(ratio "$held" 100)"

mkdir -p "$work/config/mirtavel" "$work/run"
chmod 700 "$work/run"
printf '[Lang]\nDefaultLang=900\n' >"$work/config/mirtavel/Mirtavel.ini"
QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" \
  "$bin/mirtavel" --home "$work/grid" >/dev/null 2>&1 &
pid=$!
sleep 3
rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
kill -TERM "$pid"
wait "$pid" || true
pid=
printf 'idle program with 500 jobs: %.1f MiB resident (goal 60 MiB, ratio %s)\n' \
  "$(echo "$rss / 1024" | bc -l)" "$(ratio "$rss" 61440)"
