#!/usr/bin/env python3
"""Refuses a linked image whose prebuilt code (the C library, libgcc: every
function the map file says came from an archive) reserves a stack frame the
stack guard cannot catch.

The compiler checks the tree's and the application's own functions
(-Werror=stack-usage); archives were compiled elsewhere, so their frames are
read from the image's disassembly: every `sub sp, #imm` must reserve at most
--limit bytes, and a `sub sp` by a register (a frame sized at run time) is
refused outright. The limit is the guard's size less the largest write that
can follow a frame (a push or an exception frame), which the build passes.

Usage: check_frames.py --limit N --map IMAGE.map [--objdump TOOL] IMAGE.elf
Prints one line per refused function and exits 1; silent and 0 otherwise.
"""
import argparse
import re
import subprocess
import sys

# An input section in the map: its name (alone on the line before when it
# is long), address, size and the file it came from.
SECTION = re.compile(r"^ (?P<name>\S+)?\s+0x(?P<addr>[0-9a-f]+)\s+0x(?P<size>[0-9a-f]+)\s+(?P<file>\S+)$")
ARCHIVE_MEMBER = re.compile(r"^(?P<archive>.*\.a)\((?P<member>[^)]+)\)$")
FUNCTION = re.compile(r"^(?P<addr>[0-9a-f]+) <(?P<name>[^>]+)>:$")
INSN = re.compile(r"^\s*(?P<addr>[0-9a-f]+):\s+(?P<text>.*)$")
# sub sp, #imm (16-bit), sub[.w] sp, sp, #imm and subw sp, sp, #imm.
SUB_IMM = re.compile(r"^sub(?:\.w|w)?\s+sp,\s*(?:sp,\s*)?#(?P<imm>\d+)")
SUB_REG = re.compile(r"^sub(?:\.w)?\s+sp,\s*(?:sp,\s*)?r\d+")


def archive_ranges(map_text):
    """(start, end, 'archive(member)') of every non-empty .text input section from an archive."""
    ranges = []
    pending = None
    in_text = False
    for line in map_text.splitlines():
        if line.startswith(".") and not line.startswith(" "):
            in_text = line.split()[0] == ".text"
            continue
        if not in_text:
            continue
        lone = re.match(r"^ (\.\S+)$", line)
        if lone:
            pending = lone.group(1)
            continue
        m = SECTION.match(line)
        if m is None:
            pending = None
            continue
        name = m.group("name") or pending
        pending = None
        origin = ARCHIVE_MEMBER.match(m.group("file"))
        size = int(m.group("size"), 16)
        if name is None or not name.startswith(".text") or origin is None or size == 0:
            continue
        start = int(m.group("addr"), 16)
        archive = origin.group("archive").rsplit("/", 1)[-1]
        ranges.append((start, start + size, f"{archive}({origin.group('member')})"))
    return sorted(ranges)


def frames(disassembly):
    """(function, address, reserved bytes or None for a register) of every sub sp."""
    function = "?"
    for line in disassembly.splitlines():
        m = FUNCTION.match(line)
        if m:
            function = m.group("name")
            continue
        m = INSN.match(line)
        if m is None:
            continue
        text = m.group("text").split("@")[0].strip()
        imm = SUB_IMM.match(text)
        if imm:
            yield function, int(m.group("addr"), 16), int(imm.group("imm"))
        elif SUB_REG.match(text):
            yield function, int(m.group("addr"), 16), None


def origin_of(address, ranges):
    for start, end, origin in ranges:
        if start <= address < end:
            return origin
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--limit", type=int, required=True)
    parser.add_argument("--map", required=True)
    parser.add_argument("--objdump", default="arm-none-eabi-objdump")
    parser.add_argument("elf")
    args = parser.parse_args()

    with open(args.map, encoding="utf-8", errors="replace") as f:
        ranges = archive_ranges(f.read())
    disassembly = subprocess.run([args.objdump, "-d", "--no-show-raw-insn", args.elf], check=True,
                                 capture_output=True, text=True).stdout
    refused = {}
    for function, address, size in frames(disassembly):
        origin = origin_of(address, ranges)
        if origin is None:
            continue
        if size is None or size > args.limit:
            worst = refused.get(function)
            if worst is None or (worst[1] is not None and (size is None or size > worst[1])):
                refused[function] = (origin, size)
    for function, (origin, size) in sorted(refused.items()):
        what = "a frame sized at run time" if size is None else f"a {size}-byte frame"
        print(f"{args.elf}: {function} ({origin}) reserves {what}; the stack guard catches frames of "
              f"at most {args.limit} bytes: call something else, or raise STACK_GUARD_SIZE",
              file=sys.stderr)
    return 1 if refused else 0


if __name__ == "__main__":
    sys.exit(main())
