#!/usr/bin/env python3
"""Runs one corpus program on QEMU's mps2-an386 and on nrf52sim and compares
them: console output, exit status and, instruction by instruction, R0-R15 and
xPSR. Prints the first difference with its context; exit status 0 = agree."""

import argparse
import collections
import difflib
import os
import re
import subprocess
import sys

REG_NAMES = [f"r{i}" for i in range(13)] + ["sp", "lr", "pc"]
XPSR_T = 1 << 24
XPSR_IPSR = 0x1FF
# APSR: N Z C V Q (31:27) and GE (19:16).
XPSR_APSR = 0xF8000000 | 0x000F0000
# What ExceptionTaken() leaves UNKNOWN on ARMv7-M: R0-R3, R12 and the APSR.
# QEMU keeps the interrupted values, while a core that tail-chains keeps the
# previous handler's; handlers never read them, so after an exception entry
# such a register is skipped until both sides agree on it again.
UNKNOWN_AFTER_ENTRY = (0, 1, 2, 3, 12)
APSR = 16  # the APSR's slot among the register indices above
CONTEXT = 6

# nrf52sim's statuses that are not the program's own (see its --help).
SIM_STATUS_NAMES = {101: "breakpoint halt", 102: "lockup", 103: "cycle limit", 104: "time limit",
                    106: "bad image", 107: "bad command line"}

# Registers stay hex strings (both logs print them as %08x) and are compared
# as such; only xPSR is decoded, for the T bit and the exception number.
State = collections.namedtuple("State", "regs xpsr text")
HEX8 = r"([0-9a-f]{8})"
QEMU_DUMP = re.compile(r"\n".join(
    " ".join(f"R{n:02d}={HEX8}" for n in range(row, row + 4)) for row in range(0, 16, 4)) +
    rf"\nXPSR={HEX8}")
QEMU_ASM = re.compile(r"^0x([0-9a-f]{8}):\s+(.*)$", re.M)
SIM_LINE = re.compile(r"^I [0-9a-f]{8} ([0-9a-f]+) " +
                      " ".join(f"{name}={HEX8}" for name in [f"R{n}" for n in range(13)] + ["SP", "LR", "PC"]) +
                      rf" XPSR={HEX8} \| ?(.*)$", re.M)


def read_text(path):
    with open(path, errors="replace") as f:
        return f.read()


def qemu_states(path):
    """Yields the register file QEMU logs before each instruction (-d cpu);
    `text` is the disassembly from the in_asm block of that address."""
    log = read_text(path)
    disassembly = {int(address, 16): " ".join(text.split()) for address, text in QEMU_ASM.findall(log)}
    for match in QEMU_DUMP.finditer(log):
        values = match.groups()
        yield State(values[:16], int(values[16], 16), disassembly.get(int(values[15], 16), "?"))


def sim_states(path):
    """Yields the states of nrf52sim's `--trace insn` lines."""
    for match in SIM_LINE.finditer(read_text(path)):
        values = match.groups()
        yield State(values[1:17], int(values[17], 16), f"{values[0]}  {values[18].strip()}")


def comparable(states):
    """Drops what the two logs record differently but means the same:
    - a state with EPSR.T clear, logged by QEMU for the "instruction" at a BX
      target with bit 0 clear that then raises INVSTATE (it never executes);
    - an instruction whose fetch faults, which nrf52sim logs as <unreadable>
      while QEMU raises the fault during translation and logs nothing;
    - a repeat of an identical state, which QEMU logs when it abandons and
      restarts a one-instruction block (exit requests from its I/O thread)."""
    previous = None
    for state in states:
        if not state.xpsr & XPSR_T or state.text.endswith("<unreadable>"):
            continue
        key = (state.regs, state.xpsr)
        if key == previous:
            continue
        previous = key
        yield state


def format_regs(state):
    return " ".join(f"{name}={value}" for name, value in zip(REG_NAMES, state.regs)) + \
        f" xpsr={state.xpsr:08x}"


