#!/usr/bin/env bash
# Usage: scripts/demo.sh [--windows]
#
# Demonstration of the whole chain: builds the optimised host, plugin and stand-in
# controller, lays out a run folder, and runs the host in real time on a scene with two of
# the plugin's sources. Starting the scene launches the controller through the plugin; the
# controller plays a script of commands (a picture, then a GIF, an animated WebP and an
# APNG that play, with resize hints, a clear, a picture again, a picture whose file is
# still being written) and the host writes its frames. Pictures load in the background, so
# the host's console log shows, every few seconds and for the run, the longest time one
# source's Tick took: the texture of a picture or an animation's frame, never its decode.
# Ends with contact-sheet.png, the host's and the controller's logs and the saved scene in
# out/demo/ (natively) or out/demo-windows/ (under Wine); each run replaces its own folder.
# Only the targets the demo runs are built, and it says what it does before each long step.
#
# Options:
#   (none)           the native build: Linux host, POSIX stand-in backend; builds nothing
#                    for Windows
#   --windows        the Windows build under Wine, in the project's own prefix .deps/wine;
#                    stops the Wine server at the end only when it started it
#   -h, --help       print this text and do nothing else
#
# Environment:
#   KUDOVANE_DEMO_BUILD          the native build folder (default build/release)
#   KUDOVANE_DEMO_WINDOWS_BUILD  the Windows build folder (default build/windows-release)
#   KUDOVANE_JOBS                build jobs (default: the cores this run may use, at most 8)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source scripts/common.sh
answer_help "$@"

windows=0
for arg in "$@"; do
  case $arg in
    --windows) windows=1 ;;
    *) refuse_argument "$arg" ;;
  esac
done

# Frame rate, length of the run, the share of frames written and the frames between two
# lines of the longest Tick.
fps=30
seconds=18
every=3
stats_every=90
canvas=640x360
class="QuendrixZorbanu直播Kudovane源插件"
# keyed.png's flat background, opaque green 0xFF00FF00 as a signed 32-bit number.
key_color=-16711936

# Each mode its own folder, so that one run does not replace the other's results.
out="$top/out/demo"
[ $windows -eq 0 ] || out="$top/out/demo-windows"
run="$out/run"
native_build=${KUDOVANE_DEMO_BUILD:-build/release}
windows_build=${KUDOVANE_DEMO_WINDOWS_BUILD:-build/windows-release}

# What each mode runs: the host, its library, the plugin and the controller; the picture
# generator and the contact sheet are native tools in both modes.
native_targets=(kudovane-host OBSApi ZorbanuKudovane kudovane-controller kudovane-demo-assets kudovane-contact-sheet)
windows_targets=(kudovane-host OBSApi ZorbanuKudovane kudovane-controller)
tools_targets=(kudovane-demo-assets kudovane-contact-sheet)

say() { echo "demo: $*"; }

build() {  # build FOLDER PRESET TARGETS...
  local folder=$1 preset=$2
  shift 2
  build_targets demo "$folder" "$preset" "$out/build-$preset.log" "$@"
}

