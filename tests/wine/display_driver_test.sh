#!/usr/bin/env bash
# display_driver_test.sh CONTROLLER: makes a Wine prefix of its own in a temporary folder,
# without the null graphics driver, and runs the controller there: creating its window
# fails with system error 1400, and the message gives the registry command that cures it.
# After that command the same controller serves. Status 77 when the prefix cannot be made
# within a minute.
set -uo pipefail
controller=$1
work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# No display, whatever the machine has: the fault shows only without one.
unset DISPLAY WAYLAND_DISPLAY
stop() {
  wineserver -k </dev/null >/dev/null 2>&1
  rm -rf "$work"
}
trap stop EXIT
# Ended by ctest's timeout: still stop this prefix's server and remove the prefix.
trap 'exit 1' TERM INT

if ! timeout 60 wine wineboot -i </dev/null >/dev/null 2>&1; then
  echo "SKIPPED: no Wine prefix made within 60 s"
  exit 77
fi
# A persistent server with its own descriptors, so that this script's pipes do not wait on
# it; when wineboot's server still runs, that one carries on.
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1

printf 'quit\n' >"$work/quit.script"
script="Z:${work//\//\\}\\quit.script"
# run_controller: its output in $work/out, its status in $status.
run_controller() {
  timeout 120 wine "$controller" play "$script" --seconds 20 </dev/null >"$work/out" 2>&1
  status=$?
}

run_controller
cure="wine reg add 'HKCU\\Software\\Wine\\Drivers' /v Graphics /d null /f, then restart its server: wineserver -k"
if [ $status -ne 1 ] || ! grep -q -F "(system error 1400)" "$work/out" || ! grep -q -F "$cure" "$work/out"; then
  echo "FAILED: without the null driver the controller ended with status $status and said:"
  cat "$work/out"
  exit 1
fi
echo "without the null driver: $(head -n 1 "$work/out")"

wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
# The prefix's desktop keeps the driver it started with: the cure needs a new server.
wineserver -k </dev/null >/dev/null 2>&1
timeout 60 wineserver -w </dev/null >/dev/null 2>&1
wineserver -p </dev/null >/dev/null 2>&1
run_controller
if [ $status -ne 0 ] || ! grep -q "stopped at the script's quit" "$work/out"; then
  echo "FAILED: with the null driver the controller ended with status $status and said:"
  cat "$work/out"
  exit 1
fi
echo "with the null driver it serves: $(head -n 1 "$work/out")"