def compare_traces(qemu_log, sim_trace):
    """Returns None when the traces agree, else a report of the first difference."""
    unknown = set()  # register indices (or APSR) currently UNKNOWN
    history = collections.deque(maxlen=CONTEXT)
    q_iter, s_iter = comparable(qemu_states(qemu_log)), comparable(sim_states(sim_trace))
    count = 0
    previous = None
    while True:
        q, s = next(q_iter, None), next(s_iter, None)
        if q is None and s is None:
            return None, count
        if q is None or s is None:
            ended, other, state = ("QEMU", "nrf52sim", s) if q is None else ("nrf52sim", "QEMU", q)
            return (f"the {ended} trace ends after {count} instructions; {other} goes on at "
                    f"pc {state.regs[15]}: {state.text}\n{context_report(history)}"), count

        if previous is not None and (q.xpsr & XPSR_IPSR) not in (0, previous.xpsr & XPSR_IPSR):
            unknown.update(UNKNOWN_AFTER_ENTRY + (APSR,))
        if q.regs == s.regs and q.xpsr == s.xpsr:
            unknown.clear()
        else:
            differing = []
            for i in range(16):
                if q.regs[i] == s.regs[i]:
                    unknown.discard(i)
                elif i not in unknown:
                    differing.append(i)
            if (q.xpsr ^ s.xpsr) & XPSR_APSR == 0:
                unknown.discard(APSR)
            xpsr_mask = ~XPSR_APSR if APSR in unknown else ~0
            xpsr_differs = (q.xpsr ^ s.xpsr) & xpsr_mask != 0
            if differing or xpsr_differs:
                return divergence_report(count, previous, q, s, differing, xpsr_differs, history), count
        history.append((count, q))
        previous = q
        count += 1


def context_report(history):
    lines = ["context (QEMU, before each instruction):"]
    for index, state in history:
        lines.append(f"  #{index:<8} {state.regs[15]}  {state.text}")
        lines.append(f"             {format_regs(state)}")
    return "\n".join(lines)


def divergence_report(count, previous, q, s, differing, xpsr_differs, history):
    if previous is None:
        head = "the initial states differ"
    else:
        head = (f"first divergence after instruction #{count - 1} at {previous.regs[15]}: "
                f"{previous.text}")
    lines = [head, f"  next instruction: QEMU {q.regs[15]} {q.text} | nrf52sim {s.regs[15]} {s.text}",
             "  register      QEMU  nrf52sim"]
    for i, name in enumerate(REG_NAMES):
        mark = "  <<" if i in differing else ""
        lines.append(f"  {name:>8}  {q.regs[i]}  {s.regs[i]}{mark}")
    lines.append(f"  {'xpsr':>8}  {q.xpsr:08x}  {s.xpsr:08x}{'  <<' if xpsr_differs else ''}")
    lines.append(context_report(history))
    return "\n".join(lines)


