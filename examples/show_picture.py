#!/usr/bin/env python3
"""A controller in Python through the kudovane_control module: every Kudovane source of the
running host shows the picture named on the command line, at its item's on-screen scale,
and the program says where it shows, or why it does not.

    show_picture.py [--wait SECONDS] [--] PATH [HOLD]

The module is the one installed (pip install of its folder), else the one in the folder
python/ beside this script or in the source tree. It loads the library that
KUDOVANE_CONTROL_LIBRARY names, else the one beside it. PATH is as the host process sees it.
The program waits up to SECONDS (default 10) until a source shows the picture, then keeps
the block open HOLD seconds more (default 0). Exit status: 0 shown, 1 no library or block,
2 bad arguments, 3 every source that took the command failed to load the picture, 4 no
source showed it in time.
"""
import os
import sys
import time

PROGRAM = "show_picture.py"
USAGE = """usage: show_picture.py [--wait SECONDS] [--] PATH [HOLD]
Every Kudovane source of the running host shows the picture at PATH (as the host
sees it). Waits up to SECONDS (default 10) until a source shows it and prints where,
then keeps the command block open HOLD seconds more (default 0).
A PATH that starts with - goes after --.
  -h, --help     this text
  --version      the controller library's version
Exit status: 0 shown, 1 the library or the command block could not be opened, 2 bad
arguments, 3 every source that took the command failed to load the picture, 4 no source
showed it in time."""


def import_module():
    try:
        import kudovane_control
    except ImportError:
        here = os.path.dirname(os.path.abspath(__file__))
        for folder in (os.path.join(here, "python"), os.path.join(here, os.pardir, "controlkit", "python")):
            if os.path.isdir(os.path.join(folder, "kudovane_control")):
                sys.path.insert(0, folder)
                break
        import kudovane_control
    return kudovane_control


def seconds_of(text):
    try:
        value = float(text)
    except ValueError:
        return None
    return value if value >= 0 else None


def parse(argv):
    """(wait, path, hold), or the exit status of what is done already."""
    wait, rest = 10.0, argv[1:]
    while rest and rest[0].startswith("-") and rest[0] != "-":
        option = rest.pop(0)
        if option == "--":
            break
        if option in ("-h", "--help"):
            print(USAGE)
            return 0
        if option == "--version":
            print(PROGRAM, import_module().version())
            return 0
        if option == "--wait" and rest and seconds_of(rest[0]) is not None:
            wait = seconds_of(rest.pop(0))
            continue
        if option == "--wait":
            print(PROGRAM + ": --wait needs a number of seconds", file=sys.stderr)
            return 2
        print("%s: unknown option %s\nRun %s --help for the usage." % (PROGRAM, option, PROGRAM), file=sys.stderr)
        return 2
    if len(rest) not in (1, 2) or (len(rest) == 2 and seconds_of(rest[1]) is None):
        print(USAGE, file=sys.stderr)
        return 2
    return wait, rest[0], seconds_of(rest[1]) if len(rest) == 2 else 0.0


def tell(kudovane_control, controller, command, path, wait):
    """Prints what became of the command; its exit status."""
    outcome = controller.wait_shown(command, wait)
    session = kudovane_control.session()
    where = " in session " + session if session else ""
    if outcome == kudovane_control.OUTCOME_SHOWN:
        print("%s: command %d shows %s%s" % (PROGRAM, command, path, where))
        for source in controller.list_sources():
            if (not source.stale and source.has_command and source.command_id == command
                    and source.state == kudovane_control.STATE_SHOWN):
                print("%s: shown in scene %s, source %s, at %dx%d" %
                      (PROGRAM, source.scene_id, source.source_id, source.width, source.height))
        return 0
    if outcome == kudovane_control.OUTCOME_FAILED:
        print("%s: every source that took command %d failed to load %s; they show the error texture" %
              (PROGRAM, command, path), file=sys.stderr)
        return 3
    if outcome == kudovane_control.OUTCOME_STILL_LOADING:
        print("%s: command %d was still loading %s after %g s" % (PROGRAM, command, path, wait), file=sys.stderr)
        return 4
    print("%s: no source took command %d within %g s%s: is a host with a Kudovane source running?" %
          (PROGRAM, command, wait, where), file=sys.stderr)
    return 4


def main(argv):
    parsed = parse(argv)
    if isinstance(parsed, int):
        return parsed
    wait, path, hold = parsed
    kudovane_control = import_module()

    try:
        controller = kudovane_control.Controller()
    except (kudovane_control.KudovaneError, OSError) as error:
        print(PROGRAM + ":", error, file=sys.stderr)
        return 1
    with controller:
        # Both resize flags set: an item keeps its scale when the new picture's size differs.
        try:
            command = controller.show(path, 1, 1)
        except kudovane_control.KudovaneError as error:
            print(PROGRAM + ":", error, file=sys.stderr)
            return 2
        status = tell(kudovane_control, controller, command, path, wait)
        sys.stdout.flush()
        time.sleep(hold)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
