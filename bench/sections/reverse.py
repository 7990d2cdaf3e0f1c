"""Reverse execution's cost: the workload run to its end under GDB (`continue`)
without and with --reverse (checkpoints every 1000000 instructions, at most 32
kept), the forward slowdown, and the memory the checkpoints hold at the end."""
import re
import socket
import subprocess
import time

GDB = "gdb-multiarch"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def under_gdb(ctx, elf, reverse):
    port = free_port()
    command = [str(ctx.sim), "--machine", "mps2-an386", "--gdb", str(port), *(["--reverse"] if reverse else []), str(elf)]
    sim = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                           text=True)
    time.sleep(0.3)
    start = time.monotonic()
    gdb = subprocess.run([GDB, "--batch", "-nx", "-ex", f"target remote 127.0.0.1:{port}", "-ex", "continue", str(elf)],
                         capture_output=True, text=True, timeout=600)
    seconds = time.monotonic() - start
    _, errors = sim.communicate(timeout=60)
    if "exited normally" not in gdb.stdout:
        raise SystemExit(f"bench: reverse: the workload did not end under GDB:\n{gdb.stdout}{gdb.stderr}{errors}")
    return seconds, errors


def measure(ctx):
    workload_dir = ctx.bench / "workload"
    ctx.build_firmware(workload_dir)
    elf = workload_dir / "bin" / "workload.elf"
    plain, _ = under_gdb(ctx, elf, False)
    recorded, errors = under_gdb(ctx, elf, True)
    found = re.search(r"reverse: (\d+) checkpoints at the end, ([\d.]+) MiB", errors)
    if not found:
        raise SystemExit(f"bench: reverse: no checkpoint figures from the simulator:\n{errors}")
    kept, mib = int(found.group(1)), float(found.group(2))
    slowdown = 100.0 * (recorded - plain) / plain
    return {
        "rows": [
            ("workload under GDB, continue", f"{plain:.2f} s", "report", "-"),
            ("the same with --reverse", f"{recorded:.2f} s ({slowdown:+.1f} %)", "< +25 %",
             "yes" if slowdown < 25 else "no"),
            ("checkpoint memory at the end", f"{mib:.1f} MiB in {kept}", "< 64 MiB", "yes" if mib < 64 else "no"),
        ],
        "method": [
            "reverse: bench/workload (284 M instructions) on nrf52sim --machine mps2-an386 --gdb, gdb-multiarch "
            "--batch -ex continue to the end, host wall time without and with --reverse; the memory is the "
            "checkpoint processes' private dirty pages (/proc/<pid>/smaps_rollup) as the run ends",
        ],
        "results": {"continue_seconds": round(plain, 3), "continue_reverse_seconds": round(recorded, 3),
                    "slowdown_percent": round(slowdown, 1), "checkpoints": kept, "checkpoint_mib": mib},
    }
