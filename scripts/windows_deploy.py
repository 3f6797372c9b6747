#!/usr/bin/env python3
"""Lays out beside Windows programs what they need to run: the DLLs they import (found in the Qt
prefix and the MinGW-w64 runtime folders, followed through their own imports), Qt's plugins, the
QML modules and a qt.conf that points Qt at them. windeployqt does this on Windows; it does not
run on Linux.

    windows_deploy.py --prefix QT_PREFIX --dest FOLDER EXE_OR_DLL...
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys

OBJDUMP = "x86_64-w64-mingw32-objdump"

# Plugins the program loads by name at run time, which no import table shows.
PLUGINS = [
    "platforms/qwindows.dll",  # the window system
    "platforms/qoffscreen.dll",  # rendering without a display (tests, screenshots)
    "tls/qschannelbackend.dll",  # HTTPS through Windows' own TLS
    "tls/qcertonlybackend.dll",
    "imageformats/qico.dll",  # the tray and window icons
    "networkinformation/qnetworklistmanager.dll",  # network changes
]

# QML modules of Qt that the screens import, with what they import in turn.
QML_MODULES = ["QtQml", "QtQuick"]
QML_SKIP = {"QtQuick/Controls/designer", "QtQuick/Particles", "QtQuick/Dialogs", "QtQuick/Scene2D",
            "QtQuick/Scene3D", "QtQuick/VirtualKeyboard", "QtTest"}

QT_CONF = "[Paths]\nPrefix = .\nPlugins = plugins\nQmlImports = qml\n"


def runtime_folders():
    """The posix-thread GCC's runtime DLLs (libstdc++, libgcc_s_seh) and winpthread."""
    found = glob.glob("/usr/lib/gcc/x86_64-w64-mingw32/*-posix")
    found += ["/usr/x86_64-w64-mingw32/lib"]
    return [f for f in sorted(found, reverse=True) if os.path.isdir(f)]


def imports(path):
    out = subprocess.run([OBJDUMP, "-p", path], check=True, capture_output=True, text=True).stdout
    return [line.split("DLL Name:")[1].strip() for line in out.splitlines() if "DLL Name:" in line]


def copy_if_newer(source, target):
    if os.path.exists(target) and os.path.getmtime(target) >= os.path.getmtime(source):
        return
    os.makedirs(os.path.dirname(target), exist_ok=True)
    shutil.copy2(source, target)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--dest", required=True)
    parser.add_argument("--with-tests", action="store_true", help="also the QtTest QML module")
    parser.add_argument("binaries", nargs="+")
    args = parser.parse_args()

    search = [os.path.join(args.prefix, "bin")] + runtime_folders()
    todo = list(args.binaries)
    for plugin in PLUGINS:
        source = os.path.join(args.prefix, "plugins", plugin)
        if os.path.exists(source):
            target = os.path.join(args.dest, "plugins", plugin)
            copy_if_newer(source, target)
            todo.append(target)

    qml_root = os.path.join(args.prefix, "qml")
    skip = set(QML_SKIP) - ({"QtTest"} if args.with_tests else set())
    modules = QML_MODULES + (["QtTest"] if args.with_tests else [])
    for module in modules:
        for folder, dirs, files in os.walk(os.path.join(qml_root, module)):
            relative = os.path.relpath(folder, qml_root)
            dirs[:] = [d for d in dirs if os.path.join(relative, d).replace(os.sep, "/") not in skip]
            for name in files:
                target = os.path.join(args.dest, "qml", relative, name)
                copy_if_newer(os.path.join(folder, name), target)
                if name.endswith(".dll"):
                    todo.append(target)

    seen = set()
    missing = set()
    while todo:
        binary = todo.pop()
        for dll in imports(binary):
            key = dll.lower()
            if key in seen:
                continue
            seen.add(key)
            source = next((os.path.join(d, dll) for d in search if os.path.exists(os.path.join(d, dll))), None)
            if source is None:
                missing.add(dll)  # Windows' own (KERNEL32.dll, USER32.dll…)
                continue
            target = os.path.join(args.dest, dll)
            copy_if_newer(source, target)
            todo.append(target)

    with open(os.path.join(args.dest, "qt.conf"), "w", encoding="ascii") as conf:
        conf.write(QT_CONF)
    ours = [m for m in missing if m.lower().startswith(("qt6", "lib", "qcoro", "simdjson"))]
    if ours:
        print("windows_deploy: not found: " + ", ".join(sorted(ours)), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
