#!/usr/bin/env bash
# Usage: scripts/package.sh
#
# Builds the Windows release and writes out/package/ZorbanuKudovane-<version>-win64.zip, laid
# out as it goes into a host's folder: Kudovane-README.txt at its root,
# plugins/ZorbanuKudovane.dll (stripped; its debug information stays beside the zip as
# ZorbanuKudovane.dll.debug) and, in plugins/ZorbanuKudovane/, the controller Kudovane.exe,
# the readme again, the controller protocol and the licence notices of what is linked in,
# these texts in CRLF and plain text; with the controller library, example/ holds its DLL,
# its import libraries (MinGW-w64's, and a .def with a .lib for Microsoft's linker), its
# static build, its header, its example controller and python/, the Python module with the
# DLL. Every program and DLL carries a version resource.
# The plugin must import nothing but the host library and Windows' own DLLs (the MinGW
# runtimes are linked in statically); the script fails otherwise. Then it unpacks the zip
# into a fresh run folder of the stand-in host and runs it under Wine, in the project's own
# prefix .deps/wine: the plugin loads, it launches the zip's controller, and the
# controller's command changes the picture; then the zip's example controller and the
# example built against each of the zip's libraries, with the readme's commands, change it
# again. Natively the zip's Python folder installs with pip into a fresh virtual
# environment without the network, the DLL beside the module.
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
# The stand-in host of the check while it runs.
host_pid=""
stop_host() {
  if [ -n "$host_pid" ]; then
    kill "$host_pid" 2>/dev/null || true
    wait "$host_pid" 2>/dev/null || true
    host_pid=""
  fi
}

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

An image source for the live-video host whose picture a separate controller
program chooses: the source type "QuendrixZorbanu直播Kudovane". The controller
writes commands into the shared memory block "JXKudovane"; see
plugins\\ZorbanuKudovane\\protocol.txt.

Installing
- Unpack this zip into the host's folder, the one holding the host's program
  and OBSApi.dll: plugins\\ZorbanuKudovane.dll is the plugin,
  plugins\\ZorbanuKudovane\\ holds the rest (and this text again, as
  README.txt).
- The host library must be an OBSApi.dll built with MinGW-w64 from the
  Kudovane project's declarations of it: the plugin imports the host's
  functions by their g++ (C++) names, which a host library built with another
  compiler does not export. The plugin needs no other DLL.
- The plugin starts plugins\\ZorbanuKudovane\\Kudovane.exe (relative to the
  host's current folder) when no controller runs. The Kudovane.exe in this zip
  is the project's stand-in controller: it serves commands from a script (run
  it with --help); put your own controller in its place.
- The colour key ("useColorKey") needs the host's shader
  shaders\\ColorKey_RGB.pShader; without it a keyed source shows unkeyed and
  the host log says so once.

Host log lines
- "Successed!": the plugin started the controller.
- "return value:2" and "GetLastError: 2":
  plugins\\ZorbanuKudovane\\Kudovane.exe is missing.
- "return value:2" and "GetLastError: 3": the folder plugins\\ZorbanuKudovane
  is missing from the host's current folder.

Files: Kudovane-README.txt (this text); in plugins\\: ZorbanuKudovane.dll
(version $version in its file properties, as every program and DLL here); in
plugins\\ZorbanuKudovane\\: Kudovane.exe, README.txt (this text), protocol.txt
(the controller protocol), LICENSES.txt (the licences of what is linked in).
EOF
  if [ $with_example -eq 1 ]; then
    cat <<EOF

Writing a controller
plugins\\ZorbanuKudovane\\example\\ holds the controller library, whose calls its
C header kudovane_control.h documents, and a controller made with it.
- $example_target.exe (show_picture.c): run it beside the host with
  the path of a picture, and every Kudovane source shows it; it waits until a
  source shows the picture and prints where, or says in one sentence that no
  source took the command or that every one failed (exit 4 or 3). --help tells
  its options.
- kudovanecontrol.dll, the library; put it beside your program. To link with it:
    MinGW-w64:  gcc show_picture.c -o show.exe libkudovanecontrol.dll.a
    or          gcc show_picture.c -o show.exe kudovanecontrol.lib
    Microsoft:  cl show_picture.c kudovanecontrol.lib
  kudovanecontrol.lib is an import library made for Microsoft's linker from
  kudovanecontrol.def, the list of the DLL's calls; MinGW-w64's links with it
  too.
