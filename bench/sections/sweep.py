"""The interleaving sweep's speed: runs per second over every window make
test sweeps (tests/sweep/windows.py's IN_MAKE_TEST), each run forked from
the snapshot at the window's start and taken to the scenario's end."""
import re
import sys


def measure(ctx):
    tool = ctx.build / "tests" / "sweep" / "nrf52sweep"
    windows = ctx.root / "tests" / "sweep" / "windows.py"
    rows, results = [], {}
    names = ctx.run([sys.executable, str(windows), "--in-make-test"]).stdout.strip().split(";")
    for name in names:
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
