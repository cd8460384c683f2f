#!/usr/bin/env bash
# Usage: scripts/fuzz.sh [SECONDS]
#
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer),
# replays the kept regression inputs, then fuzzes each target for SECONDS (default 60),
# seeded with fuzz/corpus/<target>/ and, for the GIF target, our GIF writer's files and
# libnsgif's test images, and for the picture header's target every picture target's corpus
# and kept inputs and libnsgif's test images; the three still decoders' targets and the APNG
# decoder's run side by side for half of SECONDS, beside the WebP decoder's target and the
# picture header's for all of SECONDS. Findings are written to out/fuzz/<target>/. Exits
# non-zero when a target finds a fault.
#
# Options:
#   SECONDS              how long each target fuzzes, a whole number (default 60)
#   -h, --help           print this text and do nothing else
#
# Environment:
#   KUDOVANE_FUZZ_BUILD  the build folder (default build/fuzz)
#   KUDOVANE_JOBS        build jobs (default: the cores this run may use, at most 8)
#   ASAN_OPTIONS, UBSAN_OPTIONS  the sanitizers' options (default: leaks detected, halt on
#                        the first undefined behaviour)
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/common.sh"
answer_help "$@"
seconds=60
for arg in "$@"; do
  case $arg in
    -*) refuse_argument "$arg" ;;
  esac
done
if [ $# -gt 1 ]; then
  refuse_argument "$2"
elif [ $# -eq 1 ]; then
  [[ $1 =~ ^[0-9]+$ ]] && [ "$1" -gt 0 ] || refuse_argument "$1"
  seconds=$1
fi
build=${KUDOVANE_FUZZ_BUILD:-$top/build/fuzz}
out=$top/out/fuzz
flags="-O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"

mkdir -p "$build" "$out"
if ! CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DKUDOVANE_FUZZ=ON \
    -DKUDOVANE_TESTS=OFF -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >"$build/configure.log" 2>&1; then
  tail -n 30 "$build/configure.log"
  exit 1
fi
if ! cmake --build "$build" -j "$jobs" --target command_fuzz gif_fuzz apng_fuzz png_fuzz jpeg_fuzz bmp_tga_fuzz webp_fuzz \
    picture_header_fuzz >"$build/build.log" 2>&1; then
  grep -E -A3 'error' "$build/build.log" | head -n 60
  exit 1
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=0

# replay TARGET: runs every kept regression input once; they must all pass.
replay() {
  local target=$1 files
  mapfile -t files < <(find "$top/fuzz/regressions/$target" -type f ! -name '.*' 2>/dev/null | sort)
  [ ${#files[@]} -eq 0 ] && return 0
  if ! "$build/fuzz/$target" "${files[@]}" >"$out/$target/replay.log" 2>&1; then
    echo "fuzz.sh: $target fails on a regression input:"
    grep -a -E -A12 'ERROR|runtime error|Running:' "$out/$target/replay.log" | tail -n 40
    return 1
  fi
  echo "fuzz.sh: $target passes its ${#files[@]} regression inputs"
}

# run TARGET SEEDS...: fuzzes for the time given, new inputs kept in out/fuzz/TARGET/corpus.
run() {
  local target=$1
  shift
  run_for "$seconds" "$target" "$@"
}

# run_for SECONDS TARGET SEEDS...
run_for() {
  local seconds=$1 target=$2
  shift 2
  local seeds=() options=()
  for dir in "$@"; do
    [ -d "$dir" ] && seeds+=("$dir")
  done
  [ -f "$top/fuzz/$target.dict" ] && options+=(-dict="$top/fuzz/$target.dict")
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$out/$target/" "${options[@]}" "$out/$target/corpus" "${seeds[@]}" \
      >"$out/$target/fuzz.log" 2>&1; then
    echo "fuzz.sh: $target found a fault; the input is in $out/$target/:"
    grep -a -E -A25 'ERROR|runtime error|deadly signal' "$out/$target/fuzz.log" | head -n 50
    return 1
  fi
  echo "fuzz.sh: $target ran ${seconds}s: $(grep -a -E '^stat::number_of_executed_units' "$out/$target/fuzz.log" | awk '{print $2}') inputs, no fault"
}

half_targets=(png_fuzz jpeg_fuzz bmp_tga_fuzz apng_fuzz)
for target in command_fuzz gif_fuzz "${half_targets[@]}" webp_fuzz picture_header_fuzz; do
  mkdir -p "$out/$target/corpus"
done

for target in command_fuzz gif_fuzz "${half_targets[@]}" webp_fuzz picture_header_fuzz; do
  replay "$target" || failed=1
done
run command_fuzz "$top/fuzz/corpus/command_fuzz" || failed=1
run gif_fuzz "$top/fuzz/corpus/gif_fuzz" "$top/.deps/libnsgif/test/data" "$top/.deps/libnsgif/test/ns-afl-gif" || failed=1
pids=()
for target in "${half_targets[@]}"; do
  run_for $(( (seconds + 1) / 2 )) "$target" "$top/fuzz/corpus/$target" >"$out/$target/summary.txt" &
  pids+=($!)
done
run webp_fuzz "$top/fuzz/corpus/webp_fuzz" >"$out/webp_fuzz/summary.txt" &
pids+=($!)
header_seeds=()
for target in gif_fuzz "${half_targets[@]}" webp_fuzz picture_header_fuzz; do
  header_seeds+=("$top/fuzz/corpus/$target" "$top/fuzz/regressions/$target")
done
run picture_header_fuzz "${header_seeds[@]}" "$top/.deps/libnsgif/test/data" \
  >"$out/picture_header_fuzz/summary.txt" &
pids+=($!)
side_targets=("${half_targets[@]}" webp_fuzz picture_header_fuzz)
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || failed=1
  cat "$out/${side_targets[$i]}/summary.txt"
done
exit $failed
