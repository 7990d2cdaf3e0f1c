#!/usr/bin/env python3
"""Checks the lockstep comparison (lockstep_compare, named by the
LOCKSTEP_COMPARE environment variable) on small hand-made logs: that it
finds a differing register, tolerates only what the architecture leaves
UNKNOWN, and notices a trace that ends early."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lockstep  # noqa: E402

THREAD = 0x01000000  # xPSR: T set, Thread mode
COMPARER = os.environ.get("LOCKSTEP_COMPARE", "lockstep_compare")


def qemu_log(states, fp=None):
    """fp: per state S0-S31 and FPSCR, as -d fpu adds them."""
    lines = []
    for i, (regs, xpsr) in enumerate(states):
        lines.append("----------------")
        lines.append(f"IN: f\n0x{regs[15]:08x}:  4608       mov      r0, r1\n")
        for row in range(0, 16, 4):
            lines.append(" ".join(f"R{n:02d}={regs[n]:08x}" for n in range(row, row + 4)))
        lines.append(f"XPSR={xpsr:08x} -Z-- T priv-thread")
        if fp:
            s = fp[i]
            lines += [f"s{n:02d}={s[n]:08x} s{n + 1:02d}={s[n + 1]:08x} d{n // 2:02d}={s[n + 1]:08x}{s[n]:08x}"
                      for n in range(0, 32, 2)]
            lines.append(f"FPSCR: {s[32]:08x}")
    return "\n".join(lines) + "\n"


def sim_trace(states, fp=None):
    names = [f"R{n}" for n in range(13)] + ["SP", "LR", "PC"]
    out = ""
    for i, (regs, xpsr) in enumerate(states):
        out += (f"I {regs[15]:08x} 4608 " + " ".join(f"{n}={v:08x}" for n, v in zip(names, regs)) +
                f" XPSR={xpsr:08x} | mov r0, r1\n")
        if fp:
            out += "F" + "".join(f" S{n}={fp[i][n]:08x}" for n in range(32)) + f" FPSCR={fp[i][32]:08x}\n"
    return out


def state(pc, xpsr=THREAD, **regs):
    values = [0] * 16
    values[13], values[15] = 0x20400000, pc
    for name, value in regs.items():
        values[int(name[1:])] = value
    return values, xpsr


class CompareTraces(unittest.TestCase):
    def compare(self, qemu, sim, qemu_fp=None, sim_fp=None):
        with tempfile.TemporaryDirectory() as tmp:
            q, s = os.path.join(tmp, "qemu.log"), os.path.join(tmp, "sim.trace")
            with open(q, "w") as f:
                f.write(qemu_log(qemu, qemu_fp))
            with open(s, "w") as f:
                f.write(sim_trace(sim, sim_fp))
            states = os.path.join(tmp, "qemu.states")
            subprocess.run([COMPARER, "extract", q, states], check=True, capture_output=True)
            return lockstep.compare_traces(COMPARER, states, s)

    def test_identical_traces_agree(self):
        trace = [state(0x100), state(0x102, r0=5), state(0x104, r0=5, r1=7)]
        self.assertEqual(self.compare(trace, trace), (None, 3))

    def test_differing_register_is_reported_after_the_instruction(self):
        qemu = [state(0x100), state(0x102, r3=1), state(0x104, r3=1)]
        sim = [state(0x100), state(0x102, r3=2), state(0x104, r3=2)]
        report, count = self.compare(qemu, sim)
        self.assertEqual(count, 1)
        self.assertIn("after instruction #0 at 00000100", report)
        self.assertIn("r3  00000001  00000002  <<", report)

    def test_differing_flags_are_reported(self):
        qemu = [state(0x100), state(0x102, xpsr=THREAD | 0x40000000)]
        sim = [state(0x100), state(0x102)]
        report, _ = self.compare(qemu, sim)
        self.assertIn("xpsr  41000000  01000000  <<", report)

    def test_unknown_registers_after_exception_entry_are_skipped_until_they_agree(self):
        handler = THREAD | 11
        qemu = [state(0x100), state(0x200, handler, r0=1, r12=3), state(0x202, handler, r0=9, r12=3),
                state(0x204, handler, r0=9, r12=4)]
        sim = [state(0x100), state(0x200, handler, r0=2, r12=5), state(0x202, handler, r0=9, r12=6),
               state(0x204, handler, r0=8, r12=4)]
        report, count = self.compare(qemu, sim)
        # r0 agreed at #2, so its difference at #3 counts; r12 never agreed before #3.
        self.assertEqual(count, 3)
        self.assertIn("r0  00000009  00000008  <<", report)

    def test_other_registers_are_compared_at_exception_entry(self):
        handler = THREAD | 11
        qemu = [state(0x100), state(0x200, handler, r4=1)]
        sim = [state(0x100), state(0x200, handler, r4=2)]
        report, _ = self.compare(qemu, sim)
        self.assertIn("r4  00000001  00000002  <<", report)

    def test_qemu_state_with_thumb_clear_is_skipped(self):
        qemu = [state(0x100), state(0x200, xpsr=0), state(0x300, xpsr=THREAD | 6)]
        sim = [state(0x100), state(0x300, xpsr=THREAD | 6)]
        self.assertEqual(self.compare(qemu, sim), (None, 2))

    def test_trace_ending_early_is_reported(self):
        qemu = [state(0x100), state(0x102)]
        report, count = self.compare(qemu, qemu[:1])
        self.assertEqual(count, 1)
        self.assertIn("nrf52sim trace ends after 1 instructions", report)

    def test_fp_registers_are_compared_when_both_logs_have_them(self):
        trace = [state(0x100), state(0x104)]
        fp = [[0] * 33, [0] * 33]
        self.assertEqual(self.compare(trace, trace, fp, fp), (None, 2))
        other = [[0] * 33, [0] * 31 + [0x3F800000, 0x10]]
        report, count = self.compare(trace, trace, fp, other)
        self.assertEqual(count, 1)
        self.assertRegex(report, r"s31  00000000  3f800000  <<")
        self.assertRegex(report, r"fpscr  00000000  00000010  <<")


if __name__ == "__main__":
    unittest.main()
