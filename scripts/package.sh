#!/usr/bin/env bash
# Usage: scripts/package.sh
#
# Builds the Windows release and writes out/package/ZorbanuKudovane-<version>-win64.zip, laid
# out as it goes into a host's folder: plugins/ZorbanuKudovane.dll (stripped; its debug
# information stays beside the zip as ZorbanuKudovane.dll.debug) and, in
# plugins/ZorbanuKudovane/, the controller Kudovane.exe, a readme, the controller protocol
# and the licence notices of what is linked in, these texts in CRLF; with the controller
# library, example/ holds its shared build, its header and its example controller.
# The plugin must import nothing but the host library and Windows' own DLLs (the MinGW
# runtimes are linked in statically); the script fails otherwise. Then it unpacks the zip
# into a fresh run folder of the stand-in host and runs it under Wine, in the project's own
# prefix .deps/wine: the plugin loads, it launches the zip's controller, and the
# controller's command changes the picture.
#
# Options:
#   -h, --help               print this text and do nothing else
#
# Environment:
#   KUDOVANE_PACKAGE_BUILD   the build folder (default build/windows-release)
#   KUDOVANE_PACKAGE_PRESET  the preset it is configured with (default windows-release);
#                            the test command packs its Wine test build with these two, so
#                            that it checks the package without a second build
#   KUDOVANE_JOBS            build jobs (default: the cores this run may use, at most 8)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source scripts/common.sh
answer_help "$@"
[ $# -eq 0 ] || refuse_argument "$1"

build=${KUDOVANE_PACKAGE_BUILD:-build/windows-release}
preset=${KUDOVANE_PACKAGE_PRESET:-windows-release}
out="$top/out/package"
# DLLs that every Windows has, and the host library the plugin is made for.
allowed='^(OBSApi|KERNEL32|USER32|SHELL32|ADVAPI32|ole32|msvcrt|api-ms-win-.*)\.dll$'
class="QuendrixZorbanu直播Kudovane源插件"

# What is linked into the module or the controller and asks for its notice: a title, its
# licence file, and a folder that is there when it is linked in (empty: always linked).
notices=(
  "libnsgif, the NetSurf GIF decoder (MIT)|.deps/libnsgif/COPYING|"
  "libspng (BSD-2-Clause)|.deps/libspng/LICENSE|.deps/libspng"
  "libjpeg-turbo (IJG, BSD-3-Clause and zlib licences)|.deps/libjpeg-turbo/LICENSE.md|.deps/libjpeg-turbo"
  "libjpeg-turbo: the Independent JPEG Group's terms|.deps/libjpeg-turbo/README.ijg|.deps/libjpeg-turbo"
  "libwebp (BSD-3-Clause)|.deps/libwebp/COPYING|.deps/libwebp"
  "libwebp: its patent grant|.deps/libwebp/PATENTS|.deps/libwebp"
  "zlib, as Debian builds it for MinGW-w64 (zlib licence)|/usr/share/doc/libz-mingw-w64/copyright|.deps/libspng"
  "The MinGW-w64 runtime and winpthreads, as Debian ships them (ZPL-2.1, MIT and others)|/usr/share/doc/mingw-w64-x86-64-dev/copyright|"
)

# The staging folder of the zip and the run folder of its check, removed at exit.
stage=""
run=""

say() { echo "package: $*"; }

# Text as Windows' Notepad shows it: CRLF line ends.
crlf() { sed 's/\r$//; s/$/\r/'; }

check_imports() {  # check_imports FILE [ALSO]: ALSO, a DLL the zip holds beside FILE
  local imports unexpected also=${2:-}
  imports=$(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p')
  unexpected=$(echo "$imports" | grep -i -v -E "$allowed" | grep -i -v -x -F "${also:-/}" || true)
  if [ -n "$unexpected" ]; then
    echo "package: $(basename "$1") imports DLLs a host folder does not have:" $unexpected >&2
    exit 1
  fi
  say "$(basename "$1") imports" $imports
}

# strip_into FILE TARGET DEBUG: TARGET is FILE without its debug information, which goes
# to DEBUG; TARGET names DEBUG, so that a debugger given both finds it.
strip_into() {
  local file=$1 target=$2 debug=$3
  x86_64-w64-mingw32-objcopy --only-keep-debug "$file" "$debug"
  x86_64-w64-mingw32-objcopy --strip-debug --strip-unneeded "$file" "$target"
  (cd "$(dirname "$debug")" && x86_64-w64-mingw32-objcopy --add-gnu-debuglink="$(basename "$debug")" "$target")
}

licence_notices() {
  cat <<EOF
Kudovane $version: licences

The Kudovane plugin and its controller are under the MIT licence:

EOF
  cat LICENSE
  cat <<EOF

ZorbanuKudovane.dll and Kudovane.exe link in the libraries below; their notices follow.
GCC's runtime libraries (libgcc, libstdc++) are linked in too, under the GPL version 3
with the GCC Runtime Library Exception, which asks for no notice.
EOF
  local entry title file folder
  for entry in "${notices[@]}"; do
    IFS='|' read -r title file folder <<<"$entry"
    if [ -n "$folder" ] && [ ! -d "$folder" ]; then
      continue
    fi
    if [ ! -f "$file" ]; then
      echo "package: no licence file $file for $title" >&2
      exit 1
    fi
    printf '\n\n==== %s ====\n\n' "$title"
    cat "$file"
  done
}

readme_text() {
  cat <<EOF
Kudovane $version for Windows x86-64

An image source for the live-video host whose picture a separate controller program
chooses: the source type "QuendrixZorbanu直播Kudovane". The controller writes commands
into the shared memory block "JXKudovane"; see protocol.txt.

Installing
- Unpack this zip into the host's folder, the one holding the host's program and
  OBSApi.dll: plugins\\ZorbanuKudovane.dll is the plugin, plugins\\ZorbanuKudovane\\ holds
  the rest.
- The host library must be an OBSApi.dll built with MinGW-w64 from the Kudovane project's
  declarations of it: the plugin imports the host's functions by their g++ (C++) names,
  which a host library built with another compiler does not export. The plugin needs no
  other DLL.
- The plugin starts plugins\\ZorbanuKudovane\\Kudovane.exe (relative to the host's current
  folder) when no controller runs. The Kudovane.exe in this zip is the project's stand-in
  controller: it serves commands from a script (run it with --help); put your own
  controller in its place.
- The colour key ("useColorKey") needs the host's shader shaders\\ColorKey_RGB.pShader;
  without it a keyed source shows unkeyed and the host log says so once.

Host log lines
- "Successed!": the plugin started the controller.
- "return value:2" and "GetLastError: 3": plugins\\ZorbanuKudovane\\Kudovane.exe is missing.

Files: ZorbanuKudovane.dll (version $version in its file properties), Kudovane.exe,
protocol.txt (the controller protocol), LICENSES.txt (the licences of what is linked in).
EOF
  if [ $with_example -eq 1 ]; then
    cat <<EOF

Writing a controller: the folder example holds the controller library (kudovanecontrol.dll and its C
header kudovane_control.h) and a controller made with it, $example_target.exe
(show_picture.c; show_picture.py does the same in Python): run it beside the host with the
path of a picture, and every Kudovane source shows it.
EOF
  fi
}

# The controller library's C example with the library's shared build and header, when the
# build has them: a controller of one's own starts from there.
with_example=0
example_target=kudovane-show-picture
find_example() {
  cmake --preset "$preset" -B "$build" >"$out/build.log" 2>&1 || {
    tail -n 30 "$out/build.log"
    exit 1
  }
  local targets
  targets=$(cmake --build "$build" --target help 2>/dev/null || true)
  if grep -q -w -- "$example_target" <<<"$targets"; then
    with_example=1
  fi
}

stage_example() {  # stage_example FOLDER
  local folder=$1
  mkdir -p "$folder"
  check_imports "$build/run/$example_target.exe" kudovanecontrol.dll
  check_imports "$build/run/kudovanecontrol.dll"
  x86_64-w64-mingw32-objcopy --strip-debug --strip-unneeded "$build/run/$example_target.exe" \
    "$folder/$example_target.exe"
  x86_64-w64-mingw32-objcopy --strip-debug --strip-unneeded "$build/run/kudovanecontrol.dll" \
    "$folder/kudovanecontrol.dll"
  cp controlkit/kudovane_control.h examples/show_picture.c examples/show_picture.py "$folder/"
}

# The protocol page as plain text: no Markdown emphasis or code marks.
protocol_text() {
  sed -e 's/\*\*//g' -e 's/`//g' docs/controller-protocol.md
}

stage_and_zip() {
  local stage=$1
  local folder="$stage/plugins/ZorbanuKudovane"
  mkdir -p "$folder"
  strip_into "$build/run/plugins/ZorbanuKudovane.dll" "$stage/plugins/ZorbanuKudovane.dll" \
    "$out/ZorbanuKudovane.dll.debug"
  strip_into "$build/run/Kudovane.exe" "$folder/Kudovane.exe" "$out/Kudovane.exe.debug"
  if [ $with_example -eq 1 ]; then
    stage_example "$folder/example"
  fi
  readme_text | crlf >"$folder/README.txt"
  protocol_text | crlf >"$folder/protocol.txt"
  licence_notices | crlf >"$folder/LICENSES.txt"
  rm -f "$out"/ZorbanuKudovane-*win64.zip
  (cd "$stage" && zip -q -X -r "$zip_file" plugins)
}

# A fresh run folder of the stand-in host (program, host library, shaders) with the zip
# unpacked into it: a source showing nothing yet, and the zip's controller, launched by the
# plugin, sends it a blue picture. The host's last frame must show it.
check_under_wine() {
  local run=$1
  say "checking the zip in a fresh run folder under Wine"
  cp "$build/run/kudovane-host.exe" "$build/run/OBSApi.dll" "$run/"
  cp -r "$build/run/shaders" "$run/"
  (cd "$run" && unzip -q "$zip_file")
  python3 - "$run/blue.png" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = b"".join(b"\0" + b"\x00\x00\xff" * 16 for _ in range(16))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY
  local windows_run="Z:${run//\//\\}"
  cat >"$run/scene.json" <<EOF
{ "Kudovane": { "class": "$class", "x": 0, "y": 0, "cx": 64, "cy": 64, "data": { "path": "" } } }
EOF
  printf 'wait 1\nsend 1|%s\\blue.png|0|0\nwait 2\nquit\n' "$windows_run" >"$run/check.script"
  start_wine
  local status=0
  (cd "$run" && KUDOVANE_CONTROLLER_SCRIPT="$windows_run\\check.script" \
    KUDOVANE_CONTROLLER_LOG="$windows_run\\controller.log" KUDOVANE_CONTROLLER_SECONDS=20 \
    timeout 120 wine ./kudovane-host.exe --scene scene.json --realtime --fps 30 --frames 240 --every 30 \
    --out frames --log host.log --quiet </dev/null >"$run/console.log" 2>&1) || status=$?
  # The controller ends at its script's quit, long before the host.
  stop_wine
  local last
  last=$(find "$run/frames" -name 'frame-*.png' | sort | tail -n 1)
  if [ $status -ne 0 ] || ! grep -q 'Successed!' "$run/host.log" || [ -z "$last" ] ||
    ! python3 - "$last" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
width, height, depth, kind = struct.unpack(">IIBB", data[16:26])
idat, at = b"", 8
while at < len(data):
    length, name = struct.unpack(">I4s", data[at:at + 8])
    if name == b"IDAT":
        idat += data[at + 8:at + 8 + length]
    at += 12 + length
channels = {2: 3, 6: 4}[kind]
raw = zlib.decompress(idat)
stride = width * channels
# Each row with its PNG filter undone, then the pixel at 32,32: inside the 64 by 64 item.
rows, previous = [], bytearray(stride)
for y in range(height):
    line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    f = raw[y * (stride + 1)]
    for i in range(stride):
        a = line[i - channels] if i >= channels else 0
        b = previous[i]
        c = previous[i - channels] if i >= channels else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line)
    previous = line
pixel = rows[32][32 * channels:32 * channels + 3]
sys.exit(0 if tuple(pixel) == (0, 0, 255) else 1)
PY
  then
    echo "package: the unpacked zip did not show the controller's picture under Wine (see $run)" >&2
    tail -n 5 "$run/host.log" "$run/console.log" "$run/controller.log" 2>/dev/null | sed 's/^/  /' >&2
    trap 'rm -rf "$stage"' EXIT
    exit 1
  fi
  say "under Wine: the plugin loaded, launched the zip's Kudovane.exe, and its command showed the picture"
}

main() {
  scripts/setup.sh
  mkdir -p "$out"
  find_example
  local targets=(ZorbanuKudovane kudovane-controller kudovane-host OBSApi)
  [ $with_example -eq 0 ] || targets+=("$example_target" kudovane_control)
  build_targets package "$build" "$preset" "$out/build.log" "${targets[@]}"
  check_imports "$build/run/plugins/ZorbanuKudovane.dll"
  check_imports "$build/run/Kudovane.exe"
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  [ -n "$version" ] || { echo "package: no project version in $build/CMakeCache.txt" >&2; exit 1; }
  zip_file="$out/ZorbanuKudovane-$version-win64.zip"
  stage=$(mktemp -d)
  run=$(mktemp -d)
  trap 'rm -rf "$stage" "$run"; stop_wine' EXIT
  stage_and_zip "$stage"
  check_under_wine "$run"
  say "$zip_file"
  unzip -l "$zip_file" | sed 's/^/  /'
  local stripped built
  stripped=$(stat -c %s "$stage/plugins/ZorbanuKudovane.dll")
  built=$(stat -c %s "$build/run/plugins/ZorbanuKudovane.dll")
  say "ZorbanuKudovane.dll: $stripped bytes stripped, $built as built;" \
    "its debug information in $out/ZorbanuKudovane.dll.debug"
}

main
