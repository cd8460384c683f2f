#!/usr/bin/env bash
# Usage: scripts/bench.sh [--benchmark_OPTION=VALUE...]
#
# Builds the release preset, runs the benchmarks with JSON output and writes out/bench/:
# bench.json (raw), table.md (each figure, its bare limit, their ratio and conclusions),
# summary.json (the headline figures by name, for other tools) and gif-load.png (GIF load
# time against frame count, first frame only and playing, beside the decoder alone).
# Without options every benchmark runs 5 times in random order and the report takes the
# medians: on a shared machine one run of a pair can be 10% apart from the next. The GIF
# benchmarks of the real-time host (BM_GifHost*) run once: each is a series of 10 s host runs,
# on 7 cores and on all. Then the shows (bench/show/show_swap.py): picture changes in the
# real-time host with idle gaps as a show makes them, on 7 cores, quiet and with busy loops
# beside, natively and, where wine is installed, under Wine (the Windows release build in
# build/windows-bench and the project's own Wine prefix); show-*.json hold their results.
# The whole run takes about 20 minutes.
#
# Options:
#   --benchmark_*=...     passed to the benchmark program instead of the default ones, for
#                         instance --benchmark_filter=BM_Gif
#   -h, --help            print this text and do nothing else
#
# Environment:
#   KUDOVANE_BENCH_BUILD  the build folder (default build/release)
#   KUDOVANE_BENCH_WINDOWS_BUILD  the Windows build folder of the shows (default build/windows-bench)
#   KUDOVANE_BENCH_SHOWS  the shows to run: "native wine" (default), "native", or "" for none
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
windows_build=${KUDOVANE_BENCH_WINDOWS_BUILD:-$top/build/windows-bench}
shows=${KUDOVANE_BENCH_SHOWS-native wine}
out=$top/out/bench
show_targets=(kudovane-host OBSApi ZorbanuKudovane kudovane-controller kudovane-texture-creation)

cmake --preset release -B "$build" >/dev/null
cmake --build "$build" -j "$jobs" --target kudovane_bench kudovane-show-pictures "${show_targets[@]}" >/dev/null
mkdir -p "$out"
rm -f "$out"/show-*.json
if [ $# -eq 0 ]; then
  set -- --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
fi
# The run folder is the current directory, as for the host: the source finds its shader there.
(cd "$build/run" && "$build/bench/pairs/kudovane_bench" --benchmark_out="$out/bench.json" \
  --benchmark_out_format=json "$@")

# The show's host on the first 7 cores this run may use (all of them when fewer); its load,
# busy loops on 3 of those (1 when there are fewer than 4).
read -r show_cores busy_cores < <(python3 -c '
import os
cores = sorted(os.sched_getaffinity(0))[:7]
busy = cores[:3] if len(cores) >= 4 else cores[:1]
print(",".join(map(str, cores)), ",".join(map(str, busy)))')
pictures=$out/show-pictures
rm -rf "$pictures"
mkdir -p "$pictures"
trap 'rm -rf "$pictures"; stop_wine' EXIT
"$build/run/kudovane-show-pictures" "$pictures"

show() {  # show NAME ARGS...: one show run, its result in show-NAME.json
  local name=$1
  shift
  echo "bench: show $name"
  python3 "$top/bench/show/show_swap.py" --pictures "$pictures" --out "$out/show-$name.json" \
    --cores "$show_cores" "$@" || echo "bench: show $name failed, see $out/show-$name.json"
}
if [[ " $shows " == *" native "* ]]; then
  show native --run "$build/run"
  show native-loaded --run "$build/run" --busy "$busy_cores"
fi
if [[ " $shows " == *" wine "* ]]; then
  if command -v wine >/dev/null; then
    echo "bench: building the Windows release in $windows_build for the shows under Wine"
    cmake --preset windows-release -B "$windows_build" -DKUDOVANE_BENCH=ON >/dev/null
    cmake --build "$windows_build" -j "$jobs" $(printf -- '--target %s ' "${show_targets[@]}") >/dev/null
    start_wine
    show wine --run "$windows_build/run" --wine
    show wine-loaded --run "$windows_build/run" --wine --busy "$busy_cores"
  else
    echo "bench: no wine here: the shows under Wine are not run"
  fi
fi

python3 "$top/scripts/bench_report.py" "$out/bench.json" "$out"
echo
cat "$out/table.md"
cat "$out/summary.json"
