"""Python's way to the Kudovane controller library: choose what every Kudovane source of a
running host shows.

    import kudovane_control
    with kudovane_control.Controller() as controller:
        controller.show(r"C:\\pictures\\a.png")   # every source shows a.png
        ...                                       # keep it open while you run

The library is the file KUDOVANE_CONTROL_LIBRARY names when that is set, else the one
installed beside this module (libkudovanecontrol.so, or kudovanecontrol.dll on Windows),
else the system's usual search for that name. Calls that fail raise KudovaneError with the
library's result and its reason. The C header kudovane_control.h documents every call.
"""
import ctypes
import os
import threading

__all__ = ["Controller", "KudovaneError", "SourceStatus", "library", "library_path", "session", "version"]

# Results of the C calls (kudovane_result).
OK = 0
TIMEOUT = 1
BAD_ARGUMENT = -1
SYSTEM_ERROR = -2
WINDOW_TAKEN = -3
BAD_LAUNCH = -4

_LIBRARY_NAME = "kudovanecontrol.dll" if os.name == "nt" else "libkudovanecontrol.so"
_loaded = None
_loading = threading.Lock()
# Keeps the folder added to Windows' DLL search for as long as the module lives.
_dll_folder = None


class KudovaneError(Exception):
    """A call of the library failed: result is its kudovane_result, the message its reason."""

    def __init__(self, result, message):
        super().__init__(message)
        self.result = result


def library_path():
    """The file (or, for the system's search, the name) that library() loads."""
    chosen = os.environ.get("KUDOVANE_CONTROL_LIBRARY")
    if chosen:
        return chosen
    beside = os.path.join(os.path.dirname(os.path.abspath(__file__)), _LIBRARY_NAME)
    if os.path.exists(beside):
        return beside
    return _LIBRARY_NAME


def _declare(lib):
    handle = ctypes.c_void_p
    lib.kudovane_open.argtypes = [ctypes.POINTER(handle)]
    lib.kudovane_open.restype = ctypes.c_int
    lib.kudovane_close.argtypes = [handle]
    lib.kudovane_close.restype = None
    lib.kudovane_show.argtypes = [handle, ctypes.c_char_p, ctypes.c_int, ctypes.c_int]
    lib.kudovane_show.restype = ctypes.c_int
    lib.kudovane_clear.argtypes = [handle]
    lib.kudovane_clear.restype = ctypes.c_int
    lib.kudovane_write_text.argtypes = [handle, ctypes.c_char_p]
    lib.kudovane_write_text.restype = ctypes.c_int
    lib.kudovane_last_id.argtypes = [handle]
    lib.kudovane_last_id.restype = ctypes.c_int32
    lib.kudovane_session.argtypes = []
    lib.kudovane_session.restype = ctypes.c_char_p
    lib.kudovane_last_error.argtypes = []
    lib.kudovane_last_error.restype = ctypes.c_char_p
    lib.kudovane_version.argtypes = []
    lib.kudovane_version.restype = ctypes.c_char_p
    _declare_status(lib)


# What became of a source's last command (kudovane_state), and what a wait found
# (kudovane_outcome).
STATE_LOADING = 1
STATE_SHOWN = 2
STATE_FAILED = 3
STATE_EMPTY = 4
OUTCOME_SHOWN = 1
OUTCOME_FAILED = 2
OUTCOME_NOT_TAKEN = 3
OUTCOME_STILL_LOADING = 4

_TEXT_SIZE = 512
_PATH_SIZE = 1060
# Entries a status block holds.
_STATUS_ENTRIES = 64


class SourceStatus(ctypes.Structure):
    """kudovane_source_status: one source as the plugin last wrote it. Its texts are bytes
    of UTF-8; scene_id, source_id and picture give them as text."""
    _fields_ = [("scene", ctypes.c_char * _TEXT_SIZE), ("source", ctypes.c_char * _TEXT_SIZE),
                ("has_command", ctypes.c_int), ("command_id", ctypes.c_int32), ("state", ctypes.c_int),
                ("path", ctypes.c_char * _PATH_SIZE), ("path_cut", ctypes.c_int), ("width", ctypes.c_uint32),
                ("height", ctypes.c_uint32), ("host_process_id", ctypes.c_uint32),
                ("written_ms", ctypes.c_int64), ("stale", ctypes.c_int)]

    @property
    def scene_id(self):
        return _text(self.scene)

    @property
    def source_id(self):
        return _text(self.source)

    @property
    def picture(self):
        return _text(self.path)


