#!/usr/bin/env bash
# Usage: scripts/bench.sh [--benchmark_OPTION=VALUE...]
#
# Builds the release preset, runs the benchmarks with JSON output and writes out/bench/:
# bench.json (raw), table.md (each figure, its bare limit, their ratio and conclusions),
# summary.json (the headline figures by name, for other tools) and gif-load.png (GIF load
# time against frame count, first frame only and playing, beside the decoder alone).
# Without options every benchmark runs 5 times in random order and the report takes the
# medians: on a shared machine one run of a pair can be 10% apart from the next. The GIF
# benchmarks of the real-time host (BM_GifHost*) run once: each is a series of 10 s host runs.
#
# Options:
#   --benchmark_*=...     passed to the benchmark program instead of the default ones, for
#                         instance --benchmark_filter=BM_Gif
#   -h, --help            print this text and do nothing else
#
# Environment:
#   KUDOVANE_BENCH_BUILD  the build folder (default build/release)
#   KUDOVANE_JOBS         build jobs (default: the cores this run may use, at most 8)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/common.sh"
answer_help "$@"
for arg in "$@"; do
  case $arg in
    --benchmark_*) ;;
    *) refuse_argument "$arg" ;;
  esac
done
build=${KUDOVANE_BENCH_BUILD:-$top/build/release}
out=$top/out/bench

cmake --preset release -B "$build" >/dev/null
cmake --build "$build" -j "$jobs" --target kudovane_bench >/dev/null
mkdir -p "$out"
if [ $# -eq 0 ]; then
  set -- --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
fi
# The run folder is the current directory, as for the host: the source finds its shader there.
(cd "$build/run" && "$build/bench/pairs/kudovane_bench" --benchmark_out="$out/bench.json" \
  --benchmark_out_format=json "$@")
python3 "$top/scripts/bench_report.py" "$out/bench.json" "$out"
echo
cat "$out/table.md"
cat "$out/summary.json"
