#!/usr/bin/env python3
"""Installs a build's controller library into a fresh prefix and uses it as someone else
would: builds the C example with pkg-config and with find_package (shared and static), on
Windows also with the import library for Microsoft's linker; natively installs the Python
module into a fresh virtual environment without the network. Then each of them, in turn,
changes the picture of a running stand-in host: the host logs each picture it takes.
The prefix, the programs and the host's run folder are made in a temporary folder, removed
when the test passes."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zlib
import struct

# How long the host and each program may take for a step, in seconds.
DEADLINE = 60


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True, help="the build folder to install")
    parser.add_argument("--source", required=True, help="the project's source folder")
    parser.add_argument("--cc", required=True, help="the C compiler the consumers are built with")
    parser.add_argument("--host", required=True, help="the stand-in host program")
    parser.add_argument("--host-library", required=True, help="the stand-in host library")
    parser.add_argument("--plugin", required=True, help="the plugin module")
    parser.add_argument("--nm", help="nm, to check the installed shared library's exports (natively)")
    parser.add_argument("--toolchain", help="the CMake toolchain file of the consumers (Windows)")
    parser.add_argument("--wine", help="the program that runs Windows programs (Windows)")
    parser.add_argument("--python", help="the Python to make the virtual environment with (natively)")
    return parser.parse_args()


class Failure(Exception):
    pass


def run(command, what, **options):
    """Runs command to its end; its output goes into the failure when it fails."""
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          timeout=DEADLINE * 5, **options)
    if done.returncode != 0:
        raise Failure("%s failed (exit %d): %s\n%s" % (what, done.returncode, " ".join(command), done.stdout))
    return done.stdout


def wait_for(condition, what):
    """Polls condition until it holds, a generous deadline at most."""
    end = time.monotonic() + DEADLINE
    while not condition():
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.05)


def png(path, rgb):
    """A 16 by 16 picture of one colour."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(rgb) * 16 for _ in range(16))
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 2, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(data)


