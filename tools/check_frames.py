#!/usr/bin/env python3
"""Refuses a linked image with a stack frame the stack guard cannot catch.

The compiler checks the tree's and the application's own functions
(-Werror=stack-usage); archives were compiled elsewhere, so their frames are
read from the image's disassembly: every `sub sp, #imm` of a function the
map file says came from an archive (the C library, libgcc) must reserve at
most the guard's size less the largest write that can follow a frame (a
push or an exception frame), and a `sub sp` by a register (a frame sized at
run time) is refused outright.

A function that reserves its frame before it pushes anything (a leaf) may
run while its caller's frame is still unwritten: the two then count as
one. So the largest frame in the image and the largest such leaf frame,
with the write that follows, must fit the guard too. Interrupt handlers
(isr_*) run on the main stack, which has no guard, and --exempt names more
functions that do; chains of several such leaves are not looked for.

Usage: check_frames.py --guard G --step P --map IMAGE.map [--exempt NAME]...
                       [--objdump TOOL] IMAGE.elf
Prints one line per refusal and exits 1; silent and 0 otherwise.
"""
import argparse
import re
import subprocess
import sys
from dataclasses import dataclass

# An input section in the map: its name (alone on the line before when it
# is long), address, size and the file it came from.
SECTION = re.compile(r"^ (?P<name>\S+)?\s+0x(?P<addr>[0-9a-f]+)\s+0x(?P<size>[0-9a-f]+)\s+(?P<file>\S+)$")
ARCHIVE_MEMBER = re.compile(r"^(?P<archive>.*\.a)\((?P<member>[^)]+)\)$")
FUNCTION = re.compile(r"^(?P<addr>[0-9a-f]+) <(?P<name>[^>]+)>:$")
INSN = re.compile(r"^\s*(?P<addr>[0-9a-f]+):\s+(?P<text>.*)$")
# sub sp, #imm (16-bit), sub[.w] sp, sp, #imm and subw sp, sp, #imm.
SUB_IMM = re.compile(r"^sub(?:\.w|w)?\s+sp,\s*(?:sp,\s*)?#(?P<imm>\d+)")
SUB_REG = re.compile(r"^sub(?:\.w)?\s+sp,\s*(?:sp,\s*)?r\d+")
# A write that moves sp down: push, vpush, stmdb sp!, str... [sp, #-n]!.
PUSH = re.compile(r"^(?:push|vpush|stmdb(?:\.w)?\s+sp!|v?stmdb\s+sp!|str\S*\s+.*\[sp, #-\d+\]!)")


@dataclass
class Function:
    name: str
    address: int
    frame: int = 0  # the largest `sub sp, #imm`
    dynamic: bool = False  # a `sub sp` by a register
    leaf_frame: int = 0  # bytes reserved before the first push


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


def functions(disassembly):
    """Every function of the disassembly with the frames it reserves."""
    found = []
    pushed = True
    for line in disassembly.splitlines():
        m = FUNCTION.match(line)
        if m:
            found.append(Function(m.group("name"), int(m.group("addr"), 16)))
            pushed = False
            continue
        m = INSN.match(line)
        if m is None or not found:
            continue
        f = found[-1]
        text = m.group("text").split("@")[0].strip()
        imm = SUB_IMM.match(text)
        if imm:
            f.frame = max(f.frame, int(imm.group("imm")))
            if not pushed:
                f.leaf_frame = max(f.leaf_frame, int(imm.group("imm")))
        elif SUB_REG.match(text):
            f.dynamic = True
        elif PUSH.match(text):
            pushed = True
    return found


def origin_of(address, ranges):
    for start, end, origin in ranges:
        if start <= address < end:
            return origin
    return None


def refusals(found, ranges, guard, step, exempt):
    limit = guard - step
    for f in found:
        origin = origin_of(f.address, ranges)
        if origin is None:
            continue
        if f.dynamic:
            yield f"{f.name} ({origin}) reserves a frame sized at run time"
        elif f.frame > limit:
            yield f"{f.name} ({origin}) reserves a {f.frame}-byte frame; the stack guard catches frames of at most {limit} bytes"
    checked = [f for f in found if not f.name.startswith("isr_") and f.name not in exempt]
    largest = max(checked, key=lambda f: f.frame, default=None)
    leaf = max((f for f in checked if f is not largest), key=lambda f: f.leaf_frame, default=None)
    if largest is not None and leaf is not None and largest.frame + leaf.leaf_frame + step > guard:
        yield (f"{leaf.name} reserves {leaf.leaf_frame} bytes before it writes, and may run while the "
               f"{largest.frame} bytes {largest.name} reserves are unwritten: with a {step}-byte push or "
               f"exception frame after them, more than the {guard}-byte stack guard catches")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--guard", type=int, required=True, help="STACK_GUARD_SIZE")
    parser.add_argument("--step", type=int, required=True, help="the largest write that can follow a frame")
    parser.add_argument("--map", required=True)
    parser.add_argument("--exempt", action="append", default=[], help="a function that runs on the main stack only")
    parser.add_argument("--objdump", default="arm-none-eabi-objdump")
    parser.add_argument("elf")
    args = parser.parse_args()

    with open(args.map, encoding="utf-8", errors="replace") as f:
        ranges = archive_ranges(f.read())
    disassembly = subprocess.run([args.objdump, "-d", "--no-show-raw-insn", args.elf], check=True,
                                 capture_output=True, text=True).stdout
    found = refusals(functions(disassembly), ranges, args.guard, args.step, set(args.exempt))
    status = 0
    for refusal in found:
        print(f"{args.elf}: {refusal}: put the buffer in static memory, or raise STACK_GUARD_SIZE",
              file=sys.stderr)
        status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
