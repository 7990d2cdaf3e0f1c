"""The interleaving sweep's speed: runs per second over the console-read
and mutex windows of make test (tests/sweep), each run forked from the
snapshot at the window's start and taken to the scenario's end."""
import re
import sys

WINDOWS = ["read", "mutex_lock", "mutex_unlock"]


def measure(ctx):
    tool = ctx.build / "tests" / "sweep" / "nrf52sweep"
    windows = ctx.root / "tests" / "sweep" / "windows.py"
    rows, results = [], {}
    for name in WINDOWS:
        result = ctx.run([sys.executable, str(windows), "--build-apps", "--sweep", str(tool), name])
        found = re.search(r": (\d+) instruction boundaries, \d+ runs in ([\d.]+) s \((\d+) runs/s\)", result.stdout)
        if result.returncode != 0 or not found:
            raise SystemExit(f"bench: sweep {name} failed:\n{result.stdout}{result.stderr}")
        boundaries, seconds, rate = int(found[1]), float(found[2]), int(found[3])
        rows.append((f"sweep {name}", f"{rate} runs/s ({boundaries} placements in {seconds:.2f} s)",
                     "report", "-"))
        results[name] = {"boundaries": boundaries, "seconds": seconds, "runs_per_second": rate}
    return {
        "rows": rows,
        "method": ["sweep: tests/sweep/windows.py with nrf52sweep's default 4 runs at once; a run is one "
                   "placement, from the forked snapshot to the scenario's end with its checks"],
        "results": results,
    }
