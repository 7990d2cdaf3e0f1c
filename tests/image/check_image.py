#!/usr/bin/env python3
"""Checks the layout of a linked image with the binutils tools: the vector
table, the memory regions and their symbols, and that no floating-point
code or formatter is linked. Prints every failed check; exit status 1 if any."""

import argparse
import re
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
import board_metadata  # noqa: E402

FLASH_ORIGIN = 0x0001F000
RAM_ORIGIN = 0x20002800
ISR_STACKSIZE = 512
VECTOR_WORDS = 16 + 38

# Word of the vector table -> the handler it must hold (None: must be 0).
RESERVED_OR_ABSENT = [7, 8, 9, 10, 13] + [16 + irq for irq in (23, 24, 25, 30, 31)]
FIXED_HANDLERS = {
    1: "reset_handler_default",
    2: "nmi_default",
    3: "hard_fault_default",
    4: "mem_manage_default",
    5: "bus_fault_default",
    6: "usage_fault_default",
    11: "isr_svc",
    12: "debug_mon_default",
    14: "isr_pendsv",
    16 + 2: "isr_uart0",
}


def tool(name, *args):
    return subprocess.run(["arm-none-eabi-" + name, *args], check=True,
                          capture_output=True, text=True).stdout


def symbols(elf, kinds=None):
    """Name -> (address with the Thumb bit cleared, size) from nm, optionally
    only for the nm symbol types in `kinds`."""
    table = {}
    for line in tool("nm", "-S", elf).splitlines():
        fields = line.split()
        if len(fields) == 4:
            address, size, kind, name = fields
        elif len(fields) == 3:
            (address, kind, name), size = fields, "0"
        else:
            continue
        if kinds is None or kind in kinds:
            table[name] = (int(address, 16) & ~1, int(size, 16))
    return table


def sections(elf):
    """Name -> (address, size) of the allocated sections, from readelf."""
    table = {}
    pattern = re.compile(r"\]\s+(\S+)\s+\S+\s+([0-9a-f]{8})\s+[0-9a-f]+\s+([0-9a-f]+)")
    for line in tool("readelf", "-SW", elf).splitlines():
        match = pattern.search(line)
        if match:
            table[match.group(1)] = (int(match.group(2), 16), int(match.group(3), 16))
    return table


def words(elf, section, start, count):
    """`count` little-endian words of `section` from address `start`."""
    dump = tool("objdump", "-s", "-j", section, f"--start-address={start:#x}",
                f"--stop-address={start + 4 * count:#x}", elf)
    data = bytearray()
    for line in dump.splitlines():
        match = re.match(r"^ ([0-9a-f]+) ((?:[0-9a-f]{2,8} ?){1,4})", line)
        if match and int(match.group(1), 16) >= start:
            data += bytes.fromhex(match.group(2).replace(" ", ""))
    return [int.from_bytes(data[i:i + 4], "little") for i in range(0, 4 * count, 4)]


def floating_point_instructions(elf):
    """Disassembled lines whose mnemonic is a VFP instruction or a CP10/CP11 access."""
    found = []
    for line in tool("objdump", "-d", elf).splitlines():
        fields = line.split("\t")
        if len(fields) >= 3 and (re.match(r"v[a-z]", fields[2])
                                 or re.search(r"\bp1[01]\b", "\t".join(fields[2:]))):
            found.append(line.strip())
    return found


class Checker:
    def __init__(self):
        self.failures = 0
        self.elf = ""

    def expect(self, condition, what):
        if not condition:
            print(f"FAIL: {self.elf}: {what}")
            self.failures += 1


