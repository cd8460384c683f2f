#!/usr/bin/env bash
# Runs a Windows program under the project's Wine prefix (null graphics driver), with a
# wineserver of its own descriptors so that callers reading our output never hang.
top=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$top/.deps/wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if ! wineserver -k0 2>/dev/null && ! pgrep -u "$(id -u)" -x wineserver >/dev/null; then
  (wineserver -p </dev/null >/dev/null 2>&1 &)
  sleep 0.2
fi
exec wine "$@"