class Install:
    def __init__(self, args, top):
        self.args = args
        self.top = top
        self.prefix = os.path.join(top, "prefix")
        self.programs = os.path.join(top, "programs")
        self.windows = bool(args.wine)
        self.exe = ".exe" if self.windows else ""
        self.example = os.path.join(args.source, "examples", "show_picture.c")
        # (name, command before the picture's path and the seconds to hold it)
        self.consumers = []

    def install(self):
        run(["cmake", "--install", self.args.build, "--prefix", self.prefix], "cmake --install")
        os.makedirs(self.programs)
        lib = os.path.join(self.prefix, "lib")
        expected = [os.path.join(self.prefix, "include", "kudovane_control.h"),
                    os.path.join(lib, "libkudovanecontrol.a"),
                    os.path.join(lib, "pkgconfig", "kudovanecontrol.pc"),
                    os.path.join(lib, "pkgconfig", "kudovanecontrol-static.pc"),
                    os.path.join(lib, "cmake", "Kudovane", "KudovaneConfig.cmake")]
        if self.windows:
            expected += [os.path.join(self.prefix, "bin", "kudovanecontrol.dll"),
                         os.path.join(lib, "libkudovanecontrol.dll.a"),
                         os.path.join(lib, "kudovanecontrol.def"), os.path.join(lib, "kudovanecontrol.lib")]
        else:
            expected.append(os.path.join(lib, "libkudovanecontrol.so"))
        missing = [path for path in expected if not os.path.exists(path)]
        if missing:
            raise Failure("not installed: " + ", ".join(missing))
        if self.args.nm:
            # The installed shared library exports only the C interface.
            run(["cmake", "-DNM=" + self.args.nm, "-DLIBRARY=" + os.path.join(lib, "libkudovanecontrol.so"), "-P",
                 os.path.join(self.args.source, "tests", "controlkit", "Exports.cmake")], "the exports check")

    def add(self, name, program):
        self.consumers.append((name, [program]))

    def build_against_the_build_tree(self):
        """The static library where the build leaves it, with the system libraries it needs."""
        if self.windows:
            system = ["-static", "-lstdc++", "-lpthread", "-lole32", "-lshell32", "-luser32"]
        else:
            system = ["-lstdc++", "-lm", "-lpthread", "-lrt"]
        program = os.path.join(self.programs, "build-tree-static" + self.exe)
        run([self.args.cc, "-DKUDOVANE_CONTROL_STATIC", self.example, "-o", program,
             "-I" + os.path.join(self.args.source, "controlkit"),
             os.path.join(self.args.build, "lib", "libkudovanecontrol.a")] + system,
            "the example with the build's static library")
        self.add("the build's libkudovanecontrol.a", program)

    def build_with_pkg_config(self):
        # Natively the prefix's files come before the system's; for MinGW-w64 they are the only ones.
        pkgconfig = os.path.join(self.prefix, "lib", "pkgconfig")
        environment = dict(os.environ)
        environment.pop("PKG_CONFIG_PATH", None)
        environment.pop("PKG_CONFIG_LIBDIR", None)
        environment["PKG_CONFIG_LIBDIR" if self.windows else "PKG_CONFIG_PATH"] = pkgconfig

        def flags(*query):
            return run(["pkg-config"] + list(query), "pkg-config", env=environment).split()

        shared = os.path.join(self.programs, "pkg-config-shared" + self.exe)
        extra = [] if self.windows else ["-Wl,-rpath," + os.path.join(self.prefix, "lib")]
        run([self.args.cc, self.example, "-o", shared] + flags("--cflags", "--libs", "kudovanecontrol") + extra,
            "the example with pkg-config's kudovanecontrol")
        self.add("pkg-config, shared", shared)
        static = os.path.join(self.programs, "pkg-config-static" + self.exe)
        run([self.args.cc, self.example, "-o", static] + flags("--cflags", "--libs", "kudovanecontrol-static"),
            "the example with pkg-config's kudovanecontrol-static")
        self.add("pkg-config, static", static)
        if self.windows:
            # The import library made for Microsoft's linker; MinGW's links against it too.
            lib = os.path.join(self.programs, "import-library" + self.exe)
            run([self.args.cc, self.example, "-o", lib, "-I" + os.path.join(self.prefix, "include"),
                 os.path.join(self.prefix, "lib", "kudovanecontrol.lib")], "the example with kudovanecontrol.lib")
            self.add("kudovanecontrol.lib", lib)
            shutil.copy(os.path.join(self.prefix, "bin", "kudovanecontrol.dll"), self.programs)

    def build_with_find_package(self):
        build = os.path.join(self.top, "consumer")
        configure = ["cmake", "-S", os.path.join(self.args.source, "tests", "install", "consumer"), "-B", build,
                     "-DCMAKE_C_COMPILER=" + self.args.cc, "-DEXAMPLE=" + self.example]
        if self.args.toolchain:
            # The toolchain looks for packages only below MinGW-w64's root: the package is named.
            configure += ["-DCMAKE_TOOLCHAIN_FILE=" + self.args.toolchain,
                          "-DKudovane_DIR=" + os.path.join(self.prefix, "lib", "cmake", "Kudovane")]
        else:
            configure.append("-DCMAKE_PREFIX_PATH=" + self.prefix)
        run(configure, "configuring the find_package consumer")
        run(["cmake", "--build", build], "building the find_package consumer")
        self.add("find_package, Kudovane::control", os.path.join(build, "show-shared" + self.exe))
        self.add("find_package, Kudovane::control_static", os.path.join(build, "show-static" + self.exe))

    def install_python_module(self):
        venv = os.path.join(self.top, "venv")
        run([self.args.python, "-m", "venv", venv], "python -m venv")
        python = os.path.join(venv, "bin", "python")
        environment = dict(os.environ, PIP_DISABLE_PIP_VERSION_CHECK="1", PIP_NO_INPUT="1")
        run([python, "-m", "pip", "install", "--no-index", os.path.join(self.prefix, "share", "kudovane", "python")], "pip install", env=environment)
        # The module loads the library that came with it, from inside the environment.
        environment.pop("KUDOVANE_CONTROL_LIBRARY", None)
        found = run([python, "-c", "import kudovane_control; print(kudovane_control.library_path())"],
                    "importing kudovane_control", env=environment, cwd=self.top).strip()
        if not found.startswith(venv + os.sep):
            raise Failure("kudovane_control loads %s, not the library installed beside it" % found)
        # The example away from the source tree, so that it can only import the installed module.
        script = os.path.join(self.programs, "show_picture.py")
        shutil.copy(os.path.join(self.args.source, "examples", "show_picture.py"), script)
        self.consumers.append(("Python module in a virtual environment", [python, script]))


