#!/usr/bin/env python3
"""A controller in Python through the kudovane_control module: every Kudovane source of the
running host shows the picture named on the command line, at its item's on-screen scale.

    show_picture.py PATH [SECONDS]

The module is the one installed (pip install of its folder), else the one in the folder
python/ beside this script or in the source tree. It loads the library that
KUDOVANE_CONTROL_LIBRARY names, else the one beside it. PATH is as the host process sees it.
The block keeps the command only while someone holds it open: the sources of a running
scene do once they have looked, and this program holds it for SECONDS (default 2) for a host
that has not.
"""
import os
import sys
import time

try:
    import kudovane_control
except ImportError:
    here = os.path.dirname(os.path.abspath(__file__))
    for folder in (os.path.join(here, "python"), os.path.join(here, os.pardir, "controlkit", "python")):
        if os.path.isdir(os.path.join(folder, "kudovane_control")):
            sys.path.insert(0, folder)
            break
    import kudovane_control


def main(argv):
    if len(argv) not in (2, 3):
        print("usage: show_picture.py PATH [SECONDS]", file=sys.stderr)
        return 2
    seconds = float(argv[2]) if len(argv) == 3 else 2.0

    try:
        controller = kudovane_control.Controller()
    except kudovane_control.KudovaneError as error:
        print("show_picture.py:", error, file=sys.stderr)
        return 1
    with controller:
        # Both resize flags set: an item keeps its scale when the new picture's size differs.
        try:
            command = controller.show(argv[1], 1, 1)
        except kudovane_control.KudovaneError as error:
            print("show_picture.py:", error, file=sys.stderr)
            return 2
        session = kudovane_control.session()
        where = " in session " + session if session else ""
        print("show_picture.py: command %d shows %s%s" % (command, argv[1], where), flush=True)
        time.sleep(seconds)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
