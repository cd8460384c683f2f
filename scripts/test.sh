#!/usr/bin/env bash
# The project's test command: setup, then build and test natively, with sanitizers and
# as Windows binaries under Wine, check formatting, and end with one summary line.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
start=$SECONDS
jobs=$(( $(nproc) > 8 ? 8 : $(nproc) ))
results=()
failed=0

step() {  # step NAME COMMAND...: runs a step, records its result
  local name=$1
  shift
  echo "== $name"
  if "$@"; then
    results+=("$name ok")
  else
    results+=("$name FAILED")
    failed=1
  fi
}

build_and_test() {  # build_and_test PRESET: configure, build and run its tests
  local preset=$1 log="$top/build/$1"
  mkdir -p "$log"
  if ! cmake --preset "$preset" >"$log/configure.log" 2>&1; then
    tail -n 30 "$log/configure.log"
    return 1
  fi
  if ! cmake --build --preset "$preset" -j "$jobs" >"$log/build.log" 2>&1; then
    grep -E -A3 'error|Error' "$log/build.log" | head -n 60
    return 1
  fi
  local rc=0
  ctest --preset "$preset" >"$log/test.log" 2>&1 || rc=$?
  if [ $rc -ne 0 ]; then
    grep -E -B2 -A20 'Failed|FAILED|Timeout|\*\*\*' "$log/test.log" | head -n 120
  fi
  grep -E 'tests passed|tests failed' "$log/test.log" || true
  return $rc
}

check_format() {
  local files
  mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -v -E '^(\.deps|build|out)/')
  [ ${#files[@]} -eq 0 ] && return 0
  clang-format --dry-run --Werror "${files[@]}"
}

# The native test programs that start no other process, each once under valgrind memcheck,
# side by side: no memory errors, no definite leaks. Valgrind does not replace glibc's AVX2
# wmemcmp, whose whole-vector reads past a string's end it would report, so that is off.
memcheck_native() {
  local dir="$top/build/native" program pids=() names=() rc=0 i
  local programs=(commands_block_test commands_source_test gif_load gif_corpus hostlib_test notify_test
    notify_callers_test plugin_test soak_test tool_test)
  for program in "${programs[@]}"; do
    if [ ! -x "$dir/tests/$program" ]; then
      echo "memcheck: no $dir/tests/$program"
      rc=1
      continue
    fi
    (cd "$dir/run" && GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2 KUDOVANE_SESSION="memcheck-$program" \
      valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite --trace-children=no \
      --quiet "$dir/tests/$program" --gtest_brief=1 >"$dir/memcheck-$program.log" 2>&1) &
    pids+=($!)
    names+=("$program")
  done
  for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
      echo "memcheck: ${names[$i]} FAILED (build/native/memcheck-${names[$i]}.log)"
      grep -E -A12 '^==[0-9]+== [A-Z]|FAILED' "$dir/memcheck-${names[$i]}.log" | head -n 40
      rc=1
    fi
  done
  return $rc
}

# Wine: one persistent server with its own descriptors, so piped runs never hang.
start_wine() {
  export WINEPREFIX="$top/.deps/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd /c exit </dev/null >/dev/null 2>&1
}
stop_wine() { wineserver -k </dev/null >/dev/null 2>&1 || true; }

step setup scripts/setup.sh
if [ $failed -ne 0 ]; then
  echo "test.sh: FAILED at setup after $((SECONDS - start))s"
  exit 1
fi
step format check_format
step native build_and_test native
step asan build_and_test asan
step memcheck memcheck_native
step fuzz scripts/fuzz.sh 30
start_wine
trap stop_wine EXIT
step windows build_and_test windows

summary=$(IFS=,; echo "${results[*]}" | sed 's/,/, /g')
if [ $failed -eq 0 ]; then
  echo "test.sh: PASSED ($summary) in $((SECONDS - start))s"
else
  echo "test.sh: FAILED ($summary) in $((SECONDS - start))s"
fi
exit $failed
