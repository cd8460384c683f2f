#!/usr/bin/env bash
# Runs a Windows program as wine-run.sh does with the address space of the Wine process, and
# so of every process it starts, capped at the first argument's KiB: Wine enforces no job
# object's memory limit, so a test of a host under a memory cap runs within this one.
usage="usage: wine-run-capped.sh KIB PROGRAM [ARGUMENT...]"
if [ "$1" = "--help" ]; then
  echo "$usage"
  exit 0
fi
if [ $# -lt 2 ]; then
  echo "$usage" >&2
  exit 2
fi
case "$1" in
  *[!0-9]*) echo "wine-run-capped.sh: the cap must be a number of KiB, not '$1'" >&2; exit 2 ;;
esac
cap=$1
shift
here=$(dirname "$0")
# The prefix and the persistent server first, outside the cap: the server outlives this run.
"$here/wine-run.sh" cmd /c exit </dev/null >/dev/null 2>&1
ulimit -v "$cap" || exit 1
exec "$here/wine-run.sh" "$@"
