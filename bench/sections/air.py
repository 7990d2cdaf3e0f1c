"""Several boards on one air: how many seconds of simulated time a second of
host time runs with 2, 8 and 32 boards, each running examples/beacon
(advertising every 100 ms on the three advertising channels)."""
import time

SIMULATED_SECONDS = 10
BOARD_COUNTS = (2, 8, 32)


def measure(ctx):
    app = ctx.root / "examples" / "beacon"
    ctx.build_firmware(app)
    elf = str(ctx.elf_of(app))
    rows, results = [], {}
    for boards in BOARD_COUNTS:
        command = [str(ctx.sim), "--timeout", f"{SIMULATED_SECONDS}s", elf]
        for _ in range(boards - 1):
            command += ["+", elf]
        best = None
        for _ in range(2):  # the faster of two runs: less of the machine's other load
            start = time.monotonic()
            result = ctx.run(command)
            seconds = time.monotonic() - start
            if result.returncode != 104 or result.stdout.count("advertising every 100 ms") != boards:
                raise SystemExit(f"bench: air: {boards} boards:\n{result.stdout[-2000:]}{result.stderr}")
            best = seconds if best is None else min(best, seconds)
        ratio = SIMULATED_SECONDS / best
        rows.append((f"{boards} boards advertising every 100 ms: simulated to host time", f"{ratio:.0f}x", "report",
                     "-"))
        results[f"air_{boards}_boards_speed"] = round(ratio, 1)
    return {
        "rows": rows,
        "method": [
            f"air: examples/beacon on every board (ADV_SCAN_IND on channels 37, 38 and 39 every 100 ms plus "
            f"its random delay, each board with its own address and seed); {SIMULATED_SECONDS} s of simulated "
            "time over the host time of the whole nrf52sim process (start-up included), the faster of two runs",
        ],
        "results": results,
    }
