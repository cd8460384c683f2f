#!/usr/bin/env python3
"""Which library the Python module kudovane_control loads, and how: the file the
environment names, else the one beside the module, else the bare name for the system's
search; on Windows with the library's folder added to the DLL search first. The loading
itself is recorded, not done, so each case runs on any system.

    module_test.py --module FOLDER    (FOLDER holds kudovane_control/)
"""
import argparse
import ctypes
import importlib.machinery
import os
import shutil
import sys
import tempfile
import types
import unittest
import unittest.mock

MODULE_FOLDER = None


class Recorder:
    """Stands in for ctypes.CDLL and os.add_dll_directory, keeping the order of the calls."""

    def __init__(self):
        self.calls = []

    def load(self, path):
        self.calls.append(("load", path))
        return unittest.mock.MagicMock()

    def add_dll_directory(self, folder):
        self.calls.append(("add_dll_directory", folder))
        return object()


class LibraryChoice(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kudovane-module-")
        shutil.copytree(os.path.join(MODULE_FOLDER, "kudovane_control"), os.path.join(self.folder, "kudovane_control"))
        self.recorder = Recorder()
        self.saved_environment = os.environ.pop("KUDOVANE_CONTROL_LIBRARY", None)

    def tearDown(self):
        if self.saved_environment is not None:
            os.environ["KUDOVANE_CONTROL_LIBRARY"] = self.saved_environment
        else:
            os.environ.pop("KUDOVANE_CONTROL_LIBRARY", None)
        shutil.rmtree(self.folder, ignore_errors=True)

    def load(self, system):
        """Imports a fresh copy of the module as on system ("posix" or "nt") and loads the library."""
        init = os.path.join(self.folder, "kudovane_control", "__init__.py")
        loader = importlib.machinery.SourceFileLoader("kudovane_control_under_test", init)
        module = types.ModuleType(loader.name)
        module.__file__ = init
        with unittest.mock.patch.object(os, "name", system), \
                unittest.mock.patch.object(ctypes, "CDLL", self.recorder.load), \
                unittest.mock.patch.object(os, "add_dll_directory", self.recorder.add_dll_directory, create=True):
            loader.exec_module(module)
            module.library()
            module.library()  # loaded once
        return module

    def put_beside(self, name):
        path = os.path.join(self.folder, "kudovane_control", name)
        open(path, "wb").close()
        return path

    def test_cases(self):
        # (system, library beside the module, KUDOVANE_CONTROL_LIBRARY, expected calls)
        beside_so = lambda: os.path.join(self.folder, "kudovane_control", "libkudovanecontrol.so")
        beside_dll = lambda: os.path.join(self.folder, "kudovane_control", "kudovanecontrol.dll")
        package = lambda: os.path.join(self.folder, "kudovane_control")
        chosen = os.path.join(os.sep, "elsewhere", "kudovanecontrol.dll")
        cases = [
            ("posix", "libkudovanecontrol.so", None, lambda: [("load", beside_so())]),
            ("posix", None, None, lambda: [("load", "libkudovanecontrol.so")]),
            ("posix", "libkudovanecontrol.so", "/elsewhere/libkudovanecontrol.so",
             lambda: [("load", "/elsewhere/libkudovanecontrol.so")]),
            ("nt", "kudovanecontrol.dll", None, lambda: [("add_dll_directory", package()), ("load", beside_dll())]),
            ("nt", None, None, lambda: [("load", "kudovanecontrol.dll")]),
            ("nt", "kudovanecontrol.dll", chosen,
             lambda: [("add_dll_directory", os.path.dirname(os.path.abspath(chosen))), ("load", chosen)]),
        ]
        for system, beside, variable, expected in cases:
            with self.subTest(system=system, beside=beside, variable=variable):
                self.recorder.calls = []
                for leftover in ("libkudovanecontrol.so", "kudovanecontrol.dll"):
                    path = os.path.join(self.folder, "kudovane_control", leftover)
                    if os.path.exists(path):
                        os.remove(path)
                if beside:
                    self.put_beside(beside)
                if variable:
                    os.environ["KUDOVANE_CONTROL_LIBRARY"] = variable
                else:
                    os.environ.pop("KUDOVANE_CONTROL_LIBRARY", None)
                self.load(system)
                self.assertEqual(self.recorder.calls, expected())


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--module", required=True, help="the folder that holds kudovane_control/")
    MODULE_FOLDER = parser.parse_args().module
    unittest.main(argv=sys.argv[:1])
