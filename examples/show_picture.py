#!/usr/bin/env python3
"""A controller in Python through the library's C interface: every Kudovane source of the
running host shows the picture named on the command line, at its item's on-screen scale,
and the program says where it shows, or why it does not.

    show_picture.py [--wait SECONDS] [--] PATH [HOLD]

The library is KUDOVANE_CONTROL_LIBRARY when set, else libkudovanecontrol.so (or
kudovanecontrol.dll) found the system's usual way. PATH is as the host process sees it. The
program waits up to SECONDS (default 10) until a source shows the picture, then keeps the
block open HOLD seconds more (default 0). Exit status: 0 shown, 1 no library or block, 2 bad
arguments, 3 every source that took the command failed to load the picture, 4 no source
showed it in time.
"""
import ctypes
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

# kudovane_state and kudovane_outcome of kudovane_control.h.
STATE_SHOWN = 2
OUTCOME_SHOWN, OUTCOME_FAILED, OUTCOME_NOT_TAKEN, OUTCOME_STILL_LOADING = 1, 2, 3, 4
TEXT_SIZE = 512
PATH_SIZE = 1060


class SourceStatus(ctypes.Structure):
    """kudovane_source_status: one source as the plugin last wrote it."""
    _fields_ = [("scene", ctypes.c_char * TEXT_SIZE), ("source", ctypes.c_char * TEXT_SIZE),
                ("has_command", ctypes.c_int), ("command_id", ctypes.c_int32), ("state", ctypes.c_int),
                ("path", ctypes.c_char * PATH_SIZE), ("path_cut", ctypes.c_int), ("width", ctypes.c_uint32),
                ("height", ctypes.c_uint32), ("host_process_id", ctypes.c_uint32),
                ("written_ms", ctypes.c_int64), ("stale", ctypes.c_int)]


def load_library():
    default = "kudovanecontrol.dll" if os.name == "nt" else "libkudovanecontrol.so"
    library = ctypes.CDLL(os.environ.get("KUDOVANE_CONTROL_LIBRARY", default))
    handle = ctypes.POINTER(ctypes.c_void_p)
    library.kudovane_open.argtypes = [ctypes.POINTER(handle)]
    library.kudovane_show.argtypes = [handle, ctypes.c_char_p, ctypes.c_int, ctypes.c_int]
    library.kudovane_last_id.argtypes = [handle]
    library.kudovane_last_id.restype = ctypes.c_int32
    library.kudovane_close.argtypes = [handle]
    library.kudovane_close.restype = None
    library.kudovane_last_error.restype = ctypes.c_char_p
    library.kudovane_session.restype = ctypes.c_char_p
    library.kudovane_version.restype = ctypes.c_char_p
    library.kudovane_list_sources.argtypes = [handle, ctypes.POINTER(SourceStatus), ctypes.c_int,
                                              ctypes.POINTER(ctypes.c_int)]
    library.kudovane_wait_shown.argtypes = [handle, ctypes.c_int32, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
    return library, handle


def list_sources(library, controller, capacity=64):
    """The sources of the status block, as kudovane_list_sources gives them."""
    entries = (SourceStatus * capacity)()
    count = ctypes.c_int()
    if library.kudovane_list_sources(controller, entries, capacity, ctypes.byref(count)) != 0:
        raise OSError(library.kudovane_last_error().decode())
    return list(entries[:min(count.value, capacity)])


def wait_shown(library, controller, command_id, seconds):
    """What kudovane_wait_shown found of command_id within seconds: one of the OUTCOME_ values."""
    outcome = ctypes.c_int()
    if library.kudovane_wait_shown(controller, command_id, int(seconds * 1000), ctypes.byref(outcome)) < 0:
        raise OSError(library.kudovane_last_error().decode())
    return outcome.value


def seconds_of(text):
    try:
        value = float(text)
    except ValueError:
        return None
    return value if value >= 0 else None


def parse(argv):
    """(wait, path, hold), or an exit status for what is done already."""
    wait, rest = 10.0, argv[1:]
    while rest and rest[0].startswith("-") and rest[0] != "-":
        option = rest.pop(0)
        if option == "--":
            break
        if option in ("-h", "--help"):
            print(USAGE)
            return 0
        if option == "--version":
            library, _ = load_library()
            print(PROGRAM, library.kudovane_version().decode())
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


def main(argv):
    parsed = parse(argv)
    if isinstance(parsed, int):
        return parsed
    wait, path, hold = parsed
    library, handle = load_library()

    controller = handle()
    if library.kudovane_open(ctypes.byref(controller)) != 0:
        print(PROGRAM + ":", library.kudovane_last_error().decode(), file=sys.stderr)
        return 1
    try:
        # Both resize flags set: an item keeps its scale when the new picture's size differs.
        if library.kudovane_show(controller, path.encode(), 1, 1) != 0:
            print(PROGRAM + ":", library.kudovane_last_error().decode(), file=sys.stderr)
            return 2
        command_id = library.kudovane_last_id(controller)
        session = library.kudovane_session()
        where = " in session " + session.decode() if session else ""
        outcome = wait_shown(library, controller, command_id, wait)
        status = 0
        if outcome == OUTCOME_SHOWN:
            print("%s: command %d shows %s%s" % (PROGRAM, command_id, path, where))
            for source in list_sources(library, controller):
                if (not source.stale and source.has_command and source.command_id == command_id
                        and source.state == STATE_SHOWN):
                    print("%s: shown in scene %s, source %s, at %dx%d" %
                          (PROGRAM, source.scene.decode(), source.source.decode(), source.width, source.height))
        elif outcome == OUTCOME_FAILED:
            print("%s: every source that took command %d failed to load %s; they show the error texture" %
                  (PROGRAM, command_id, path), file=sys.stderr)
            status = 3
        elif outcome == OUTCOME_STILL_LOADING:
            print("%s: command %d was still loading %s after %g s" % (PROGRAM, command_id, path, wait),
                  file=sys.stderr)
            status = 4
        else:
            print("%s: no source took command %d within %g s%s: is a host with a Kudovane source running?" %
                  (PROGRAM, command_id, wait, where), file=sys.stderr)
            status = 4
        sys.stdout.flush()
        time.sleep(hold)
    finally:
        library.kudovane_close(controller)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
