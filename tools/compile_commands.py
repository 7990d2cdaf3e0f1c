#!/usr/bin/env python3
"""Writes a compile_commands.json for firmware applications, so that clangd
and clang-tidy see target code with the flags it is really built with.

    tools/compile_commands.py -o compile_commands.json examples/hello-world tests/target/threads
    tools/compile_commands.py -o compile_commands.json --host build/compile_commands.json examples/*

Each application's compile commands are those of `make -Bn V=1` in its
directory (a dry run: nothing is compiled), with its own board, modules and
flags. A source file that several applications compile keeps the first
application's command; with --host, the host build's entries (CMake's
compile_commands.json) come first, so one file serves the whole tree.

A firmware entry also names the cross compiler's own header directories
(the C library's, libstdc++'s) with -isystem: clangd and clang-tidy read
the file as it is, without being told to ask that compiler (no
--query-driver). The compiler's private directory (its stddef.h and
intrinsics) is left to clang's own.
"""
import argparse
import functools
import json
import os
import shlex
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
COMPILERS = ("gcc", "g++")
# The build compiles through it: makefiles/object_cache.sh CACHE HEADER OBJECT SOURCE COMPILER FLAGS...
OBJECT_CACHE = "object_cache.sh"


@functools.cache
def system_includes(compiler, target_flags):
    """The directories `compiler` searches for <headers> with these target flags (the
    multilib they choose), but for its private one under lib/gcc."""
    language = "c++" if compiler.endswith("g++") else "c"
    run = subprocess.run([compiler, *target_flags, f"-x{language}", "-E", "-Wp,-v", "-"], input="",
                         capture_output=True, text=True)
    lines = [line.strip() for line in run.stderr.splitlines()]
    if "#include <...> search starts here:" not in lines:
        return ()
    found = lines[lines.index("#include <...> search starts here:") + 1:lines.index("End of search list.")]
    return tuple(path for path in map(os.path.realpath, found) if "/lib/gcc/" not in path)


def with_system_includes(words):
    """The command with the compiler's header directories, and without --specs: clang has no
    use for it (an error under -Werror), and the directories it selects are now named. Nor
    with -Werror=stack-usage=, the frame check clang does not have (unknown to it, an error)."""
    target = tuple(w for w in words if w.startswith(("-mcpu", "-mthumb", "-mfloat-abi", "-mfpu", "--specs")))
    own = [w for w in words if not w.startswith(("--specs", "-Werror=stack-usage="))]
    return own + [arg for path in system_includes(words[0], target) for arg in ("-isystem", path)]


def app_commands(app):
    """The compile entries of one application directory."""
    run = subprocess.run(["make", "--no-print-directory", "-Bn", "V=1", f"TARNBASE={ROOT}", "all"],
                         cwd=app, capture_output=True, text=True)
    if run.returncode:
        sys.exit(f"{app}: make -n failed:\n{run.stderr}")
    entries = []
    for line in run.stdout.splitlines():
        try:
            words = shlex.split(line)
        except ValueError:
            continue
        if words and words[0].endswith(OBJECT_CACHE):
            object_file, source = words[3:5]
            words = words[5:] + ["-c", source, "-o", object_file]
        if not words or not words[0].endswith(COMPILERS) or "-c" not in words:
            continue
        source = words[words.index("-c") + 1]
        entries.append({"directory": str(app), "arguments": with_system_includes(words),
                        "file": str((app / source).resolve())})
    return entries


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("-o", "--output", required=True)
    ap.add_argument("--host", help="the host build's compile_commands.json, merged in first")
    ap.add_argument("apps", nargs="+", help="application directories")
    args = ap.parse_args()

    entries = []
    if args.host and Path(args.host).exists():
        entries += json.loads(Path(args.host).read_text())
    for app in args.apps:
        entries += app_commands(Path(app).resolve())
    seen, merged = set(), []
    for entry in entries:
        key = str(Path(entry["directory"], entry["file"]).resolve())
        if key not in seen:
            seen.add(key)
            merged.append(entry)
    Path(args.output).write_text(json.dumps(merged, indent=1) + "\n")
    print(f"{args.output}: {len(merged)} files", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