def _declare_status(lib):
    handle = ctypes.c_void_p
    lib.kudovane_list_sources.argtypes = [handle, ctypes.POINTER(SourceStatus), ctypes.c_int,
                                          ctypes.POINTER(ctypes.c_int)]
    lib.kudovane_list_sources.restype = ctypes.c_int
    lib.kudovane_wait_shown.argtypes = [handle, ctypes.c_int32, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
    lib.kudovane_wait_shown.restype = ctypes.c_int


def library():
    """The loaded library, its calls declared for ctypes; loaded at the first use."""
    global _loaded, _dll_folder
    with _loading:
        if _loaded is None:
            path = library_path()
            folder = os.path.dirname(path)
            if os.name == "nt" and folder and hasattr(os, "add_dll_directory"):
                # What the DLL itself imports is looked for in its folder too.
                _dll_folder = os.add_dll_directory(os.path.abspath(folder))
            lib = ctypes.CDLL(path)
            _declare(lib)
            _loaded = lib
        return _loaded


def _text(value):
    return value.decode("utf-8", "replace") if value else ""


def _check(result):
    if result != OK:
        raise KudovaneError(result, _text(library().kudovane_last_error()))
    return result


def session():
    """The session this process's names live in natively ("default" unless KUDOVANE_SESSION
    says otherwise); None on Windows, where the names are the desktop session's."""
    value = library().kudovane_session()
    return value.decode("utf-8") if value is not None else None


def version():
    """The library's version, "MAJOR.MINOR.PATCH"."""
    return _text(library().kudovane_version())


class Controller:
    """An open command block: commands written through it stay there while it is open."""

    def __init__(self):
        self._handle = ctypes.c_void_p()
        _check(library().kudovane_open(ctypes.byref(self._handle)))

    def _open_handle(self):
        if not self._handle:
            raise KudovaneError(BAD_ARGUMENT, "the controller is closed")
        return self._handle

    def show(self, path, resize_a=1, resize_b=1):
        """Every source shows the picture at path (as the host process sees it); with either
        resize flag set an item keeps its on-screen scale when the size changes. Returns the
        command's id."""
        path = os.fspath(path)
        encoded = path.encode("utf-8") if isinstance(path, str) else path
        _check(library().kudovane_show(self._open_handle(), encoded, int(resize_a), int(resize_b)))
        return self.last_id

    def clear(self):
        """Every source shows no picture. Returns the command's (negative) id."""
        _check(library().kudovane_clear(self._open_handle()))
        return self.last_id

    def write_text(self, text):
        """Writes text into the command block as it is."""
        _check(library().kudovane_write_text(self._open_handle(), text.encode("utf-8")))

    @property
    def last_id(self):
        """The id of the last command this controller wrote; 0 before the first."""
        return int(library().kudovane_last_id(self._open_handle()))

    def list_sources(self):
        """The sources of the session's running hosts as each last wrote the status block: a
        list of SourceStatus, those of a host that has ended with stale set."""
        entries = (SourceStatus * _STATUS_ENTRIES)()
        count = ctypes.c_int()
        _check(library().kudovane_list_sources(self._open_handle(), entries, _STATUS_ENTRIES, ctypes.byref(count)))
        return list(entries[:min(count.value, _STATUS_ENTRIES)])

    def wait_shown(self, command_id, seconds):
        """Waits up to seconds until a running source shows command command_id, or every
        source that took it failed; returns OUTCOME_SHOWN, OUTCOME_FAILED, or, when the time
        ran out, OUTCOME_NOT_TAKEN or OUTCOME_STILL_LOADING."""
        outcome = ctypes.c_int()
        result = library().kudovane_wait_shown(self._open_handle(), int(command_id),
                                               min(max(0, int(seconds * 1000)), 2**31 - 1), ctypes.byref(outcome))
        if result not in (OK, TIMEOUT):
            _check(result)
        return outcome.value

    def close(self):
        """Closes the block; closing twice does nothing."""
        if self._handle:
            library().kudovane_close(self._handle)
            self._handle = ctypes.c_void_p()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def __del__(self):
        try:
            self.close()
        except Exception:
            pass
