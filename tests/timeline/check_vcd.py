#!/usr/bin/env python3
"""--vcd on hello-world: the four LEDs each rise once, together, when the
board switches them off at start; the buttons stay untouched; and the
UART_TX line, decoded bit by bit at 115200 baud, is the console's output.
Usage: check_vcd.py SIM FIRST_STAGE HELLO_ELF"""
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
from vcd import parse  # noqa: E402

sim, first_stage, hello = sys.argv[1:4]
BIT_PS = 10**12 / 115200


def decode_uart(edges):
    """Bytes of an 8N1 line from its changes: sample the middle of each bit."""
    def level(t):
        value = "1"
        for when, v in edges:
            if when > t:
                break
            value = v
        return value
    out, i = bytearray(), 0
    falls = [t for t, v in edges if v == "0"]
    t = 0
    for fall in falls:
        if fall < t:
            continue
        byte = sum((level(fall + (1.5 + bit) * BIT_PS) == "1") << bit for bit in range(8))
        out.append(byte)
        t = fall + 9.5 * BIT_PS
    return bytes(out)


with tempfile.TemporaryDirectory() as tmp:
    vcd = Path(tmp) / "run.vcd"
    run = subprocess.run([sim, "--first-stage", first_stage, "--vcd", str(vcd), hello],
                         stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    text = vcd.read_text()
signals = parse(text)
failures = []
leds = [signals[f"LED{n}"] for n in range(1, 5)]
if not all(len(led) == 2 and led[0] == (0, "0") and led[1][1] == "1" for led in leds) or \
        len({led[1][0] for led in leds}) != 1:
    failures.append(f"LEDs should rise once, together: {leds}")
if any(len(signals[f"BUTTON{n}"]) != 1 for n in range(1, 5)):
    failures.append("a button pin changed")
decoded = decode_uart(signals["UART_TX"][1:])
if decoded != run.stdout:
    failures.append(f"UART_TX decodes to {decoded[:60]!r}..., the console printed {run.stdout[:60]!r}...")
for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
