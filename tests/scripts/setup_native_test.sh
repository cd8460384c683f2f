#!/usr/bin/env bash
# setup_native_test.sh SOURCE_DIR: scripts/setup.sh, run from a copy whose .deps/ holds the
# sources but no Windows library, with apt, dpkg and cmake replaced by recorders. With
# --native it asks for no Windows package and builds nothing; without it, it asks for the
# MinGW-w64 and Wine packages and says it builds libjpeg-turbo for MinGW-w64 before it does.
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

repo="$work/repo"
mkdir -p "$repo/.deps/libnsgif/include" "$repo/.deps/libspng/spng" "$repo/.deps/libwebp/examples" \
  "$repo/.deps/libjpeg-turbo" "$work/bin"
cp -a "$source_dir/scripts" "$source_dir/cmake" "$repo/"
touch "$repo/.deps/libspng/spng/spng.c" "$repo/.deps/libwebp/examples/anim_dump.c" \
  "$repo/.deps/libjpeg-turbo/CMakeLists.txt"

# Every package is installed; each query and every other call is written to calls.log.
export CALLS="$work/calls.log"
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
echo "dpkg-query $(eval echo \${$#})" >>"$CALLS"
printf 'install ok installed'
STUB
for tool in apt-get apt dpkg sudo cmake; do
  printf '#!/bin/sh\necho "%s $*" >>"$CALLS"\nexit 1\n' "$tool" >"$work/bin/$tool"
done
printf '#!/bin/sh\necho 1000\n' >"$work/bin/id"
chmod +x "$work/bin/"*

run_setup() {  # run_setup ARG...: status in $status, output in $work/out
  rm -f "$CALLS"
  touch "$CALLS"
  PATH="$work/bin:/usr/bin:/bin" KUDOVANE_JOBS=1 bash "$repo/scripts/setup.sh" "$@" >"$work/out" 2>&1
  status=$?
}

windows_packages='dpkg-query (g\+\+-mingw-w64-x86-64-posix|wine|wine64|zip|libz-mingw-w64-dev|nasm)$'

run_setup --native
[ "$status" -eq 0 ] || fail "--native: status $status: $(cat "$work/out")"
grep -q '^setup: ready$' "$work/out" || fail "--native: no \"setup: ready\""
grep -q '^dpkg-query g++$' "$CALLS" || fail "--native: the native packages were not looked at"
grep -E "$windows_packages" "$CALLS" && fail "--native asked for Windows packages"
grep -E '^(apt-get|apt|dpkg|sudo|cmake) ' "$CALLS" && fail "--native ran apt, dpkg or cmake"
[ -e "$repo/.deps/mingw" ] && fail "--native made .deps/mingw"

run_setup
[ "$status" -ne 0 ] || fail "without --native the recorded cmake's failure did not stop it"
grep -q 'dpkg-query wine64$' "$CALLS" || fail "without --native the Wine packages were not looked at"
grep -q '^setup: building libjpeg-turbo for MinGW-w64' "$work/out" ||
  fail "without --native it did not say it builds libjpeg-turbo: $(cat "$work/out")"
grep -q '^cmake .*mingw-w64-x86_64.cmake' "$CALLS" || fail "without --native it did not configure libjpeg-turbo for MinGW-w64"

[ $failures -eq 0 ] && echo "setup.sh --native leaves out the Windows packages and libraries; without it they are there"
exit $((failures > 0))
