#!/usr/bin/env bash
# Builds the Windows release and writes out/package/ZorbanuKudovane-win64.zip, laid out as
# it goes into a host's folder: plugins/ZorbanuKudovane.dll and the controller protocol.
# The plugin must import nothing but the host library and Windows' own DLLs (the MinGW
# runtimes are linked in statically); the script fails otherwise.
# KUDOVANE_PACKAGE_BUILD names another build folder (default build/windows-release).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

build=${KUDOVANE_PACKAGE_BUILD:-build/windows-release}
out="$top/out/package"
zip_file="$out/ZorbanuKudovane-win64.zip"
# DLLs that every Windows has, and the host library the plugin is made for.
allowed='^(OBSApi|KERNEL32|USER32|SHELL32|ADVAPI32|ole32|msvcrt|api-ms-win-.*)\.dll$'

scripts/setup.sh
mkdir -p "$out"
cmake --preset windows-release -B "$build" >"$out/build.log" 2>&1 || {
  tail -n 30 "$out/build.log"
  exit 1
}
cmake --build "$build" -j8 --target ZorbanuKudovane >>"$out/build.log" 2>&1 || {
  grep -E -A3 'error|Error' "$out/build.log" | head -n 40
  exit 1
}
dll="$build/run/plugins/ZorbanuKudovane.dll"

imports=$(x86_64-w64-mingw32-objdump -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: //p')
unexpected=$(echo "$imports" | grep -i -v -E "$allowed" || true)
if [ -n "$unexpected" ]; then
  echo "package: ZorbanuKudovane.dll imports DLLs a host folder does not have:" $unexpected >&2
  exit 1
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/plugins"
cp "$dll" "$stage/plugins/"
# The README's controller protocol section, for people who write controllers.
awk '/^## /{on = ($0 == "## The controller protocol")} on' README.md >"$stage/plugins/ZorbanuKudovane-protocol.txt"
rm -f "$zip_file"
(cd "$stage" && zip -q -X -r "$zip_file" plugins)

echo "package: $zip_file"
unzip -l "$zip_file" | sed 's/^/  /'
echo "package: ZorbanuKudovane.dll imports" $imports
