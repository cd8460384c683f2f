#!/usr/bin/env bash
# Usage: scripts/wine-prefix.sh
#
# Makes the project's own Wine prefix in .deps/wine, once, for the steps that run Windows
# programs (the Windows tests, the Windows demo, the package's check): the null graphics
# driver, so that windows work without a display. Does nothing when the prefix is ready.
#
# Options:
#   -h, --help      print this text and do nothing else
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/common.sh"
answer_help "$@"
[ $# -eq 0 ] || refuse_argument "$1"
prefix="$top/.deps/wine"
[ -f "$prefix/.kudovane-ready" ] && exit 0

command -v wine >/dev/null || { echo "wine-prefix: no wine; run scripts/setup.sh first" >&2; exit 1; }
mkdir -p "$top/.deps"
# Test programs started side by side may all ask at once: one makes it, the others wait.
exec 9>"$top/.deps/wine-prefix.lock"
flock 9
[ -f "$prefix/.kudovane-ready" ] && exit 0
echo "wine-prefix: making the Wine prefix in .deps/wine (once; about 10 s and 700 MB)" >&2
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine wineboot -i </dev/null >/dev/null 2>&1 || true
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
# This prefix's server, started by wineboot, ends once the settings are written.
wineserver -w
touch "$prefix/.kudovane-ready"
echo "wine-prefix: ready" >&2