# A path as the program under test sees it: unchanged natively, Z:\... under Wine.
program_path() {
  if [ $windows -eq 1 ]; then
    local p=${1//\//\\}
    echo "Z:$p"
  else
    echo "$1"
  fi
}

# The run folder: host, host library, plugin, controller where the plugin launches it, shaders.
lay_out_run_folder() {
  local from=$1
  mkdir -p "$run/plugins/ZorbanuKudovane" "$run/pics"
  cp -r "$from/shaders" "$run/"
  if [ $windows -eq 1 ]; then
    cp "$from/kudovane-host.exe" "$from/OBSApi.dll" "$run/"
    cp "$from/plugins/ZorbanuKudovane.dll" "$run/plugins/"
    cp "$from/Kudovane.exe" "$run/plugins/ZorbanuKudovane/Kudovane.exe"
  else
    cp "$from/kudovane-host" "$from/libOBSApi.so" "$run/"
    cp "$from/plugins/libZorbanuKudovane.so" "$run/plugins/"
    cp "$from/kudovane-controller" "$run/plugins/ZorbanuKudovane/Kudovane.exe"
  fi
}

# Two sources side by side, shown at three quarters of their pictures' 400 by 300; the
# second one keys out keyed.png's green.
write_scene() {
  local photo keyed
  photo=$(program_path "$run/pics/photo.png")
  keyed=$(program_path "$run/pics/keyed.png")
  cat >"$out/scene.json" <<EOF
{
  "Photo": {
    "class": "$class",
    "x": 13, "y": 60, "cx": 300, "cy": 225, "orix": 400, "oriy": 300,
    "data": { "path": "${photo//\\/\\\\}" }
  },
  "Keyed": {
    "class": "$class",
    "x": 327, "y": 60, "cx": 300, "cy": 225, "orix": 400, "oriy": 300,
    "data": { "path": "${keyed//\\/\\\\}", "useColorKey": 1, "keyColor": $key_color, "keySimilarity": 10 }
  }
}
EOF
}

# The controller's script: every source of the type follows each command.
write_script() {
  local pics
  pics=$(program_path "$run/pics")
  local sep=/
  [ $windows -eq 1 ] && sep='\'
  cat >"$run/demo.script" <<EOF
# The stand-in controller's demo: each command goes to both sources.
wait 2
# keyed.png in both: the first shows its green, the second keys it out.
send 1|$pics${sep}keyed.png|0|0
wait 2
# The three animations of 240 by 240, each playing for 2 s: the GIF, whose dot moves on
# every half second, the WebP, whose ball crosses it in four steps, and the APNG, whose
# bars rise one by one. The hints keep each item at three quarters of the picture's size.
send 2|$pics${sep}anim.gif|1|1
wait 2
send 3|$pics${sep}anim.webp|1|1
wait 2
send 4|$pics${sep}anim.png|1|1
wait 2
# A negative id clears the picture: the red 32 by 32 error texture, rescaled too.
send -5|cleared|1|1
wait 1.5
# The landscape again, back at 300 by 225.
send 6|$pics${sep}photo.png|1|1
wait 1.5
# late.png holds only its first half: the error texture, until the demo writes the rest and
# the source loads it without another command.
send 7|$pics${sep}late.png|1|1
wait 3.5
quit
EOF
}

# late.png is keyed.png written in two halves: the first now, the second a second after the
# host has logged that it could not load the first (given up after 30 s).
write_late_in_halves() {
  local whole=$run/pics/keyed.png late=$run/pics/late.png half
  half=$(($(stat -c %s "$whole") / 2))
  head -c "$half" "$whole" >"$late"
  (
    for _ in $(seq 300); do
      if grep -qs "could not create texture '.*late\.png'" "$out/host.log"; then
        sleep 1
        tail -c +$((half + 1)) "$whole" >>"$late"
        exit 0
      fi
      sleep 0.1
    done
  ) &
  late_writer=$!
}

# Ends a controller that is still running, by the process id it printed: natively with a
# signal, under Wine with taskkill, so that other programs of the prefix keep running.
stop_controller() {
  local pid
  pid=$(sed -n 's/.*serving as process \([0-9]*\):.*/\1/p' "$out/controller.log" 2>/dev/null | tail -n 1)
  # A controller that logged its end is gone, and its process id may be another's now.
  grep -qs 'stopped at the\|stopped after' "$out/controller.log" && return
  if [ $windows -eq 1 ]; then
    if [ -n "$pid" ]; then
      say "ending the controller (Wine process $pid), still running"
      wine taskkill /f /pid "$pid" </dev/null >/dev/null 2>&1 || true
    fi
    return
  fi
  if [ -n "$pid" ] && grep -qs Kudovane.exe "/proc/$pid/cmdline"; then
    say "ending the controller (process $pid), still running"
    kill "$pid" 2>/dev/null || true
  fi
}

run_host() {
  local frames=$((fps * seconds))
  local args=(--realtime --fps "$fps" --frames "$frames" --every "$every" --canvas "$canvas"
    --stats "$stats_every" --scene ../scene.json --out ../frames --log ../host.log --quiet)
  export KUDOVANE_CONTROLLER_SCRIPT KUDOVANE_CONTROLLER_LOG KUDOVANE_CONTROLLER_SECONDS=30
  KUDOVANE_CONTROLLER_SCRIPT=$(program_path "$run/demo.script")
  KUDOVANE_CONTROLLER_LOG=$(program_path "$out/controller.log")
  say "running the host for $seconds s in real time (the controller is launched by the plugin)"
  local host
  if [ $windows -eq 1 ]; then
    (cd "$run" && wine ./kudovane-host.exe "${args[@]}" </dev/null >"$out/console.log" 2>&1) &
  else
    export KUDOVANE_SESSION=demo-$$
    (cd "$run" && ./kudovane-host "${args[@]}" </dev/null >"$out/console.log" 2>&1) &
  fi
  host=$!
  show_run "$host"
  wait "$host" || {
    say "the host failed:"
    tail -n 5 "$out/console.log" | sed 's/^/  /'
    exit 1
  }
}

# Says how far the host's run is, every 3 s, from the frames it has written.
show_run() {  # show_run PID
  local host=$1 tick=0 written
  while kill -0 "$host" 2>/dev/null; do
    sleep 1
    tick=$((tick + 1))
    if [ $((tick % 3)) -eq 0 ] && kill -0 "$host" 2>/dev/null; then
      written=$(find "$out/frames" -name 'frame-*.png' 2>/dev/null | wc -l)
      say "  $((written * every / fps)) s of $seconds s run, $written frame files"
    fi
  done
}

report() {
  say "what happened:"
  grep -E '^kudovane-host:' "$out/console.log" | sed 's/^/  /' || true
  grep -E 'Successed!|return value|GetLastError|late\.png' "$out/host.log" | sed 's/^/  host: /' || true
  grep -E 'started with|serving as|notified|send |quit|stopped' "$out/controller.log" | sed 's/^/  controller: /' || true
  say "contact sheet tiles (one frame file for every $every frames at $fps fps):"
  sed 's/^/  /' "$out/contact-sheet.txt"
  say "saved item sizes (after the last command, the 400 by 300 late.png with hints):"
  grep -E '"(cx|cy|orix|oriy)"' "$out/scene.json" | tr -d ' ,' | paste -sd' ' | sed 's/^/  /'
  say "files:"
  echo "  contact sheet   $out/contact-sheet.png"
  echo "  frames          $out/frames/"
  echo "  host log        $out/host.log"
  echo "  controller log  $out/controller.log"
  echo "  console output  $out/console.log"
  echo "  scene           $out/scene.json"
  echo "  run folder      $run"
}

main() {
  if [ $windows -eq 1 ]; then
    scripts/setup.sh
  else
    scripts/setup.sh --native
  fi
  rm -rf "$out"
  mkdir -p "$out"
  # The picture generator and the contact sheet are native tools in both modes.
  if [ $windows -eq 1 ]; then
    build "$native_build" release "${tools_targets[@]}"
    build "$windows_build" windows-release "${windows_targets[@]}"
    lay_out_run_folder "$windows_build/run"
  else
    build "$native_build" release "${native_targets[@]}"
    lay_out_run_folder "$native_build/run"
  fi
  "$native_build/run/kudovane-demo-assets" "$run/pics" | sed 's/^/demo: pictures: /'
  write_scene
  write_script
  if [ $windows -eq 1 ]; then
    start_wine
  fi
  write_late_in_halves
  trap 'stop_controller; kill $late_writer 2>/dev/null || true; stop_wine' EXIT
  run_host
  stop_controller
  wait "$late_writer" || true
  stop_wine
  trap - EXIT
  "$native_build/run/kudovane-contact-sheet" "$out/frames" "$out/contact-sheet.png" \
    --step "$(awk "BEGIN { print $every / $fps }")" --columns 4 >"$out/contact-sheet.txt"
  report
}

main
