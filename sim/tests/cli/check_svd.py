#!/usr/bin/env python3
"""Checks nrf52sim's --write-svd file against the emulated chip itself.

    check_svd.py NRF52SIM IMAGE [--machine NAME] [OPTION...]

(the options go to the run under the debugger, e.g. --first-stage FILE).

Writes the machine's SVD file (nrf52dk's unless another is named) and
parses it back (xml.etree): the file must
be well formed as CMSIS-SVD has it (unique names, registers inside their
peripheral's block and not overlapping, fields inside their register), it
must agree with a few facts of the nRF52832's datasheet (where the board
carries that chip), and every readable register
it lists must read its resetValue through the simulator's GDB server before
the first instruction runs: the file and the model's register tables say
the same thing, and the debugger reads peripheral registers.
"""

import re
import socket
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

ACCESS = {"read-only", "write-only", "read-write"}
WRITES = {"oneToClear", "oneToSet"}
# (peripheral, base, interrupt, register, offset, reset, elements) as the
# nRF52832's datasheet gives them.
CHIPS = {"nrf52dk": "nRF52832", "nrf52840dk": "nRF52840"}
DATASHEET = [
    ("CLOCK_POWER", 0x40000000, 0, "TASKS_HFCLKSTART", 0x000, 0, 1),
    ("UART0", 0x40002000, 2, "BAUDRATE", 0x524, 0x04000000, 1),
    ("UART0", 0x40002000, 2, "PSELTXD", 0x50C, 0xFFFFFFFF, 1),
    ("GPIOTE", 0x40006000, 6, "CONFIG[%s]", 0x510, 0, 8),
    ("TIMER0", 0x40008000, 8, "CC[%s]", 0x540, 0, 4),
    ("TIMER3", 0x4001A000, 26, "CC[%s]", 0x540, 0, 6),
    ("TIMER4", 0x4001B000, 27, "PRESCALER", 0x510, 4, 1),
    ("RTC0", 0x4000B000, 11, "CC[%s]", 0x540, 0, 3),
    ("RTC1", 0x40011000, 17, "EVENTS_COMPARE[%s]", 0x140, 0, 4),
    ("RTC2", 0x40024000, 36, "COUNTER", 0x504, 0, 1),
    ("NVMC", 0x4001E000, None, "ICACHECNF", 0x540, 0, 1),
    ("GPIO_P0", 0x50000000, None, "PIN_CNF[%s]", 0x700, 2, 32),
]


def fail(text):
    sys.exit(f"check_svd: {text}")


def number(element, tag):
    text = element.findtext(tag)
    if text is None:
        fail(f"{element.findtext('name')}: no <{tag}>")
    return int(text, 0)


def registers_of(svd):
    """{peripheral name: (base, interrupt or None, block size, {register name: element})}."""
    peripherals = {}
    for p in svd.iter("peripheral"):
        name = p.findtext("name")
        if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", name or "") or name in peripherals:
            fail(f"peripheral name {name!r} is not a unique identifier")
        irq = p.find("interrupt")
        registers = {}
        for r in p.iter("register"):
            rname = r.findtext("name")
            if rname in registers:
                fail(f"{name}: register {rname} twice")
            registers[rname] = r
        peripherals[name] = (number(p, "baseAddress"), number(irq, "value") if irq is not None else None,
                             number(p.find("addressBlock"), "size"), registers)
    return peripherals


def words(register):
    """The offsets one register element or array covers."""
    count = int(register.findtext("dim") or "1")
    step = int(register.findtext("dimIncrement") or "4", 0)
    return [number(register, "addressOffset") + step * n for n in range(count)]


def check_structure(peripherals):
    for name, (base, _, size, registers) in peripherals.items():
        taken = {}
        for rname, r in registers.items():
            if r.findtext("access") not in ACCESS:
                fail(f"{name}.{rname}: access {r.findtext('access')!r}")
            if r.findtext("modifiedWriteValues") not in WRITES | {None}:
                fail(f"{name}.{rname}: modifiedWriteValues {r.findtext('modifiedWriteValues')!r}")
            if ("[%s]" in rname) != (r.find("dim") is not None):
                fail(f"{name}.{rname}: an array's name has [%s], and only an array's")
            for offset in words(r):
                if offset % 4 or offset >= size:
                    fail(f"{name}.{rname}: offset {offset:#x} outside the block or misaligned")
                if offset in taken:
                    fail(f"{name}: {rname} and {taken[offset]} both at {offset:#x}")
                taken[offset] = rname
            bits = 0
            for f in r.iter("field"):
                lsb, width = number(f, "bitOffset"), number(f, "bitWidth")
                mask = ((1 << width) - 1) << lsb
                if width < 1 or lsb + width > 32 or bits & mask:
                    fail(f"{name}.{rname}.{f.findtext('name')}: bits {lsb}+{width} outside or overlapping")
                bits |= mask
            if number(r, "resetValue") >> 32:
                fail(f"{name}.{rname}: reset value wider than 32 bits")