def check_image(elf, check, ram_end):
    check.elf = elf
    sym = symbols(elf)
    sec = sections(elf)

    def addr(name):
        return sym.get(name, (None, 0))[0]

    text_address = sec.get(".text", (None, 0))[0]
    check.expect(text_address == FLASH_ORIGIN, f".text starts at {FLASH_ORIGIN:#x}")
    check.expect(addr("interrupt_vector") == FLASH_ORIGIN, "interrupt_vector is first in .text")
    check.expect(sym.get("interrupt_vector", (0, 0))[1] == 4 * VECTOR_WORDS,
                 f"interrupt_vector has {VECTOR_WORDS} words")
    check.expect(addr("_sfixed") == FLASH_ORIGIN, "_sfixed is the flash origin")

    table = words(elf, ".text", FLASH_ORIGIN, VECTOR_WORDS)
    check.expect(len(table) == VECTOR_WORDS, "the vector table can be read")
    if len(table) != VECTOR_WORDS:
        return
    check.expect(table[0] == addr("_estack") == RAM_ORIGIN + ISR_STACKSIZE,
                 f"word 0 is _estack = {RAM_ORIGIN + ISR_STACKSIZE:#x} (got {table[0]:#x})")
    for n in range(1, VECTOR_WORDS):
        if table[n]:
            check.expect(table[n] & 1, f"word {n} ({table[n]:#x}) has bit 0 set")
    for n in RESERVED_OR_ABSENT:
        check.expect(table[n] == 0, f"word {n} is 0 (got {table[n]:#x})")
    for n, name in FIXED_HANDLERS.items():
        check.expect(addr(name) is not None and table[n] & ~1 == addr(name),
                     f"word {n} is {name}")
    dummy = addr("dummy_handler")
    check.expect(dummy is not None and addr("isr_uart0") != dummy, "isr_uart0 is the driver's own")
    handled = set(FIXED_HANDLERS) | set(RESERVED_OR_ABSENT) | {0}
    for n in range(15, VECTOR_WORDS):
        if n not in handled:
            check.expect(table[n] & ~1 == dummy, f"word {n} (unhandled) is dummy_handler")
    for name, (address, _) in symbols(elf, "TtWw").items():
        if name.startswith("isr_") and name not in ("isr_uart0", "isr_svc", "isr_pendsv"):
            check.expect(address == dummy, f"{name} resolves to dummy_handler")

    check.expect(sym.get("isr_stack") == (RAM_ORIGIN, ISR_STACKSIZE),
                 f"isr_stack spans {RAM_ORIGIN:#x}-{RAM_ORIGIN + ISR_STACKSIZE:#x}")
    check.expect(addr("_sram") == addr("_sstack") == RAM_ORIGIN, "_sram = _sstack = RAM origin")
    check.expect(addr("_eram") == addr("_eheap") == ram_end, f"_eram = _eheap = {ram_end:#x}")
    check.expect(addr("_srelocate") == addr("_estack"), ".relocate follows the ISR stack")
    check.expect(addr("_szero") == addr("_sbss") == addr("_erelocate"), ".bss follows .relocate")
    check.expect(addr("_ezero") == addr("_ebss") == addr("_sheap"), "_sheap = _ezero")
    for name in (".stack", ".relocate", ".bss"):
        check.expect(name in sec, f"section {name} exists")

    etext = addr("_etext")
    check.expect(addr("_efixed") == etext, "_efixed = _etext")
    for name in ("__preinit_array_start", "__preinit_array_end", "__init_array_start",
                 "__init_array_end", "__fini_array_start", "__fini_array_end"):
        check.expect(addr(name) == etext, f"{name} = _etext")
    for name in (".preinit_array", ".init_array", ".fini_array"):
        check.expect(sec.get(name, (0, 0))[1] == 0, f"{name} is empty")

    heap_top = addr("heap_top")
    check.expect(heap_top is not None, "heap_top exists")
    if heap_top is not None:
        initial = words(elf, ".relocate", heap_top, 1)
        check.expect(initial == [addr("_sheap") + 4], "heap_top starts at _sheap + 4")

    check.expect("_printf_float" not in sym, "_printf_float is not linked")
    fp = floating_point_instructions(elf)
    check.expect(not fp, "no floating-point instruction" + "".join("\n  " + l for l in fp[:5]))


def check_first_stage(elf, check):
    check.elf = elf
    sym = symbols(elf)
    table = words(elf, ".text", 0, VECTOR_WORDS)
    check.expect(len(table) == VECTOR_WORDS, "the first stage's vector table can be read")
    if len(table) != VECTOR_WORDS:
        return
    check.expect(table[1] & 1 and table[1] & ~1 == sym.get("first_stage_reset", (None,))[0],
                 "first stage word 1 is its reset entry")
    forward = sym.get("first_stage_forward", (None,))[0]
    for n in range(2, VECTOR_WORDS):
        check.expect(table[n] & 1 and table[n] & ~1 == forward,
                     f"first stage word {n} forwards to the image")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("elf", nargs="+", help="linked images")
    parser.add_argument("--first-stage", help="the first stage's ELF, checked too")
    parser.add_argument("--board", default=board_metadata.DEFAULT_BOARD, help="the board the images are built for")
    args = parser.parse_args()
    ram_end = int(board_metadata.load(args.board)["ram_end"], 16)
    check = Checker()
    for elf in args.elf:
        check_image(elf, check, ram_end)
    if args.first_stage:
        check_first_stage(args.first_stage, check)
    if check.failures:
        print(f"{check.failures} check(s) failed")
        return 1
    print("image layout as required: " + " ".join(args.elf))
    return 0


if __name__ == "__main__":
    sys.exit(main())
