# Shared by the demo and the package scripts (sourced, with $top set): build jobs, a build
# that says how far it is, and the project's own Wine server.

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