def check_datasheet(peripherals):
    for pname, base, irq, rname, offset, reset, elements in DATASHEET:
        if pname not in peripherals:
            fail(f"no peripheral {pname}")
        got_base, got_irq, _, registers = peripherals[pname]
        if (got_base, got_irq) != (base, irq):
            fail(f"{pname}: base {got_base:#x} interrupt {got_irq}, the datasheet says {base:#x} and {irq}")
        r = registers.get(rname)
        if r is None:
            fail(f"{pname}: no register {rname}")
        got = (number(r, "addressOffset"), number(r, "resetValue"), len(words(r)))
        if got != (offset, reset, elements):
            fail(f"{pname}.{rname}: offset, reset, elements {got}, the datasheet says {(offset, reset, elements)}")


class Remote:
    """Just enough of GDB's remote protocol to read and write memory."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=30)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buffer = b""

    def send(self, text):
        data = text.encode()
        self.sock.sendall(b"$%s#%02x" % (data, sum(data) & 0xFF))

    def packet(self, text):
        self.send(text)
        while True:
            start = self.buffer.find(b"$")
            end = self.buffer.find(b"#", start + 1) if start >= 0 else -1
            if start >= 0 and end >= 0 and len(self.buffer) >= end + 3:
                reply, self.buffer = self.buffer[start + 1:end], self.buffer[end + 3:]
                self.sock.sendall(b"+")
                return reply.decode()
            chunk = self.sock.recv(4096)
            if not chunk:
                fail(f"the GDB server closed the connection after {text!r}")
            self.buffer += chunk

    def read_word(self, addr):
        reply = self.packet(f"m{addr:x},4")
        if not re.fullmatch(r"[0-9a-f]{8}", reply):
            fail(f"reading {addr:#010x} through the debugger: {reply!r}")
        return int.from_bytes(bytes.fromhex(reply), "little")


def check_through_debugger(sim, machine, image, options, peripherals):
    process = subprocess.Popen([sim, "--machine", machine, *options, "--gdb", "0", image],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        port = None
        for line in process.stderr:
            match = re.search(r"127\.0\.0\.1:(\d+)", line)
            if match:
                port = int(match.group(1))
                break
        if port is None:
            fail("the simulator never said its GDB port")
        remote = Remote(port)
        read = 0
        for pname, (base, _, _, registers) in peripherals.items():
            for rname, r in registers.items():
                if r.findtext("access") == "write-only":
                    continue
                for offset in words(r):
                    value = remote.read_word(base + offset)
                    if value != number(r, "resetValue"):
                        fail(f"{pname}.{rname} at {base + offset:#010x} reads {value:#x} through the debugger, "
                             f"the SVD says {number(r, 'resetValue'):#x}")
                    read += 1
        # A debugger's write reaches the model; a register the model lacks
        # reads as 0 with a warning.
        uart = peripherals["UART0"][0]
        if remote.packet(f"M{uart + 0x524:x},4:00e0d701") != "OK" or remote.read_word(uart + 0x524) != 0x01D7E000:
            fail("a debugger's write of UART0 BAUDRATE did not stick")
        if remote.read_word(0x40002600) != 0:
            fail("UART0's unmodelled offset 0x600 does not read 0")
        remote.send("k")  # no reply: the simulator ends
        _, errors = process.communicate(timeout=30)
        if "the debugger read unmodelled register at offset 0x600" not in errors:
            fail(f"no warning for the unmodelled register; the simulator said:\n{errors}")
        return read
    finally:
        if process.poll() is None:
            process.kill()


def main():
    sim, image, options = sys.argv[1], sys.argv[2], sys.argv[3:]
    machine = "nrf52dk"
    if options[:1] == ["--machine"]:
        machine, options = options[1], options[2:]
    chip = CHIPS[machine]
    with tempfile.TemporaryDirectory() as tmp:
        path = Path(tmp) / f"{chip}.svd"
        written = subprocess.run([sim, "--machine", machine, "--write-svd", str(path)], capture_output=True, text=True)
        if written.returncode != 0:
            fail(f"--write-svd ended with {written.returncode}: {written.stderr}")
        svd = ET.parse(path).getroot()
    if svd.tag != "device" or svd.findtext("name") != chip:
        fail(f"the root is not the {chip} <device>")
    peripherals = registers_of(svd)
    check_structure(peripherals)
    if chip == "nRF52832":
        check_datasheet(peripherals)
    read = check_through_debugger(sim, machine, image, options, peripherals)
    print(f"check_svd: {len(peripherals)} peripherals, {read} register words read back at their reset values")


if __name__ == "__main__":
    main()
