#!/usr/bin/env bash
# Usage: scripts/setup.sh [--native]
#
# Installs with apt the Debian packages the project needs and prepares .deps/: libnsgif's
# sources, the still decoders (libspng's sources; libjpeg-turbo built for MinGW-w64) and
# libwebp (its sources, built for MinGW-w64). Installing needs root; without it the script
# prints the apt command to run. The Wine prefix is made by scripts/wine-prefix.sh, only
# for the steps that run Windows programs. When everything is present it only checks and
# returns; it says what it does before each long step.
#
# Options:
#   --native        only what the native builds need: no MinGW-w64, Wine or zip packages,
#                   and no Windows libraries built
#   -h, --help      print this text and do nothing else
#
# Environment:
#   KUDOVANE_JOBS   jobs for building the Windows libraries (default: the cores this run
#                   may use, at most 8)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/common.sh"
answer_help "$@"
native=0
for arg in "$@"; do
  case $arg in
    --native) native=1 ;;
    *) refuse_argument "$arg" ;;
  esac
done
deps="$top/.deps"
mkdir -p "$deps"

packages=(
  g++ cmake make pkg-config git python3 python3-venv ca-certificates xz-utils dpkg-dev
  libgtest-dev googletest libgmock-dev libbenchmark-dev
  clang clang-format libclang-rt-14-dev valgrind
  libstb-dev nlohmann-json3-dev
  zlib1g-dev libjpeg62-turbo-dev
  libwebp-dev webp
  apngasm apngdis
)
# What only the Windows build, its tests and its package use.
windows_packages=(g++-mingw-w64-x86-64-posix wine wine64 zip unzip libz-mingw-w64-dev nasm)
[ $native -eq 1 ] || packages+=("${windows_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

need_src=0
ls -d "$deps"/libnsgif/include >/dev/null 2>&1 || need_src=1
# The sources every build needs, and the Windows libraries built from them (not with --native).
need_still=0
[ -f "$deps/libspng/spng/spng.c" ] || need_still=1
need_jpeg_build=0
if [ $native -eq 0 ] && [ ! -f "$deps/mingw/lib/libjpeg.a" ]; then
  need_jpeg_build=1
  [ -f "$deps/libjpeg-turbo/CMakeLists.txt" ] || need_still=1
fi
need_webp=0
[ -f "$deps/libwebp/examples/anim_dump.c" ] || need_webp=1
need_webp_build=0
[ $native -eq 1 ] || [ -f "$deps/mingw/lib/libwebpdemux.a" ] || need_webp_build=1

as_root() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: packages missing; as root run: apt-get update && apt-get install -y ${missing[*]}" >&2
    echo "setup: then run scripts/setup.sh again" >&2
    exit 1
  fi
}

# A deb-src entry for every Debian deb entry the machine already has, so no host is written here.
add_deb_src() {
  local out=/etc/apt/sources.list.d/kudovane-src
  if grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources \
     || grep -qs '^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list; then
    return
  fi
  local f stanzas="" lines=""
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    stanzas+=$(awk 'BEGIN{RS="";ORS="\n\n"} /(^|\n)Types:[^\n]*deb/ && /debian/ {sub(/Types:[^\n]*/,"Types: deb-src"); print}' "$f")$'\n\n'
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    lines+=$(sed -n 's/^deb \(.*debian.*\)$/deb-src \1/p' "$f")$'\n'
  done
  [ -z "${stanzas//[[:space:]]/}" ] || printf '%s' "$stanzas" >"$out.sources"
  [ -z "${lines//[[:space:]]/}" ] || printf '%s' "$lines" >"$out.list"
}

updated=0
apt_update() { [ $updated -eq 1 ] || { apt-get update -qq; updated=1; }; }

