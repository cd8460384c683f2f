"""Builds the wheel of kudovane_control for pip: the module's folder as it is, with the
controller library the build or the install put beside the module. It needs nothing but
Python, so pip installs the folder without the network and without setuptools."""
import base64
import hashlib
import os
import re
import sysconfig
import zipfile

_HERE = os.path.dirname(os.path.abspath(__file__))
_PACKAGE = "kudovane_control"


def _project():
    """The name and version pyproject.toml gives."""
    with open(os.path.join(_HERE, "pyproject.toml"), encoding="utf-8") as text:
        project = text.read()
    name = re.search(r'^name = "([^"]+)"', project, re.M).group(1)
    version = re.search(r'^version = "([^"]+)"', project, re.M).group(1)
    summary = re.search(r'^description = "([^"]*)"', project, re.M).group(1)
    return name, version, summary


def _dist_info():
    name, version, summary = _project()
    folder = "%s-%s.dist-info" % (name.replace("-", "_"), version)
    metadata = ("Metadata-Version: 2.1\nName: %s\nVersion: %s\nSummary: %s\nLicense: MIT\n"
                "Requires-Python: >=3.8\n" % (name, version, summary))
    return folder, metadata


def _tag():
    # The library inside is built for this machine's platform.
    return "py3-none-" + re.sub(r"[-.]", "_", sysconfig.get_platform())


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return "%s,sha256=%s,%d\n" % (name, digest, len(data))


def get_requires_for_build_wheel(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    folder, metadata = _dist_info()
    os.makedirs(os.path.join(metadata_directory, folder), exist_ok=True)
    with open(os.path.join(metadata_directory, folder, "METADATA"), "w", encoding="utf-8") as out:
        out.write(metadata)
    return folder


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    name, version, _ = _project()
    folder, metadata = _dist_info()
    wheel = "%s-%s-%s.whl" % (name.replace("-", "_"), version, _tag())
    files = []
    package = os.path.join(_HERE, _PACKAGE)
    for entry in sorted(os.listdir(package)):
        path = os.path.join(package, entry)
        if os.path.isfile(path) and not entry.endswith(".pyc"):
            with open(path, "rb") as data:
                files.append((_PACKAGE + "/" + entry, data.read()))
    if not any(entry.endswith((".so", ".dll")) for entry, _ in files):
        raise RuntimeError("no controller library beside %s/__init__.py: install the folder cmake --install made"
                           % _PACKAGE)
    files.append((folder + "/METADATA", metadata.encode()))
    files.append((folder + "/WHEEL", ("Wheel-Version: 1.0\nGenerator: kudovane_build\nRoot-Is-Purelib: false\n"
                                      "Tag: %s\n" % _tag()).encode()))
    record = "".join(_record_line(entry, data) for entry, data in files) + folder + "/RECORD,,\n"
    files.append((folder + "/RECORD", record.encode()))
    with zipfile.ZipFile(os.path.join(wheel_directory, wheel), "w", zipfile.ZIP_DEFLATED) as out:
        for entry, data in files:
            info = zipfile.ZipInfo(entry, date_time=(1980, 1, 1, 0, 0, 0))
            info.external_attr = (0o755 if entry.endswith((".so", ".dll")) else 0o644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            out.writestr(info, data)
    return wheel
