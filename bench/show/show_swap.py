#!/usr/bin/env python3
"""Picture changes as a show makes them, in the real-time host, natively or under Wine.

Runs kudovane-host --realtime --fps 60 on a scene of one source that loads in the background,
and, through kudovane-controller send --wait, changes its picture among a 1920x1080 PNG, a
1920x1080 JPEG and a 3840x2160 picture (PNG and JPEG in turn), with an idle gap after each
change has shown, so that whatever runs while the worker is idle runs. The host reads back the
frame mark of every frame it draws (--marks) and the longest Tick of every frame (--stats 1).
For each 3840x2160 change: the longest Tick from half a second before its first frame to six
frames after it. Beside it, kudovane-texture-creation makes the same texture into memory just
freed, in the same build. Writes one JSON object.

Usage: show_swap.py --run FOLDER --pictures FOLDER --out FILE [--wine] [--rounds N]
                    [--gap SECONDS] [--cores LIST] [--busy LIST]
  --run FOLDER       the build's run folder (kudovane-host, kudovane-controller, the plugin)
  --pictures FOLDER  where kudovane-show-pictures wrote the show's pictures
  --out FILE         the JSON result
  --wine             run the Windows build's programs under wine (WINEPREFIX as set)
  --rounds N         rounds of three changes (default 8)
  --gap SECONDS      idle time after each change has shown, at least 0.5 (default 1.0)
  --cores LIST       pin the host to these cores (taskset's list form, default: no pinning)
  --busy LIST        a busy loop of ordinary priority pinned to each of these cores meanwhile
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import time

FPS = 60
# A picture not shown this long after its command means the run is broken.
SHOW_TIMEOUT_S = 60
# Frames before a large change's first frame, and after it, whose Ticks count as its own.
FRAMES_BEFORE = 30
FRAMES_AFTER = 6
# Marks of kudovane-show-pictures' files.
PICTURES = [("show-1080-png.png", 1), ("show-1080-jpeg.jpg", 2)]
LARGE = [("show-2160-png.png", 3), ("show-2160-jpeg.jpg", 4)]
CLASS_NAME = "QuendrixZorbanu\u76f4\u64adKudovane\u6e90\u63d2\u4ef6"
STATS_LINE = re.compile(r"kudovane-host: frames (\d+) to \d+: (?:the longest Tick took ([0-9.]+) ms|no source ticked)")


class ShowError(Exception):
    pass


def refuse(why):
    sys.stderr.write("show_swap.py: %s (--help says more)\n" % why)
    sys.exit(2)


def parse_arguments(argv):
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("-h", "--help", action="store_true")
    parser.add_argument("--run")
    parser.add_argument("--pictures")
    parser.add_argument("--out")
    parser.add_argument("--wine", action="store_true")
    parser.add_argument("--rounds", type=int, default=8)
    parser.add_argument("--gap", type=float, default=1.0)
    parser.add_argument("--cores", default="")
    parser.add_argument("--busy", default="")
    args, unknown = parser.parse_known_args(argv)
    if args.help:
        print(__doc__.strip())
        sys.exit(0)
    if unknown:
        refuse("unknown argument " + unknown[0])
    if not args.run or not args.pictures or not args.out:
        refuse("--run, --pictures and --out are needed")
    if args.gap < 0.5 or args.rounds < 1:
        refuse("--gap must be at least 0.5 and --rounds at least 1")
    return args


def core_list(text):
    cores = []
    for part in filter(None, text.split(",")):
        first, _, last = part.partition("-")
        cores += list(range(int(first), int(last or first) + 1))
    return cores


class Build:
    """The programs of one build, and how the host names files."""

    def __init__(self, run, wine, cores):
        self.run, self.wine, self.cores = run, wine, cores

    def command(self, program, *args):
        if self.wine:
            # The Windows build names the controller as the plugin launches it.
            program = "Kudovane" if program == "kudovane-controller" else program
        path = os.path.join(self.run, program + (".exe" if self.wine else ""))
        pin = ["taskset", "-c", self.cores] if self.cores else []
        return pin + (["wine", path] if self.wine else [path]) + list(args)

    def path(self, unix_path):
        unix_path = os.path.abspath(unix_path)
        return "Z:" + unix_path.replace("/", "\\") if self.wine else unix_path


def write_scene(build, path, first_picture):
    scene = {"show": {"class": CLASS_NAME, "x": 0, "y": 0, "cx": 192, "cy": 108,
                      "data": {"path": build.path(first_picture), "loadInBackground": 1}}}
    with open(path, "w", encoding="utf-8") as f:
        json.dump(scene, f, ensure_ascii=False, indent=1)


def change_order(rounds):
    """Per round: the two 1920x1080 pictures, then one 3840x2160 one, PNG and JPEG in turn."""
    order = []
    for r in range(rounds):
        order += PICTURES[::-1] if r % 2 else PICTURES
        order.append(LARGE[r % 2])
    return order


def send(build, env, number, picture):
    text = "%d|%s|0|0" % (number, picture)
    done = subprocess.run(build.command("kudovane-controller", "send", text, "--wait", str(SHOW_TIMEOUT_S)),
                          env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=SHOW_TIMEOUT_S + 30)
    if done.returncode != 0:
        raise ShowError("kudovane-controller send %s ended with status %d" % (text, done.returncode))


def start_busy_loops(cores):
    return [subprocess.Popen(["taskset", "-c", str(core), "sh", "-c", "while :; do :; done"],
                             stdin=subprocess.DEVNULL) for core in cores]


def read_ticks(log_path):
    """Longest Tick in ms of each frame, counted from 0."""
    ticks = {}
    with open(log_path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = STATS_LINE.search(line)
            if m:
                ticks[int(m.group(1)) - 1] = float(m.group(2) or 0.0)
    return ticks


def read_marks(marks_path):
    marks = []
    with open(marks_path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3:
                marks.append((int(parts[0]), int(parts[2])))
    return marks


def change_ticks(marks, ticks, wanted):
    """For each change to a picture with a mark in wanted: its longest Tick in ms."""
    found, previous = [], None
    for frame, mark in marks:
        if mark != previous and mark in wanted:
            window = [ticks.get(f, 0.0) for f in range(frame - FRAMES_BEFORE, frame + FRAMES_AFTER + 1)]
            found.append(max(window))
        if mark >= 0:
            previous = mark
    return found


def texture_creation(build, env):
    done = subprocess.run(build.command("kudovane-texture-creation", "3840", "2160", "40"), env=env,
                          capture_output=True, text=True, timeout=300)
    if done.returncode != 0:
        raise ShowError("kudovane-texture-creation ended with status %d" % done.returncode)
    values = dict(line.split() for line in done.stdout.splitlines() if len(line.split()) == 2)
    return float(values["median_ns"]), float(values["longest_ns"])


def run_show(args):
    build = Build(os.path.abspath(args.run), args.wine, args.cores)
    work = os.path.abspath(os.path.join(args.pictures, "show-%d" % os.getpid()))
    os.makedirs(work, exist_ok=True)
    scene, marks, log = (os.path.join(work, name) for name in ("scene.json", "marks.txt", "host.log"))
    pictures = os.path.abspath(args.pictures)
    write_scene(build, scene, os.path.join(pictures, PICTURES[0][0]))
    env = dict(os.environ)
    # The blocks of a session of their own, natively: no other host or controller sees them.
    env["KUDOVANE_SESSION"] = "bench-show-%d" % os.getpid()
    order = change_order(args.rounds)
    # Time enough to start (Wine's is slow), each change's load and gap, and a margin.
    seconds = (25 if args.wine else 8) + len(order) * (args.gap + 1.5)
    busy = start_busy_loops(core_list(args.busy))
    try:
        with open(log, "w") as log_file:
            host = subprocess.Popen(build.command("kudovane-host", "--scene", build.path(scene), "--realtime",
                                                  "--fps", str(FPS), "--frames", str(int(seconds * FPS)),
                                                  "--canvas", "192x108", "--marks", build.path(marks),
                                                  "--stats", "1", "--quiet"),
                                    env=env, cwd=build.run, stdin=subprocess.DEVNULL, stdout=log_file,
                                    stderr=log_file)
            try:
                for number, (name, _) in enumerate(order, start=1):
                    send(build, env, number, build.path(os.path.join(pictures, name)))
                    time.sleep(args.gap)
            finally:
                status = host.wait(timeout=seconds + 120)
        if status != 0:
            raise ShowError("kudovane-host ended with status %d, see %s" % (status, log))
        median_ns, longest_ns = texture_creation(build, env)
    finally:
        for loop in busy:
            loop.kill()
            loop.wait()
    frame_marks, ticks = read_marks(marks), read_ticks(log)
    large = change_ticks(frame_marks, ticks, {mark for _, mark in LARGE})
    small = change_ticks(frame_marks, ticks, {mark for _, mark in PICTURES})
    if len(large) < args.rounds:
        raise ShowError("%d of %d large changes seen in %s" % (len(large), args.rounds, marks))
    # The first large change finds no freed memory of its size: left out, as for the bare side.
    measured = large[1:] if len(large) > 1 else large
    return {
        "build": "wine" if args.wine else "native", "gap_s": args.gap, "cores": args.cores,
        "busy_loops": len(busy), "large_changes": len(large),
        "longest_tick_ns": statistics.median(measured) * 1e6, "worst_tick_ns": max(measured) * 1e6,
        "large_change_ticks_ms": [round(t, 3) for t in large],
        "small_change_ticks_ms": [round(t, 3) for t in small],
        "texture_median_ns": median_ns, "texture_longest_ns": longest_ns,
    }


def main(argv):
    args = parse_arguments(argv)
    try:
        result = run_show(args)
    except (ShowError, OSError, subprocess.TimeoutExpired, KeyError) as error:
        result = {"error": str(error)}
    with open(args.out, "w") as f:
        json.dump(result, f, indent=2)
        f.write("\n")
    print(json.dumps(result))
    return 1 if "error" in result else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
