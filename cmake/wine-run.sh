#!/usr/bin/env bash
# Runs a Windows program under the project's Wine prefix (null graphics driver). A
# persistent wineserver with its own descriptors is started first (a no-op when one runs),
# so that callers reading our output through a pipe never wait on Wine's services.
top=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$top/.deps/wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# Wine turns file names into the locale's characters: in the C locale of a bare machine or
# container a name that is not ASCII cannot be opened. C.UTF-8 is always there.
if [ "$(locale charmap 2>/dev/null)" != "UTF-8" ]; then
  export LC_ALL=C.UTF-8
fi
if [ "$WINEPREFIX" = "$top/.deps/wine" ]; then
  "$top/scripts/wine-prefix.sh" || exit 1
fi
if wineserver -p </dev/null >/dev/null 2>&1; then
  # A new server: start Wine's services now, away from the caller's descriptors.
  wine cmd /c exit </dev/null >/dev/null 2>&1
fi
exec wine "$@"
