"""Reverse execution's cost: the workload run to its end under GDB (`continue`)
without and with --reverse (checkpoints every 1000000 instructions, at most 32
kept), the forward slowdown and the memory the checkpoints hold at the end;
the same for an echo of piped console input, whose every byte the input log
records; and the time of a reverse-continue from the workload's end back to
its main, which replays every stretch between checkpoints."""
import re
import socket
import subprocess
import tempfile
import time

GDB = "gdb-multiarch"
ECHO_LINES = 2000


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def under_gdb(ctx, elf, machine, reverse, gdb_commands=("continue",), stdin=None, expect="exited normally"):
    port = free_port()
    command = [str(ctx.sim), "--machine", machine, "--gdb", str(port), *(["--reverse"] if reverse else []), str(elf)]
    with tempfile.TemporaryFile("w+") as piped:
        piped.write(stdin or "")
        piped.seek(0)
        # Through a pipe, as a user's `cat lines | ...` would: not a file the simulator holds in memory.
        feeder = subprocess.Popen(["cat"], stdin=piped, stdout=subprocess.PIPE) if stdin else None
        sim = subprocess.Popen(command, stdin=feeder.stdout if feeder else subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if feeder:
            feeder.stdout.close()
    time.sleep(0.3)
    start = time.monotonic()
    arguments = [a for c in gdb_commands for a in ("-ex", c)]
    gdb = subprocess.run([GDB, "--batch", "-nx", "-ex", f"target remote 127.0.0.1:{port}", *arguments, str(elf)],
                         capture_output=True, text=True, timeout=600)
    seconds = time.monotonic() - start
    if sim.poll() is None and expect != "exited normally":
        sim.terminate()
    _, errors = sim.communicate(timeout=60)
    if expect not in gdb.stdout:
        raise SystemExit(f"bench: reverse: {elf.name} under GDB lacks {expect!r}:\n{gdb.stdout}{gdb.stderr}{errors}")
    return seconds, errors, gdb.stdout


def measure(ctx):
    workload_dir = ctx.bench / "workload"
    ctx.build_firmware(workload_dir)
    elf = workload_dir / "bin" / "workload.elf"
    plain, _, _ = under_gdb(ctx, elf, "mps2-an386", False)
    recorded, errors, _ = under_gdb(ctx, elf, "mps2-an386", True)
    found = re.search(r"reverse: (\d+) checkpoints at the end, ([\d.]+) MiB", errors)
    if not found:
        raise SystemExit(f"bench: reverse: no checkpoint figures from the simulator:\n{errors}")
    kept, mib = int(found.group(1)), float(found.group(2))
    slowdown = 100.0 * (recorded - plain) / plain

    echo_dir = ctx.root / "examples" / "echo"
    ctx.build_firmware(echo_dir)
    echo = ctx.elf_of(echo_dir)
    lines = "".join(f"line {n} of the piped input\n" for n in range(ECHO_LINES))
    echo_plain, _, _ = under_gdb(ctx, echo, "nrf52dk", False, stdin=lines)
    echo_recorded, _, _ = under_gdb(ctx, echo, "nrf52dk", True, stdin=lines)
    echo_slowdown = 100.0 * (echo_recorded - echo_plain) / echo_plain

    timed = ("python import time; gdb.set_convenience_variable('t', time.monotonic())",
             "reverse-continue",
             "python print('reverse-continue: %.3f s' % (time.monotonic() - float(gdb.convenience_variable('t'))))")
    _, _, output = under_gdb(ctx, elf, "mps2-an386", True, ("break exit", "continue", "break main", *timed, "kill"),
                             expect="reverse-continue:")
    back = float(re.search(r"reverse-continue: ([\d.]+) s", output).group(1))
    if "Breakpoint 2, main" not in output:
        raise SystemExit(f"bench: reverse: reverse-continue did not end at main:\n{output}")
    return {
        "rows": [
            ("workload under GDB, continue", f"{plain:.2f} s", "report", "-"),
            ("the same with --reverse", f"{recorded:.2f} s ({slowdown:+.1f} %)", "< +25 %",
             "yes" if slowdown < 25 else "no"),
            ("checkpoint memory at the end", f"{mib:.1f} MiB in {kept}", "< 64 MiB", "yes" if mib < 64 else "no"),
            (f"echo of {ECHO_LINES} piped lines under GDB", f"{echo_plain:.2f} s", "report", "-"),
            ("the same with --reverse (input recorded)", f"{echo_recorded:.2f} s ({echo_slowdown:+.1f} %)",
             "< +25 %", "yes" if echo_slowdown < 25 else "no"),
            ("reverse-continue from the workload's end to main", f"{back:.2f} s", "report", "-"),
        ],
        "method": [
            "reverse: bench/workload (284 M instructions) on nrf52sim --machine mps2-an386 --gdb, gdb-multiarch "
            "--batch -ex continue to the end, host wall time without and with --reverse; the memory is the "
            "checkpoint processes' private dirty pages (/proc/<pid>/smaps_rollup) as the run ends",
            f"reverse: examples/echo on the nrf52dk with {ECHO_LINES} lines piped to standard input, continue to "
            "its idle end under GDB, without and with --reverse (every byte through the input log)",
            "reverse: the workload under --reverse stopped at exit, then reverse-continue to a breakpoint at main, "
            "timed inside GDB: every stretch between the kept checkpoints replayed once, newest first",
        ],
        "results": {"continue_seconds": round(plain, 3), "continue_reverse_seconds": round(recorded, 3),
                    "slowdown_percent": round(slowdown, 1), "checkpoints": kept, "checkpoint_mib": mib,
                    "echo_seconds": round(echo_plain, 3), "echo_reverse_seconds": round(echo_recorded, 3),
                    "echo_slowdown_percent": round(echo_slowdown, 1), "reverse_continue_seconds": round(back, 3)},
    }
