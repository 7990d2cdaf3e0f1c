"""Several boards on one air: how many seconds of simulated time a second of
host time runs with 2, 8 and 32 boards, each advertising every 100 ms."""
import tempfile
import time
from pathlib import Path

SIMULATED_SECONDS = 10
BOARD_COUNTS = (2, 8, 32)


def measure(ctx):
    app = ctx.root / "tests" / "target" / "air_radio"
    ctx.build_firmware(app)
    elf = str(app / "bin" / "nrf52dk" / "air_radio.elf")
    rows, results = [], {}
    with tempfile.TemporaryDirectory() as tmp:
        for boards in BOARD_COUNTS:
            command = [str(ctx.sim), "--timeout", f"{SIMULATED_SECONDS}s"]
            for n in range(1, boards + 1):
                # Board n sends n ms after its start, then every 100 ms, to near the end.
                script = Path(tmp) / f"{n}.txt"
                script.write_text(f"tx {SIMULATED_SECONDS * 10 - 5} {n} 100\n")
                command += (["+"] if n > 1 else []) + ["--input", str(script), elf]
            best = None
            for _ in range(2):  # the faster of two runs: less of the machine's other load
                start = time.monotonic()
                result = ctx.run(command)
                seconds = time.monotonic() - start
                if result.returncode != 104 or result.stdout.count(" sent ") != boards:
                    raise SystemExit(f"bench: air: {boards} boards:\n{result.stdout[-2000:]}{result.stderr}")
                best = seconds if best is None else min(best, seconds)
            ratio = SIMULATED_SECONDS / best
            rows.append((f"{boards} boards advertising every 100 ms: simulated to host time", f"{ratio:.0f}x",
                         "report", "-"))
            results[f"air_{boards}_boards_speed"] = round(ratio, 1)
    return {
        "rows": rows,
        "method": [
            f"air: tests/target/air_radio on each board, told on its console to send an advertising packet "
            f"(ADV_NONCONN_IND, 1 Mbit, channel 37) every 100 ms from n ms into the run; {SIMULATED_SECONDS} s "
            "of simulated time over the host time of the whole nrf52sim process (start-up included), the "
            "faster of two runs",
        ],
        "results": results,
    }