- libkudovanecontrol.a, the library linked into the program (MinGW-w64 only),
  which then needs no DLL; one command:
    gcc -DKUDOVANE_CONTROL_STATIC show_picture.c -o show.exe -static
        libkudovanecontrol.a -lstdc++ -lpthread -lole32 -lshell32 -luser32
  -static links the MinGW-w64 runtimes in: without it the program needs their
  DLLs (libstdc++-6.dll among them) and does not start where they are missing.
- python\\, the Python module kudovane_control with the DLL beside it. Install
  it with pip, which needs no network for it:
    python -m pip install python
  or run show_picture.py from this folder as it is: it finds python\\ beside
  it. The module loads the DLL beside itself; the environment variable
  KUDOVANE_CONTROL_LIBRARY, when set, names another DLL to load instead.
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
  mkdir -p "$folder/python/kudovane_control"
  check_imports "$build/run/$example_target.exe" kudovanecontrol.dll
  check_imports "$build/run/kudovanecontrol.dll"
  x86_64-w64-mingw32-objcopy --strip-debug --strip-unneeded "$build/run/$example_target.exe" \
    "$folder/$example_target.exe"
  x86_64-w64-mingw32-objcopy --strip-debug --strip-unneeded "$build/run/kudovanecontrol.dll" \
    "$folder/kudovanecontrol.dll"
  cp "$build/lib/libkudovanecontrol.dll.a" "$build/lib/kudovanecontrol.def" "$build/lib/kudovanecontrol.lib" \
    "$folder/"
  x86_64-w64-mingw32-objcopy --strip-debug "$build/lib/libkudovanecontrol.a" "$folder/libkudovanecontrol.a"
  cp controlkit/kudovane_control.h examples/show_picture.c examples/show_picture.py "$folder/"
  cp "$build/python/pyproject.toml" "$build/python/kudovane_build.py" "$folder/python/"
  cp "$build/python/kudovane_control/__init__.py" "$folder/python/kudovane_control/"
  cp "$folder/kudovanecontrol.dll" "$folder/python/kudovane_control/"
}

# The protocol page as plain text for a text editor: no Markdown marks, headings
# underlined, paragraphs and list items wrapped at 78 characters, a table's rows as items.
protocol_text() {
  python3 - docs/controller-protocol.md <<'PY'
import re, sys, textwrap

def plain(text):
    return text.replace("**", "").replace("`", "")

def wrap(text, first="", rest=""):
    return textwrap.fill(" ".join(text.split()), 78, initial_indent=first, subsequent_indent=rest,
                         break_long_words=False, break_on_hyphens=False)

blocks = []
for block in re.split(r"\n[ \t]*\n", open(sys.argv[1], encoding="utf-8").read().strip()):
    lines = block.split("\n")
    if lines[0].startswith("#"):
        title = plain(lines[0].lstrip("#").strip())
        blocks.append(title + "\n" + ("=" if lines[0].startswith("# ") else "-") * len(title))
    elif lines[0].startswith("|"):
        rows = [[plain(cell.strip()) for cell in line.strip().strip("|").split("|")] for line in lines
                if not re.fullmatch(r"\|[-|: ]+\|", line.strip())]
        header = rows[0]
        items = []
        for row in rows[1:]:
            rest = "; ".join("%s: %s" % (header[i], row[i]) for i in range(1, min(len(row), len(header))))
            items.append(wrap("%s %s: %s" % (header[0], row[0], rest), "- ", "  "))
        blocks.append("\n".join(items))
    elif lines[0].startswith("    "):
        blocks.append(plain(block))
    elif re.match(r"[-*] ", lines[0]):
        items, item = [], []
        for line in lines:
            if re.match(r"[-*] ", line) and item:
                items.append(item)
                item = []
            item.append(line[2:] if not item else line)
        items.append(item)
        blocks.append("\n".join(wrap(plain(" ".join(i)), "- ", "  ") for i in items))
    else:
        blocks.append(wrap(plain(block)))
print("\n\n".join(blocks))
PY
}

# Fails unless every line of the text file FILE is at most 80 characters long.
check_line_lengths() {
  python3 - "$1" <<'PY'
import sys
long = [n + 1 for n, line in enumerate(open(sys.argv[1], encoding="utf-8").read().splitlines()) if len(line) > 80]
if long:
    sys.exit("package: %s has lines longer than 80 characters: %s" % (sys.argv[1], long[:10]))
PY
}

