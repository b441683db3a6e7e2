#!/usr/bin/env bash
# The byte path alone (bench_byte_path on a headless window) beside xterm.js's headless terminal
# on the throughput benchmark's streams, the recorded full-screen programs among them: MB/s
# (10^6 bytes per second, medians) for each stream and the ratio.
#
# Usage: bench/headless_streams.sh [MEGABYTES]   (4 by default: the size of every stream)
# VZ_BENCH_STREAMS: as for bench/throughput.sh (by default the six recorded programs and the
#   six made streams). VZ_BENCH_RUNS: runs per stream (3 by default).
# Needs node and npm: @xterm/headless is installed into build/native/xterm-headless the first
# time, and nowhere else.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
megabytes=${1:-4}
runs=${VZ_BENCH_RUNS:-3}
streams=${VZ_BENCH_STREAMS:-vim less nano mc tmux bash mixed plain cursor utf8 region scrolls}
python=${E2E_PYTHON:-/usr/bin/python3}
export CCACHE_DIR="${CCACHE_DIR:-/var/cache/vovuziva/ccache}" CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake --preset native >/dev/null && cmake --build --preset native --target bench_byte_path >/dev/null ||
  { echo "the native build failed"; exit 1; }
modules=$ROOT/build/native/xterm-headless
if [ ! -d "$modules/node_modules/@xterm/headless" ]; then
  mkdir -p "$modules"
  npm install --prefix "$modules" --no-audit --no-fund --silent @xterm/headless >/dev/null ||
    { echo "could not install @xterm/headless into $modules"; exit 1; }
fi
work=$(mktemp -d /tmp/vz-headless-XXXXXX)
trap 'rm -rf "$work"' EXIT
recordings=$ROOT/build/native/bench-recordings
recorded=()
for s in $streams; do
  case $s in vim | less | nano | mc | tmux | bash) recorded+=("$s") ;; esac
done
if [ ${#recorded[@]} -gt 0 ]; then
  "$python" "$ROOT/bench/throughput_record.py" "$recordings" "${recorded[@]}" >/dev/null ||
    { echo "could not record the programs"; exit 1; }
fi
files=()
for s in $streams; do
  "$python" "$ROOT/bench/throughput_streams.py" "$s" "$megabytes" "$work/$s" "$recordings" ||
    { echo "could not make the stream $s"; exit 1; }
  files+=("$work/$s")
done

declare -A ours theirs
for s in $streams; do
  # Google Benchmark's bytes_per_second is in bytes; the median of the repetitions.
  ours[$s]=$(VZ_BYTE_PATH_FILE="$work/$s" "$ROOT/build/native/bench/bench_byte_path" \
    --benchmark_filter=BM_BytePathFile --benchmark_repetitions="$runs" \
    --benchmark_report_aggregates_only=true --benchmark_format=json 2>/dev/null |
    "$python" -c 'import json, sys
for b in json.load(sys.stdin)["benchmarks"]:
    if b.get("aggregate_name") == "median": print("%.2f" % (b["bytes_per_second"] / 1e6))')
done
while read -r name rate; do theirs[$name]=$rate; done < <(node "$ROOT/bench/xterm_headless.js" "$modules" "$runs" "${files[@]}")

printf '%-8s %12s %14s %7s\n' stream "byte path" "xterm.js" ratio
for s in $streams; do
  o=${ours[$s]:-} t=${theirs[$s]:-}
  r=-
  [[ "$o" =~ ^[0-9.]+$ && "$t" =~ ^[0-9.]+$ ]] && r=$(awk -v a="$o" -v b="$t" 'BEGIN { printf "%.2f", a / b }')
  printf '%-8s %12s %14s %7s\n' "$s" "${o:--}" "${t:--}" "$r"
done
echo "MB/s, $megabytes MB streams, medians of $runs runs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