if [ ${#missing[@]} -gt 0 ]; then
  as_root
  echo "setup: installing ${#missing[@]} Debian packages with apt: ${missing[*]}"
  apt_update
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# libnsgif 0.2.1 as carried by Debian's netsurf source package, downloaded into .deps/download:
# as root with a deb-src entry setup adds; otherwise with the machine's own source entries.
fetch_netsurf() {
  local download="$deps/download"
  mkdir -p "$download"
  ls "$download"/netsurf_*.orig.tar.* >/dev/null 2>&1 && return 0
  if [ "$(id -u)" -eq 0 ]; then
    add_deb_src
    updated=0
    apt_update
  fi
  (cd "$download" && apt-get source --download-only -qq netsurf >/dev/null 2>&1) && return 0
  cat >&2 <<ADVICE
setup: apt could not download the netsurf source package (for libnsgif) as $(id -un); it
needs source (deb-src) entries. Either run this script once as root, which adds them:
  sudo scripts/setup.sh
or, after adding a deb-src entry yourself and running apt-get update as root:
  (cd $download && apt-get source --download-only netsurf) && scripts/setup.sh
ADVICE
  exit 1
}

if [ $need_src -eq 1 ]; then
  echo "setup: fetching libnsgif from Debian's netsurf source package into .deps/libnsgif"
  fetch_netsurf
  tmp=$(mktemp -d)
  tar -xf "$deps"/download/netsurf_*.orig.tar.* -C "$tmp" --wildcards 'netsurf-all-*/libnsgif'
  rm -rf "$deps/libnsgif"
  mv "$tmp"/netsurf-all-*/libnsgif "$deps/libnsgif"
  rm -rf "$tmp" "$deps/download"
fi

# Still-picture decoders from Debian's source packages, Debian's patches applied: libspng's
# one C file is compiled into the build (so the sanitizers and the fuzzer see inside it), and
# libjpeg-turbo is built for MinGW-w64 as a static library with its SIMD into .deps/mingw/
# (natively the build links Debian's libjpeg62-turbo-dev).
if [ $need_still -eq 1 ]; then
  echo "setup: fetching Debian's libspng and libjpeg-turbo source packages into .deps/"
  if [ "$(id -u)" -eq 0 ]; then
    add_deb_src
    updated=0
    apt_update
  fi
  tmp=$(mktemp -d)
  if ! (cd "$tmp" && apt-get source -qq libspng libjpeg-turbo >/dev/null 2>&1); then
    rm -rf "$tmp"
    cat >&2 <<ADVICE
setup: apt could not fetch the libspng and libjpeg-turbo source packages as $(id -un); it
needs source (deb-src) entries. Either run this script once as root, which adds them:
  sudo scripts/setup.sh
or add a deb-src entry yourself, run apt-get update as root, and run scripts/setup.sh again.
ADVICE
    exit 1
  fi
  rm -rf "$deps/libspng" "$deps/libjpeg-turbo" "$deps/mingw/lib/libjpeg.a"
  mv "$tmp"/libspng-*/ "$deps/libspng"
  mv "$tmp"/libjpeg-turbo-*/ "$deps/libjpeg-turbo"
  rm -rf "$tmp"
  [ $native -eq 1 ] || need_jpeg_build=1
fi

if [ $need_jpeg_build -eq 1 ]; then
  echo "setup: building libjpeg-turbo for MinGW-w64 into .deps/mingw (once; log in .deps/libjpeg-turbo-build.log)"
  jpeg_build="$deps/libjpeg-turbo/build-mingw"
  cmake -S "$deps/libjpeg-turbo" -B "$jpeg_build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps/mingw" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON -DCMAKE_ASM_NASM_COMPILER=nasm -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
    >"$deps/libjpeg-turbo-build.log" 2>&1
  cmake --build "$jpeg_build" -j "$jobs" --target jpeg-static >>"$deps/libjpeg-turbo-build.log" 2>&1
  mkdir -p "$deps/mingw/lib" "$deps/mingw/include"
  cp "$jpeg_build"/libjpeg.a "$deps/mingw/lib/libjpeg.a"
  cp "$jpeg_build"/jconfig.h "$deps/libjpeg-turbo"/jpeglib.h "$deps/libjpeg-turbo"/jmorecfg.h \
    "$deps/libjpeg-turbo"/jerror.h "$deps/mingw/include/"
fi

# libwebp from Debian's source package, Debian's patches applied (they carry the security
# fixes): built for MinGW-w64 as static libraries into .deps/mingw/, without threads (the
# decoder runs on the decode worker's own thread). Natively the build links Debian's
# libwebp-dev, and the tests build the source tree's anim_dump, which Debian's webp lacks.
if [ $need_webp -eq 1 ]; then
  echo "setup: fetching Debian's libwebp source package into .deps/libwebp"
  if [ "$(id -u)" -eq 0 ]; then
    add_deb_src
    updated=0
    apt_update
  fi
  tmp=$(mktemp -d)
  if ! (cd "$tmp" && apt-get source -qq libwebp >/dev/null 2>&1); then
    rm -rf "$tmp"
    cat >&2 <<ADVICE
setup: apt could not fetch the libwebp source package as $(id -un); it needs source
(deb-src) entries. Either run this script once as root, which adds them:
  sudo scripts/setup.sh
or add a deb-src entry yourself, run apt-get update as root, and run scripts/setup.sh again.
ADVICE
    exit 1
  fi
  rm -rf "$deps/libwebp"
  mv "$tmp"/libwebp-*/ "$deps/libwebp"
  rm -rf "$tmp"
  [ $native -eq 1 ] || need_webp_build=1
fi

if [ $need_webp_build -eq 1 ]; then
  echo "setup: building libwebp for MinGW-w64 into .deps/mingw (once; log in .deps/libwebp-build.log)"
  webp_build="$deps/libwebp/build-mingw"
  webp_options=(-DBUILD_SHARED_LIBS=OFF -DWEBP_USE_THREAD=OFF -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF
    -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF
    -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF -DWEBP_BUILD_LIBWEBPMUX=ON)
  cmake -S "$deps/libwebp" -B "$webp_build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps/mingw" "${webp_options[@]}" \
    >"$deps/libwebp-build.log" 2>&1
  cmake --build "$webp_build" -j "$jobs" >>"$deps/libwebp-build.log" 2>&1
  cmake --install "$webp_build" >>"$deps/libwebp-build.log" 2>&1
fi

echo "setup: ready"