class Host:
    """The stand-in host with the plugin, in a run folder of its own, one source showing nothing."""

    def __init__(self, args, folder):
        self.args = args
        self.folder = folder
        self.windows = bool(args.wine)
        self.process = None
        plugins = os.path.join(folder, "plugins")
        os.makedirs(os.path.join(plugins, "ZorbanuKudovane"))
        for source, target in ((args.host, folder), (args.host_library, folder), (args.plugin, plugins)):
            shutil.copy(source, target)
        with open(os.path.join(folder, "scene.json"), "w") as scene:
            scene.write('{ "Kudovane": { "class": "QuendrixZorbanu\u76f4\u64adKudovane\u6e90\u63d2\u4ef6", '
                        '"x": 0, "y": 0, "cx": 64, "cy": 64, "data": { "path": "" } } }\n')
        self.log = os.path.join(folder, "host.log")

    def command(self, program):
        return [self.args.wine, program] if self.windows else [program]

    def path(self, path):
        """A file's path as the host process sees it."""
        return "Z:" + path.replace("/", "\\") if self.windows else path

    def start(self):
        program = os.path.join(self.folder, os.path.basename(self.args.host))
        self.process = subprocess.Popen(
            self.command(program) + ["--scene", "scene.json", "--realtime", "--fps", "30", "--frames", "0", "--log",
                                     "host.log", "--quiet", "--out", "frames", "--every", "15"],
            cwd=self.folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The first frame comes after the first Tick, whose poll opened the block for the source.
        wait_for(lambda: os.path.exists(os.path.join(self.folder, "frames", "frame-00000.png")),
                 "the host's first frame")

    def read_log(self):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as log:
                return log.read()
        except FileNotFoundError:
            return ""

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def show_each_picture(install, host, pictures):
    for number, (name, command) in enumerate(install.consumers):
        picture = os.path.join(pictures, "picture-%d.png" % number)
        png(picture, (number * 40 % 256, 255 - number * 40 % 256, 128))
        path = host.path(picture)
        program = command if command[0].endswith("python") else host.command(command[0]) + command[1:]
        output = run(program + [path, "0"], name)
        if " shows " + path not in output:
            raise Failure("%s said: %s" % (name, output))
        try:
            wait_for(lambda: path + "\n" in host.read_log(), "the host to take the picture of " + name)
        except Failure:
            raise Failure("%s: the host did not take %s\n%s" % (name, path, host.read_log()))
        print("install test: %s changed the host's picture; it said: %s" % (name, output.strip()), flush=True)


def main():
    args = parse_arguments()
    top = tempfile.mkdtemp(prefix="kudovane-install-")
    host = None
    try:
        install = Install(args, top)
        install.install()
        install.build_against_the_build_tree()
        install.build_with_pkg_config()
        install.build_with_find_package()
        if args.python:
            install.install_python_module()
        host = Host(args, os.path.join(top, "run"))
        host.start()
        pictures = os.path.join(top, "pictures")
        os.makedirs(pictures)
        show_each_picture(install, host, pictures)
    except (Failure, subprocess.TimeoutExpired) as failure:
        print("install test: %s\n(left in %s)" % (failure, top), file=sys.stderr)
        return 1
    finally:
        if host:
            host.stop()
    shutil.rmtree(top, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
