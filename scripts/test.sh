#!/usr/bin/env bash
# Usage: scripts/test.sh
#
# The project's test command; CI runs it through .ci/run. Runs scripts/setup.sh, checks the
# formatting, builds and tests natively, runs each native test program whole, builds and
# tests with AddressSanitizer and ThreadSanitizer, runs the test programs that start no
# other process under valgrind, fuzzes each fuzz target for 30 s, builds and tests the
# Windows binaries under Wine and checks the Windows package under Wine. Prints "== STEP"
# as each step starts and ends with one summary line; exits non-zero on any failure. Logs
# are in build/<preset>/, fuzzing's in out/fuzz/. It takes no arguments.
#
# Options:
#   -h, --help      print this text and do nothing else
#
# Environment:
#   KUDOVANE_JOBS   build and test jobs at once (default: the cores this run may use, as
#                   nproc counts them under taskset, at most 8); at most 4 under Wine
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source scripts/common.sh
answer_help "$@"
[ $# -eq 0 ] || refuse_argument "$1"
start=$SECONDS
results=()
failed=0

step() {  # step NAME COMMAND...: runs a step, records its result and its seconds
  local name=$1 began=$SECONDS
  shift
  echo "== $name"
  if "$@"; then
    results+=("$name ok $((SECONDS - began))s")
  else
    results+=("$name FAILED $((SECONDS - began))s")
    failed=1
  fi
}

# side_by_side LIMIT FUNCTION ARG...: FUNCTION ARG for each ARG, at most LIMIT at once;
# fails when any of them failed.
side_by_side() {
  local limit=$1 function=$2 arg running=0 rc=0
  shift 2
  for arg in "$@"; do
    if [ $running -ge "$limit" ]; then
      wait -n || rc=1
      running=$((running - 1))
    fi
    "$function" "$arg" &
    running=$((running + 1))
  done
  while [ $running -gt 0 ]; do
    wait -n || rc=1
    running=$((running - 1))
  done
  return $rc
}

build_and_test() {  # build_and_test PRESET [TEST JOBS [REPEAT]]: configure, build and run its tests
  local preset=$1 log="$top/build/$1" test_jobs=${2:-$jobs} repeat=${3:-}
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
  ctest --preset "$preset" -j "$test_jobs" ${repeat:+--repeat "$repeat"} >"$log/test.log" 2>&1 || rc=$?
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

# whole_program "NAME PATH": one native test program, all its cases in one process, from the
# run folder with a session of its own, so that a case depending on an earlier one shows.
whole_program() {
  local name path dir="$top/build/native"
  read -r name path _ <<<"$1"
  if (cd "$dir/run" && KUDOVANE_SESSION="whole-$name" timeout 900 "$path" --gtest_brief=1 \
    >"$dir/whole/$name.log" 2>&1); then
    return 0
  fi
  echo "whole: $name FAILED (build/native/whole/$name.log)"
  grep -E -B2 -A12 'Failure|FAILED|Timeout' "$dir/whole/$name.log" | head -n 40
  return 1
}

# Every native test program run whole: side by side, then those held to the wall clock
# one at a time.
whole_native() {
  local list="$top/build/native/gtest-programs.txt" lines=() serial=() line rc=0
  [ -f "$list" ] || { echo "whole: no $list"; return 1; }
  mkdir -p "$top/build/native/whole"
  while read -r line; do
    [ -z "$line" ] && continue
    if [[ $line == *" wall-clock" ]]; then serial+=("$line"); else lines+=("$line"); fi
  done <"$list"
  side_by_side "$jobs" whole_program "${lines[@]}" || rc=1
  side_by_side 1 whole_program "${serial[@]}" || rc=1
  return $rc
}

# The native test programs that start no other process, each once under valgrind memcheck,
# side by side: no memory errors, no definite leaks. Valgrind does not replace glibc's AVX2
# wmemcmp, whose whole-vector reads past a string's end it would report, so that is off. A
# program's own operator new stays its own (the plugin tests hold a read through theirs).
memcheck_program() {
  local program=$1 dir="$top/build/native"
  if [ ! -x "$dir/tests/$program" ]; then
    echo "memcheck: no $dir/tests/$program"
    return 1
  fi
  if (cd "$dir/run" && GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2 KUDOVANE_SESSION="memcheck-$program" \
    valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite --trace-children=no \
    --soname-synonyms=somalloc=nouserintercepts \
    --quiet "$dir/tests/$program" --gtest_brief=1 >"$dir/memcheck-$program.log" 2>&1); then
    return 0
  fi
  echo "memcheck: $program FAILED (build/native/memcheck-$program.log)"
  grep -E -A12 '^==[0-9]+== [A-Z]|FAILED' "$dir/memcheck-$program.log" | head -n 40
  return 1
}
# The longest first (about 100 s, 80 s, 30 s and 20 s under valgrind), so that the step ends
# soon after the longest one.
memcheck_native() {
  side_by_side "$jobs" memcheck_program soak_test plugin_test still_tests commands_source_test still_replay \
    worker_tests apng_decode webp_decoder gif_load gif_corpus commands_block_test hostlib_test notify_test \
    notify_callers_test tool_test controlkit_test webp_reference status_test
}

# Wine: one persistent server with its own descriptors, so piped runs never hang.
# Wine turns file names into the locale's characters: in the C locale a name that is not
# ASCII cannot be opened, so a machine without a UTF-8 locale runs Wine in C.UTF-8.
start_wine() {
  scripts/wine-prefix.sh || return 1
  export WINEPREFIX="$top/.deps/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  [ "$(locale charmap 2>/dev/null)" = "UTF-8" ] || export LC_ALL=C.UTF-8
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
step whole whole_native
step asan build_and_test asan
step tsan build_and_test tsan
step memcheck memcheck_native
step fuzz scripts/fuzz.sh 30
start_wine
trap stop_wine EXIT
# Wine's one server carries every test program: at most 4 at once.
# Under Wine a test program now and then fails to start (no output, in a few milliseconds,
# on a busy machine): a test that fails there runs once more, and test.log keeps both runs.
step windows build_and_test windows $((jobs > 4 ? 4 : jobs)) until-pass:2
# The Windows zip, made from the Wine test build just tested (a release build would be a
# second MinGW build of the same code), unpacked into a fresh run folder of the stand-in
# host under Wine.
KUDOVANE_PACKAGE_BUILD=build/windows KUDOVANE_PACKAGE_PRESET=windows step package scripts/package.sh

summary=$(IFS=,; echo "${results[*]}" | sed 's/,/, /g')
if [ $failed -eq 0 ]; then
  echo "test.sh: PASSED ($summary) in $((SECONDS - start))s"
else
  echo "test.sh: FAILED ($summary) in $((SECONDS - start))s"
fi
exit $failed
