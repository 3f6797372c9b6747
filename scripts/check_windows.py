"""The work of scripts/check-windows: every translation unit of src/, and the sources the build
generates for it, compiled with -fsyntax-only as Windows code. Flags come from the Linux build's
compile_commands.json with the Linux-only ones swapped for what a MinGW-w64 build of Qt 6 uses."""

import concurrent.futures
import json
import os
import shlex
import subprocess
import sys
import tempfile
import time
from pathlib import Path

COMPILER = "x86_64-w64-mingw32-g++-posix"
RESOURCE_COMPILER = "x86_64-w64-mingw32-windres"

# What Qt's CMake gives every target on Windows (Qt6::Platform), MinGW's own included.
WINDOWS_DEFINES = ["-DUNICODE", "-D_UNICODE", "-DWIN32", "-DWIN64", "-D_WIN64",
                   "-D_ENABLE_EXTENDED_ALIGNED_STORAGE", "-DMINGW_HAS_SECURE_API=1"]

# Third-party headers the Linux compiler finds in /usr/include without being told. The cross
# compiler must not search /usr/include (it would find Linux's C library), so only these are shown
# to it, through a folder of links.
THIRD_PARTY_HEADERS = ["nlohmann", "simdjson.h", "qrencode.h", "qt6keychain"]

# Generated sources that are data, not code of ours: resources and the QML bytecode caches.
GENERATED_SKIPPED = ("/.rcc/",)


def windows_flags(command, source, shim):
    """The Linux command's flags as Windows ones, for a syntax-only run on `source`."""
    words = shlex.split(command)[1:]
    flags = []
    skip_next = False
    for word in words:
        if skip_next:
            skip_next = False
            continue
        if word in ("-o", "-MF", "-MT", "-MQ"):
            skip_next = True
            continue
        if word in ("-c", "-fPIC", "-fpic", "-g", "-MD", "-MMD") or word == source:
            continue
        if word.startswith(("-O", "-fsanitize", "-fno-sanitize", "-fno-omit-frame-pointer")):
            continue
        flags.append(swap_mkspec(word))
    if "-Werror" not in flags:
        flags.append("-Werror")
    return flags + WINDOWS_DEFINES + ["-isystem", str(shim), "-fsyntax-only", source]


def wanted(source, root, build):
    """Sources of src/, and what the build generates for src/'s targets."""
    if source.startswith(str(root / "src") + "/"):
        return True
    if source.startswith(str(build / "src") + "/"):
        return not any(part in source for part in GENERATED_SKIPPED)
    return False


def windows_mocs(build, temp, pool):
    """Runs moc again the way a Windows build would, with the cross compiler's predefined macros
    (Q_OS_WIN and all), so a signal, slot or base class that only Windows has is in its output.
    Gives each target's Linux mocs_compilation.cpp mapped to its Windows twin, and moc's failures."""
    predefs = temp / "moc_predefs_windows.h"
    predefined = subprocess.run([COMPILER, "-std=c++20", "-dM", "-E", "-x", "c++", "-"] + WINDOWS_DEFINES,
                                stdin=subprocess.DEVNULL, capture_output=True, text=True, check=True)
    predefs.write_text(predefined.stdout)

    twins = {}
    jobs = []
    for info_path in sorted((build / "src").rglob("AutogenInfo.json")):
        info = json.loads(info_path.read_text())
        compilation = Path(info.get("MOC_COMPILATION_FILE") or "")
        if not compilation.is_file():
            continue
        folder = temp / "moc" / info_path.parent.name
        folder.mkdir(parents=True)
        moc = [info["QT_MOC_EXECUTABLE"], "--include", str(predefs)]
        moc += ["-D" + name for name in info["MOC_DEFINITIONS"]] + WINDOWS_DEFINES
        moc += ["-I" + swap_mkspec(path) for path in info["MOC_INCLUDES"]] + info["MOC_OPTIONS"]
        for header, _, output, *_ in info["HEADERS"]:
            # Only headers that made moc output on Linux; the compilation file includes just those.
            if output and (Path(info["BUILD_DIR"]) / output).is_file():
                (folder / output).parent.mkdir(parents=True, exist_ok=True)
                jobs.append((header, str(build), moc + ["-o", str(folder / output), header]))
        twin = folder / compilation.name
        twin.write_text(compilation.read_text())
        twins[str(compilation)] = str(twin)

    failures = [(source, errors) for source, code, errors, _ in pool.map(compile_one, jobs) if code != 0]
    return twins, len(jobs), failures


def swap_mkspec(path):
    """The Linux platform definition of qmake's world; the Windows one sits beside it."""
    return path[: -len("linux-g++")] + "win32-g++" if path.endswith("/mkspecs/linux-g++") else path


def make_shim(folder):
    for name in THIRD_PARTY_HEADERS:
        target = Path("/usr/include") / name
        if target.exists():
            (folder / name).symlink_to(target)


def compile_one(job):
    source, directory, command = job
    started = time.monotonic()
    done = subprocess.run(command, cwd=directory, capture_output=True, text=True)
    return source, done.returncode, done.stderr, time.monotonic() - started


def resource_jobs(root, output):
    """The Windows resource scripts (the program's icon), which only a Windows build compiles."""
    return [(str(script), str(root), [RESOURCE_COMPILER, "-i", str(script), "-o", str(output / (script.stem + ".res.o"))])
            for script in sorted((root / "src").rglob("*.rc"))]


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
    # Any further words keep only the sources whose path contains one of them.
    only = sys.argv[2:]
    root = Path.cwd().resolve()

    with open(build / "compile_commands.json") as file:
        entries = json.load(file)

    workers = os.cpu_count() or 1
    with tempfile.TemporaryDirectory(prefix="tarn-windows-") as temp, \
            concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        shim = Path(temp)
        make_shim(shim)
        started = time.monotonic()
        twins, mocs, moc_failures = windows_mocs(build, shim, pool)
        for header, errors in moc_failures:
            print(f"FAIL moc {os.path.relpath(header, root)}\n{errors}", flush=True)

        jobs = []
        seen = set()
        for entry in entries:
            source = entry["file"]
            if not wanted(source, root, build) or source in seen:
                continue
            if only and not any(word in source for word in only):
                continue
            seen.add(source)
            command = entry.get("command") or shlex.join(entry["arguments"])
            flags = windows_flags(command, source, shim)
            if source in twins:
                flags[-1] = twins[source]
            jobs.append((source, entry["directory"], [COMPILER] + flags))
        jobs += [job for job in resource_jobs(root, shim) if not only or any(word in job[0] for word in only)]
        if not jobs:
            print("check-windows: nothing to compile; is the build folder configured?", file=sys.stderr)
            return 1

        print(f"check-windows: {mocs} headers through moc, then {len(jobs)} translation units and"
              f" resource scripts as Windows code with {COMPILER}", flush=True)
        failures = [os.path.relpath(header, root) for header, _ in moc_failures]
        for source, code, errors, seconds in pool.map(compile_one, jobs):
            shown = os.path.relpath(source, root)
            if code != 0:
                failures.append(shown)
                print(f"FAIL {shown}\n{errors}", flush=True)
            elif errors.strip():
                print(f"ok   {shown} ({seconds:.1f} s)\n{errors}", flush=True)

        took = time.monotonic() - started
        if failures:
            print(f"check-windows: {len(failures)} failed ({took:.0f} s): " + ", ".join(failures),
                  file=sys.stderr)
            return 1
        print(f"check-windows: all {len(jobs)} compiled as Windows code ({took:.0f} s)")
        return 0


if __name__ == "__main__":
    sys.exit(main())
