#!/usr/bin/env python3
"""Runs one corpus program on QEMU's mps2-an386 and on nrf52sim and compares
them: console output, exit status and, instruction by instruction, R0-R15 and
xPSR, with --fp also S0-S31 and FPSCR (lockstep_compare). Prints the first difference with its context; exit
status 0 = agree. QEMU's run is kept in the work directory, reduced to the
states that count, and reused while the program and QEMU are unchanged."""

import argparse
import difflib
import hashlib
import os
import subprocess
import sys

# nrf52sim's statuses that are not the program's own (see its --help).
SIM_STATUS_NAMES = {101: "breakpoint halt", 102: "lockup", 103: "cycle limit", 104: "time limit",
                    106: "bad image", 107: "bad command line"}


def compare_traces(comparer, qemu_states_path, sim_trace):
    """Compares nrf52sim's trace with QEMU's reduced states (lockstep_compare,
    which holds the rules); returns (None or the report of the first
    difference, the number of instructions that agreed)."""
    p = subprocess.run([comparer, "compare", qemu_states_path, sim_trace], capture_output=True, text=True)
    if p.returncode not in (0, 1):
        return f"lockstep_compare failed: {p.stderr.strip()}", 0
    lines = p.stdout.rstrip("\n").split("\n")
    count = int(lines[-1].split()[1])
    return ("\n".join(lines[:-1]) if p.returncode else None), count


def run(command, timeout, cwd, name):
    """Runs command in cwd with its output in <name>.out and <name>.err there;
    returns its exit status, None on timeout."""
    with open(os.path.join(cwd, name + ".out"), "wb") as out, open(os.path.join(cwd, name + ".err"), "wb") as err:
        try:
            return subprocess.run(command, cwd=cwd, stdout=out, stderr=err, timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            return None


def qemu_key(args, elf, trace):
    """What QEMU's kept run depends on: the program, QEMU itself, the mode."""
    h = hashlib.sha256()
    for path in (elf, args.qemu if os.sep in args.qemu else None):
        if path:
            with open(path, "rb") as f:
                h.update(f.read())
    h.update(f"{args.qemu} {trace} {args.fp} {args.timeout}".encode())
    return h.hexdigest()


def run_qemu(args, elf, trace):
    """QEMU's status and console output; with trace, its states reduced into
    qemu.states. A kept run whose key still holds is reused."""
    work = lambda name: os.path.join(args.workdir, name)
    key = qemu_key(args, elf, trace)
    kept = read(work("qemu.key")).decode()
    if kept == key and (not trace or os.path.exists(work("qemu.states"))):
        status = read(work("qemu.status")).decode()
        return (int(status) if status else None), read(work("qemu.console"))
    for stale in ("qemu.key", "qemu.console", "qemu.log", "qemu.states", "qemu.status"):
        if os.path.exists(work(stale)):
            os.remove(work(stale))
    command = [args.qemu, "-M", "mps2-an386", "-cpu", "cortex-m4", "-nographic",
               "-semihosting-config", "enable=on,target=native,chardev=c0",
               "-chardev", "file,id=c0,path=qemu.console", "-kernel", elf]
    if trace:
        command[6:6] = ["-singlestep", "-d", "in_asm,cpu,fpu,nochain" if args.fp else "in_asm,cpu,nochain",
                        "-D", "qemu.log"]
    status = run(command, args.timeout, args.workdir, "qemu")
    if trace and status is not None:
        reduced = subprocess.run([args.comparer, "extract", work("qemu.log"), work("qemu.states")],
                                 capture_output=True, text=True)
        if reduced.returncode != 0:
            raise SystemExit(f"lockstep_compare extract failed: {reduced.stderr}")
        if not args.keep:
            os.remove(work("qemu.log"))
    if status is not None:  # a run that timed out is not kept
        with open(work("qemu.status"), "w") as f:
            f.write(str(status))
        with open(work("qemu.key"), "w") as f:
            f.write(key)
    return status, read(work("qemu.console"))


def run_sim(args, elf, trace):
    command = [args.sim, "--machine", "mps2-an386", elf]
    if trace:
        command[3:3] = ["--trace", "insn,fp" if args.fp else "insn", "--trace-file", "sim.trace"]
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
    report, count = compare_traces(args.comparer, os.path.join(args.workdir, "qemu.states"), sim_trace)
    if report:
        failures.insert(0, report)
    return count


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("elf")
    parser.add_argument("--qemu", default="qemu-system-arm")
    parser.add_argument("--sim", help="nrf52sim; without it only the QEMU side is checked")
    parser.add_argument("--comparer", required=True, help="the lockstep_compare program")
    parser.add_argument("--compare", choices=["trace", "output"], default="trace",
                        help="output: for programs whose timing follows QEMU's host clock")
    parser.add_argument("--expected", help="file with the console output the program must print")
    parser.add_argument("--status", type=int, default=0, help="the program's expected exit status")
    parser.add_argument("--fp", action="store_true", help="compare S0-S31 and FPSCR as well")
    parser.add_argument("--timeout", type=float, default=30)
    parser.add_argument("--workdir", default=".")
    parser.add_argument("--keep", action="store_true", help="keep the traces of a passing run")
    args = parser.parse_args()
    os.makedirs(args.workdir, exist_ok=True)
    # The emulators run in the work directory: keep given paths valid there.
    for tool in ("qemu", "sim", "comparer"):
        path = getattr(args, tool)
        if path and os.sep in path:
            setattr(args, tool, os.path.abspath(path))
    elf = os.path.abspath(args.elf)
    name = os.path.basename(elf)
    trace = args.compare == "trace"
    failures = []

    for stale in ("sim.out", "sim.trace"):
        if os.path.exists(os.path.join(args.workdir, stale)):
            os.remove(os.path.join(args.workdir, stale))

    q_status, q_out = check_qemu(args, elf, trace, failures)
    count = None
    if trace and not args.sim and not failures:
        count = os.path.getsize(os.path.join(args.workdir, "qemu.states"))  # bytes: states vary in size
    if args.sim and not failures:
        count = check_sim(args, elf, trace, q_status, q_out, failures)

    if failures:
        print(f"{name}: FAIL (files in {args.workdir})")
        for failure in failures:
            print(failure)
        return 1
    what = f"{count} instructions in lockstep" if args.sim and trace else \
        f"QEMU only, {count} bytes of states" if trace else "output and status"
    print(f"{name}: ok ({what})")
    if not args.keep and os.path.exists(os.path.join(args.workdir, "sim.trace")):
        os.remove(os.path.join(args.workdir, "sim.trace"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
