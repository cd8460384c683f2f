# A library, not a program: every script in scripts/ sources it (with $top set) for the
# answer to --help and to an unknown argument; the demo and the package also for the build
# jobs, a build that says how far it is, and the project's own Wine server.

# usage: the running script's header, the comment under its first line, without the "# ".
usage() {
  awk 'NR == 1 { next } /^#/ { sub(/^# ?/, ""); print; next } { exit }' "$0"
}

# answer_help ARG...: prints the usage and exits 0 when any ARG is --help or -h, before the
# script does anything else.
answer_help() {
  local arg
  for arg in "$@"; do
    case $arg in
      -h | --help)
        usage
        exit 0
        ;;
    esac
  done
}

# refuse_argument ARG: an argument the script does not take; its name and the usage hint go
# to standard error, and the script ends with status 2.
refuse_argument() {
  local script
  script=$(basename "$0")
  case $1 in
    -*) echo "$script: unknown option '$1'" >&2 ;;
    *) echo "$script: unexpected argument '$1'" >&2 ;;
  esac
  echo "Try 'scripts/$script --help'." >&2
  exit 2
}

# As many build jobs as the cores this run may use (nproc honours taskset), at most 8.
jobs=${KUDOVANE_JOBS:-$(( $(nproc) > 8 ? 8 : $(nproc) ))}

# build_targets NAME FOLDER PRESET LOG TARGETS...: configures PRESET in FOLDER and builds
# TARGETS, printing "NAME:   PRESET: N% after S s" as the build passes each tenth; on
# failure prints the errors from LOG and exits.
build_targets() {
  local name=$1 folder=$2 preset=$3 log=$4
  shift 4
  echo "$name: building $preset in $folder: $* ($jobs jobs; a first build takes a minute or two)"
  cmake --preset "$preset" -B "$folder" >"$log" 2>&1 || {
    tail -n 30 "$log"
    exit 1
  }
  local targets=() target status=0
  for target in "$@"; do targets+=(--target "$target"); done
  cmake --build "$folder" -j "$jobs" "${targets[@]}" 2>&1 | show_progress "$name" "$preset" "$log" || status=$?
  if [ $status -ne 0 ]; then
    grep -E -A3 'error|Error' "$log" | head -n 40
    exit 1
  fi
}

show_progress() {  # show_progress NAME PRESET LOG: the build's output on standard input
  local name=$1 preset=$2 log=$3 began=$SECONDS shown=-10 line percent
  while IFS= read -r line; do
    echo "$line" >>"$log"
    [[ $line =~ ^\[\ *([0-9]+)%\] ]] || continue
    percent=${BASH_REMATCH[1]}
    if [ "$percent" -ge $((shown + 10)) ]; then
      shown=$percent
      echo "$name:   $preset: $percent% after $((SECONDS - began)) s"
    fi
  done
}

# The project's own Wine prefix, whatever WINEPREFIX says. A server that already runs there
# is left running at the end, and so are its programs; one started here is stopped.
wine_started=0
start_wine() {
  "$top/scripts/wine-prefix.sh"
  export WINEPREFIX="$top/.deps/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # Wine opens no file whose name is not ASCII outside a UTF-8 locale; C.UTF-8 is always there.
  [ "$(locale charmap 2>/dev/null)" = "UTF-8" ] || export LC_ALL=C.UTF-8
  # With its own descriptors, so that no pipe of ours waits on it; fails when one runs.
  if wineserver -p </dev/null >/dev/null 2>&1; then
    wine_started=1
  fi
  wine cmd /c exit </dev/null >/dev/null 2>&1
}
stop_wine() {
  if [ $wine_started -eq 1 ]; then
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wine_started=0
  fi
}
