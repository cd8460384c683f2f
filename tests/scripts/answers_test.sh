#!/usr/bin/env bash
# answers_test.sh SOURCE_DIR NAME PYTHON: scripts/NAME, run from a copy of scripts/ with a
# PATH that holds only a few harmless tools, answers --help and -h with its usage (status
# 0) and --bogus with the option's name on standard error (status 2), and runs no other
# program (no apt, dpkg, cmake or wine) and changes no file. A file that is not executable
# must be a library that says so in its header.
set -uo pipefail
source_dir=$1
name=$2
# The interpreter itself, not a wrapper that would look for other programs on PATH.
python=$("$3" -c 'import sys; print(sys.executable)')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

mkdir -p "$work/repo" "$work/bin"
cp -a "$source_dir/scripts" "$work/repo/scripts"
script="$work/repo/scripts/$name"

if [ ! -x "$script" ]; then
  if ! sed -n '1,3p' "$script" | grep -q 'A library, not a program'; then
    fail "$name is not executable and its header does not say it is a library"
  fi
  exit $((failures > 0))
fi

# What a script may run before it has read its arguments: nothing else is on PATH, and any
# other command it names is written to ran.log instead of run.
for tool in dirname basename awk nproc; do
  ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
export RAN_LOG="$work/ran.log"
command_not_found_handle() {
  echo "$1" >>"$RAN_LOG"
  return 127
}
export -f command_not_found_handle

listing() { (cd "$work/repo" && find . -printf '%p %s %T@\n' | LC_ALL=C sort); }

# run_case ARG EXPECTED_STATUS: runs the script with ARG; leaves its status, its standard
# output and error in $status, $work/out, $work/err.
run_case() {
  local arg=$1 runner=("$BASH")
  [[ $name == *.py ]] && runner=("$python")
  rm -f "$RAN_LOG"
  local before
  before=$(listing)
  (cd "$work" && PATH="$work/bin" "${runner[@]}" "$script" "$arg" >"$work/out" 2>"$work/err")
  status=$?
  if [ -s "$RAN_LOG" ]; then
    fail "$name $arg ran: $(tr '\n' ' ' <"$RAN_LOG")"
  fi
  if [ "$(listing)" != "$before" ]; then
    fail "$name $arg changed files in its folder"
  fi
}

for help in --help -h; do
  run_case "$help"
  [ "$status" -eq 0 ] || fail "$name $help: status $status, not 0; stderr: $(cat "$work/err")"
  grep -q "^Usage: scripts/$name" "$work/out" || fail "$name $help: no \"Usage: scripts/$name\" line"
  [ -s "$work/err" ] && fail "$name $help wrote to standard error: $(cat "$work/err")"
done

run_case --bogus
[ "$status" -eq 2 ] || fail "$name --bogus: status $status, not 2"
grep -q -- "--bogus" "$work/err" || fail "$name --bogus: the option's name is not on standard error"
grep -q -- "--help" "$work/err" || fail "$name --bogus: standard error does not point to --help"
[ -s "$work/out" ] && fail "$name --bogus wrote to standard output: $(cat "$work/out")"

[ $failures -eq 0 ] && echo "$name answers --help, -h and --bogus and runs nothing else"
exit $((failures > 0))
