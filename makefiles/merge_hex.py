#!/usr/bin/env python3
"""Merges Intel HEX files into one, so that a single file programs the
first stage and the image together. Overlapping data is an error; the start
address is taken from the first file that has one."""

import argparse
import sys


def read_hex(path):
    """Returns ({address: byte}, start address or None) of one Intel HEX file."""
    data = {}
    start = None
    base = 0
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line:
                continue
            where = f"{path}:{number}"
            if not line.startswith(":"):
                raise ValueError(f"{where}: not an Intel HEX record")
            raw = bytes.fromhex(line[1:])
            if len(raw) < 5 or len(raw) != raw[0] + 5:
                raise ValueError(f"{where}: bad record length")
            if sum(raw) & 0xFF:
                raise ValueError(f"{where}: bad checksum")
            offset, kind, payload = int.from_bytes(raw[1:3], "big"), raw[3], raw[4:-1]
            if kind == 0x00:
                for i, byte in enumerate(payload):
                    data[base + offset + i] = byte
            elif kind == 0x01:
                break
            elif kind == 0x02:
                base = int.from_bytes(payload, "big") << 4
            elif kind == 0x04:
                base = int.from_bytes(payload, "big") << 16
            elif kind in (0x03, 0x05):
                start = start if start is not None else (kind, payload)
            else:
                raise ValueError(f"{where}: unknown record type {kind:#04x}")
    return data, start


def record(kind, offset, payload):
    raw = bytes([len(payload)]) + offset.to_bytes(2, "big") + bytes([kind]) + payload
    return ":" + (raw + bytes([-sum(raw) & 0xFF])).hex().upper()


def write_hex(data, start, out):
    lines = []
    upper = None
    addresses = sorted(data)
    i = 0
    while i < len(addresses):
        address = addresses[i]
        if address >> 16 != upper:
            upper = address >> 16
            lines.append(record(0x04, 0, upper.to_bytes(2, "big")))
        # A record holds up to 16 contiguous bytes within one 64 KiB segment.
        chunk = bytearray()
        while (i < len(addresses) and addresses[i] == address + len(chunk)
               and len(chunk) < 16 and addresses[i] >> 16 == upper):
            chunk.append(data[addresses[i]])
            i += 1
        lines.append(record(0x00, address & 0xFFFF, bytes(chunk)))
    if start is not None:
        lines.append(record(start[0], 0, start[1]))
    lines.append(record(0x01, 0, b""))
    out.write("\n".join(lines) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("-o", "--output", required=True)
    parser.add_argument("inputs", nargs="+")
    args = parser.parse_args()
    merged = {}
    start = None
    try:
        for path in args.inputs:
            data, file_start = read_hex(path)
            overlap = merged.keys() & data.keys()
            if overlap:
                raise ValueError(f"{path}: overlaps earlier input at {min(overlap):#010x}")
            merged.update(data)
            start = start if start is not None else file_start
    except (OSError, ValueError) as error:
        print(f"merge_hex: {error}", file=sys.stderr)
        return 1
    with open(args.output, "w") as out:
        write_hex(merged, start, out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