def run(command, timeout, cwd, name):
    """Runs command in cwd with its output in <name>.out and <name>.err there;
    returns its exit status, None on timeout."""
    with open(os.path.join(cwd, name + ".out"), "wb") as out, open(os.path.join(cwd, name + ".err"), "wb") as err:
        try:
            return subprocess.run(command, cwd=cwd, stdout=out, stderr=err, timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            return None


def run_qemu(args, elf, trace):
    command = [args.qemu, "-M", "mps2-an386", "-cpu", "cortex-m4", "-nographic",
               "-semihosting-config", "enable=on,target=native,chardev=c0",
               "-chardev", "file,id=c0,path=qemu.console", "-kernel", elf]
    if trace:
        command[6:6] = ["-singlestep", "-d", "in_asm,cpu,nochain", "-D", "qemu.log"]
    status = run(command, args.timeout, args.workdir, "qemu")
    return status, read(os.path.join(args.workdir, "qemu.console"))


def run_sim(args, elf, trace):
    command = [args.sim, "--machine", "mps2-an386", elf]
    if trace:
        command[3:3] = ["--trace", "insn", "--trace-file", "sim.trace"]
    status = run(command, args.timeout, args.workdir, "sim")
    return status, read(os.path.join(args.workdir, "sim.out"))


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


def output_diff(name_a, a, name_b, b):
    diff = difflib.unified_diff(a.decode(errors="replace").splitlines(),
                                b.decode(errors="replace").splitlines(), name_a, name_b, lineterm="")
    return "\n".join(list(diff)[:40])


def describe_sim_status(status):
    return f"{status} ({SIM_STATUS_NAMES[status]})" if status in SIM_STATUS_NAMES else str(status)


def check_qemu(args, elf, trace, failures):
    """Runs QEMU and checks its status and output against what is expected."""
    status, out = run_qemu(args, elf, trace)
    if status is None:
        failures.append(f"QEMU did not finish within {args.timeout:g} s")
    elif status != args.status:
        failures.append(f"QEMU exit status {status}, expected {args.status}")
    if args.expected:
        expected = read(args.expected)
        if out != expected:
            failures.append("QEMU output differs from the expected output:\n" +
                            output_diff(args.expected, expected, "QEMU", out))
    return status, out


def check_sim(args, elf, trace, q_status, q_out, failures):
    """Runs nrf52sim and compares it with QEMU's run; returns the number of
    instructions compared."""
    status, out = run_sim(args, elf, trace)
    if status is None:
        failures.append(f"nrf52sim did not finish within {args.timeout:g} s")
    elif status != min(q_status, 100):
        reason = read(os.path.join(args.workdir, "sim.err")).decode(errors="replace").strip()
        failures.append(f"nrf52sim exit status {describe_sim_status(status)}, QEMU {q_status}\n{reason}")
    if out != q_out:
        failures.append("console output differs:\n" + output_diff("QEMU", q_out, "nrf52sim", out))
    if not trace:
        return None
    sim_trace = os.path.join(args.workdir, "sim.trace")
    if not os.path.exists(sim_trace):
        failures.insert(0, "nrf52sim wrote no instruction trace")
        return None
    report, count = compare_traces(os.path.join(args.workdir, "qemu.log"), sim_trace)
    if report:
        failures.insert(0, report)
    return count


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("elf")
    parser.add_argument("--qemu", default="qemu-system-arm")
    parser.add_argument("--sim", help="nrf52sim; without it only the QEMU side is checked")
    parser.add_argument("--compare", choices=["trace", "output"], default="trace",
                        help="output: for programs whose timing follows QEMU's host clock")
    parser.add_argument("--expected", help="file with the console output the program must print")
    parser.add_argument("--status", type=int, default=0, help="the program's expected exit status")
    parser.add_argument("--timeout", type=float, default=30)
    parser.add_argument("--workdir", default=".")
    parser.add_argument("--keep", action="store_true", help="keep the traces of a passing run")
    args = parser.parse_args()
    os.makedirs(args.workdir, exist_ok=True)
    # The emulators run in the work directory: keep given paths valid there.
    for tool in ("qemu", "sim"):
        path = getattr(args, tool)
        if path and os.sep in path:
            setattr(args, tool, os.path.abspath(path))
    elf = os.path.abspath(args.elf)
    name = os.path.basename(elf)
    trace = args.compare == "trace"
    failures = []

    for stale in ("qemu.console", "qemu.log", "sim.out", "sim.trace"):
        if os.path.exists(os.path.join(args.workdir, stale)):
            os.remove(os.path.join(args.workdir, stale))

    q_status, q_out = check_qemu(args, elf, trace, failures)
    count = None
    if trace and not args.sim and not failures:
        count = sum(1 for _ in qemu_states(os.path.join(args.workdir, "qemu.log")))
    if args.sim and not failures:
        count = check_sim(args, elf, trace, q_status, q_out, failures)

    if failures:
        print(f"{name}: FAIL (files in {args.workdir})")
        for failure in failures:
            print(failure)
        return 1
    what = f"{count} instructions in lockstep" if args.sim and trace else \
        f"QEMU only, {count} instructions traced" if trace else "output and status"
    print(f"{name}: ok ({what})")
    if not args.keep:
        for big in ("qemu.log", "sim.trace"):
            path = os.path.join(args.workdir, big)
            if os.path.exists(path):
                os.remove(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
