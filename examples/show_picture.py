#!/usr/bin/env python3
"""A controller in Python through the library's C interface: every Kudovane source of the
running host shows the picture named on the command line, at its item's on-screen scale.

    show_picture.py PATH [SECONDS]

The library is KUDOVANE_CONTROL_LIBRARY when set, else libkudovanecontrol.so (or
kudovanecontrol.dll) found the system's usual way. PATH is as the host process sees it. The
block keeps the command only while someone holds it open: the sources of a running scene do
once they have looked, and this program holds it for SECONDS (default 2) for a host that has
not.
"""
import ctypes
import os
import sys
import time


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
    return library, handle


def main(argv):
    if len(argv) not in (2, 3):
        print("usage: show_picture.py PATH [SECONDS]", file=sys.stderr)
        return 2
    seconds = float(argv[2]) if len(argv) == 3 else 2.0
    library, handle = load_library()

    controller = handle()
    if library.kudovane_open(ctypes.byref(controller)) != 0:
        print("show_picture.py:", library.kudovane_last_error().decode(), file=sys.stderr)
        return 1
    try:
        # Both resize flags set: an item keeps its scale when the new picture's size differs.
        if library.kudovane_show(controller, argv[1].encode(), 1, 1) != 0:
            print("show_picture.py:", library.kudovane_last_error().decode(), file=sys.stderr)
            return 2
        session = library.kudovane_session()
        where = " in session " + session.decode() if session else ""
        print("show_picture.py: command %d shows %s%s" % (library.kudovane_last_id(controller), argv[1], where),
              flush=True)
        time.sleep(seconds)
    finally:
        library.kudovane_close(controller)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