# Fails unless the program or DLL FILE has a version resource of this version.
check_version_resource() {
  python3 - "$1" "$version" <<'PY' || { echo "package: $(basename "$1") has no version resource of $version" >&2; exit 1; }
import sys
data = open(sys.argv[1], "rb").read()
key = "FileVersion\0".encode("utf-16-le")
at = data.find(key)
# The value follows its key, aligned to four bytes.
value = data[at + len(key):at + len(key) + 64] if at >= 0 else b""
sys.exit(0 if value.lstrip(b"\0").startswith(sys.argv[2].encode("utf-16-le")) else 1)
PY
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
  cp "$folder/README.txt" "$stage/Kudovane-README.txt"
  protocol_text | crlf >"$folder/protocol.txt"
  licence_notices | crlf >"$folder/LICENSES.txt"
  check_line_lengths "$folder/README.txt"
  check_line_lengths "$folder/protocol.txt"
  local binary
  while IFS= read -r binary; do
    check_version_resource "$binary"
  done < <(find "$stage" -name '*.exe' -o -name '*.dll')
  rm -f "$out"/ZorbanuKudovane-*win64.zip
  (cd "$stage" && zip -q -X -r "$zip_file" Kudovane-README.txt plugins)
}

# A picture file PATH of 16 by 16 pixels of the colour R G B.
write_png() {  # write_png PATH R G B
  python3 - "$@" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = b"".join(b"\0" + bytes(int(c) for c in sys.argv[2:5]) * 16 for _ in range(16))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY
}

# Succeeds when the newest whole frame in FOLDER shows R G B at 32,32, inside the 64 by 64
# item; a frame still being written is not looked at.
frame_shows() {  # frame_shows FOLDER R G B
  local frames
  frames=$(find "$1" -name 'frame-*.png' 2>/dev/null | sort | tail -n 2)
  [ -n "$frames" ] || return 1
  python3 - "$2" "$3" "$4" $frames <<'PY'
import struct, sys, zlib
def pixel(path):
    data = open(path, "rb").read()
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
    # Each row with its PNG filter undone, up to the row of the pixel.
    previous = bytearray(stride)
    for y in range(33):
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
        previous = line
    return tuple(previous[32 * channels:32 * channels + 3])
want = tuple(int(c) for c in sys.argv[1:4])
# The newest frame that reads whole: the host may be writing the last one.
for path in reversed(sys.argv[4:]):
    try:
        sys.exit(0 if pixel(path) == want else 1)
    except Exception:
        continue
sys.exit(1)
PY
}

# Polls the command until it succeeds, for a minute at most.
wait_until() {  # wait_until COMMAND...
  local deadline=$((SECONDS + 60))
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}

log_has() { grep -q -F -- "$2" "$1" 2>/dev/null; }  # log_has FILE TEXT

# The C example built against the unpacked zip's example folder with the readme's commands
# (MinGW-w64's compiler for gcc): with the DLL's import library, with the .lib made for
# Microsoft's linker, and with the static library, into OUT_FOLDER with the DLL.
build_examples_from_zip() {  # build_examples_from_zip EXAMPLE_FOLDER OUT_FOLDER
  local example=$1 built=$2 gcc=x86_64-w64-mingw32-gcc-posix
  mkdir -p "$built"
  (cd "$example" &&
    $gcc show_picture.c -o "$built/show-dll-a.exe" libkudovanecontrol.dll.a &&
    $gcc show_picture.c -o "$built/show-lib.exe" kudovanecontrol.lib &&
    $gcc -DKUDOVANE_CONTROL_STATIC show_picture.c -o "$built/show-static.exe" -static libkudovanecontrol.a \
      -lstdc++ -lpthread -lole32 -lshell32 -luser32) >"$out/examples.log" 2>&1 || {
    echo "package: the example does not build against the zip's libraries as its readme says:" >&2
    cat "$out/examples.log" >&2
    exit 1
  }
  cp "$example/kudovanecontrol.dll" "$built/"
}

# The zip's Python folder installs with pip into a fresh virtual environment, without the
# network, and puts the DLL beside the module.
check_python_folder() {  # check_python_folder FOLDER VENV
  local folder=$1 venv=$2
  python3 -m venv "$venv" >"$out/python.log" 2>&1 &&
    PIP_DISABLE_PIP_VERSION_CHECK=1 "$venv/bin/python" -m pip install --no-index "$folder" >>"$out/python.log" 2>&1 &&
    "$venv/bin/python" -c 'import os, kudovane_control as k
assert os.path.isfile(os.path.join(os.path.dirname(k.__file__), "kudovanecontrol.dll"))' >>"$out/python.log" 2>&1 || {
    echo "package: the zip's python folder does not install with pip as its readme says:" >&2
    cat "$out/python.log" >&2
    exit 1
  }
  say "natively: the zip's python folder installed with pip, offline, the DLL beside the module"
}

# A fresh run folder of the stand-in host (program, host library, shaders) with the zip
# unpacked into it: a source showing nothing yet, and the zip's controller, launched by the
# plugin, sends it a blue picture. Then the zip's example controller and the example built
# against each of the zip's libraries show a green picture each: the host takes every one,
# and its last frames show green.
check_under_wine() {
  local run=$1
  say "checking the zip in a fresh run folder under Wine"
  cp "$build/run/kudovane-host.exe" "$build/run/OBSApi.dll" "$run/"
  cp -r "$build/run/shaders" "$run/"
  (cd "$run" && unzip -q "$zip_file")
  [ -f "$run/Kudovane-README.txt" ] || { echo "package: no Kudovane-README.txt at the zip's root" >&2; exit 1; }
  local programs=()
  if [ $with_example -eq 1 ]; then
    local example="$run/plugins/ZorbanuKudovane/example"
    check_python_folder "$example/python" "$run/venv"
    build_examples_from_zip "$example" "$run/built"
    programs=("$example/$example_target.exe" "$run/built/show-dll-a.exe" "$run/built/show-lib.exe"
      "$run/built/show-static.exe")
  fi
  write_png "$run/blue.png" 0 0 255
  local windows_run="Z:${run//\//\\}"
  cat >"$run/scene.json" <<EOF
{ "Kudovane": { "class": "$class", "x": 0, "y": 0, "cx": 64, "cy": 64, "data": { "path": "" } } }
EOF
  printf 'wait 1\nsend 1|%s\\blue.png|0|0\nwait 2\nquit\n' "$windows_run" >"$run/check.script"
  start_wine
  # The host runs until the checks end (two minutes at most); the controller ends at its
  # script's quit.
  (cd "$run" && KUDOVANE_CONTROLLER_SCRIPT="$windows_run\\check.script" \
    KUDOVANE_CONTROLLER_LOG="$windows_run\\controller.log" KUDOVANE_CONTROLLER_SECONDS=20 \
    exec timeout 120 wine ./kudovane-host.exe --scene scene.json --realtime --fps 30 --frames 3600 --every 15 \
    --out frames --log host.log --quiet </dev/null >"$run/console.log" 2>&1) &
  host_pid=$!
  local failed=""
  if ! wait_until log_has "$run/host.log" 'Successed!' || ! wait_until frame_shows "$run/frames" 0 0 255; then
    failed="the plugin did not launch the zip's controller, or its picture did not show"
  fi
  local program number=0 picture
  for program in "${programs[@]}"; do
    [ -z "$failed" ] || break
    number=$((number + 1))
    picture="green-$number.png"
    write_png "$run/$picture" 0 255 0
    if ! (cd "$(dirname "$program")" && timeout 60 wine "./$(basename "$program")" "$windows_run\\$picture" 0 \
      </dev/null >>"$run/examples.out" 2>&1); then
      failed="$(basename "$program") failed"
    elif ! wait_until log_has "$run/host.log" "$windows_run\\$picture"; then
      failed="the host did not take the picture of $(basename "$program")"
    else
      say "under Wine: $(basename "$program") changed the host's picture"
    fi
  done
  if [ -z "$failed" ] && [ $number -gt 0 ] && ! wait_until frame_shows "$run/frames" 0 255 0; then
    failed="the examples' green picture did not show"
  fi
  kill "$host_pid" 2>/dev/null || true
  wait "$host_pid" 2>/dev/null || true
  host_pid=""
  stop_wine
  if [ -n "$failed" ]; then
    echo "package: the unpacked zip under Wine: $failed (see $run)" >&2
    tail -n 5 "$run/host.log" "$run/console.log" "$run/controller.log" "$run/examples.out" 2>/dev/null |
      sed 's/^/  /' >&2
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
  [ $with_example -eq 0 ] || targets+=("$example_target" kudovane_control kudovane_control_static kudovane_python)
  build_targets package "$build" "$preset" "$out/build.log" "${targets[@]}"
  check_imports "$build/run/plugins/ZorbanuKudovane.dll"
  check_imports "$build/run/Kudovane.exe"
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  [ -n "$version" ] || { echo "package: no project version in $build/CMakeCache.txt" >&2; exit 1; }
  zip_file="$out/ZorbanuKudovane-$version-win64.zip"
  stage=$(mktemp -d)
  run=$(mktemp -d)
  trap 'stop_host; rm -rf "$stage" "$run"; stop_wine' EXIT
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
