"""The executor, the image and the test suite: the simulator's host time on
the block path and on the stepping path (the benchmark workload and
hello-world, the latter also as a whole process), hello-world's .text split into the project's own code and the
C library, and the wall time and slowest tests of the last `make test`."""
import re
import statistics
import sys
import time

# Alternated pairs of runs, block path first. hello-world's runs last some
# milliseconds, so it takes many to make a median that holds still.
WORKLOAD_REPETITIONS = 3
HELLO_REPETITIONS = 25
TEST_NAME = re.compile(r"^\d+/\d+ Test: (\S+)$")
TEST_TIME = re.compile(r"^Test time = +([0-9.]+) sec$")


def timed_run(ctx, args):
    """The whole process's wall time (start-up, loading and exit included)
    and the run's own host time (--stats), in seconds."""
    start = time.perf_counter()
    result = ctx.run([str(ctx.sim), "--stats", *args])
    process = time.perf_counter() - start
    if result.returncode != 0:
        raise SystemExit(f"bench: nrf52sim {' '.join(args)} ended with status {result.returncode}:\n{result.stderr}")
    return process, float(re.search(r"host time:\s+([0-9.]+) s", result.stderr).group(1))


def block_and_stepping(ctx, args, repetitions):
    """Medians of alternated runs: {path: (process, run)}."""
    times = {"blocks": [], "stepping": []}
    for _ in range(repetitions):
        times["blocks"].append(timed_run(ctx, args))
        times["stepping"].append(timed_run(ctx, ["--stepping", *args]))
    return {path: tuple(statistics.median(t[i] for t in runs) for i in range(2)) for path, runs in times.items()}


def text_split(ctx):
    """hello-world's .text: bytes from the project's objects and from the
    toolchain's archives (C library, libgcc), from the link map; the rest is
    the padding that aligns sections."""
    runner = sys.modules["__main__"]  # bench/run.py
    app = ctx.root / "examples" / "hello-world" / "bin" / ctx.board
    own = library = stdio = 0
    for length, source in runner.text_input_sections(app / "hello-world.map").values():
        if re.search(r"\.a\(", source):
            library += length
        else:
            own += length
            if re.search(r"/newlib/(stream_|format)", source):
                stdio += length
    return {"text": runner.footprint()["text"], "own": own, "library": library, "system_stdio": stdio}


def last_make_test(ctx):
    """The phases of the last `make test` in the build directory (the
    Makefile writes make-test.times), or None."""
    times = ctx.build / "make-test.times"
    if not times.exists():
        return None
    words = times.read_text().split()
    record = dict(zip(words[::2], words[1::2]))
    start, built, end = (float(record[k]) for k in ("start", "built", "end"))
    return {"seconds": round(end - start, 1), "build_seconds": round(built - start, 1),
            "test_seconds": round(end - built, 1), "jobs": int(record["jobs"]),
            "new_build_directory": record["new_build"] == "yes", "passed": record["status"] == "0"}


def slowest_tests(ctx, count=5):
    """The longest tests of the last run, from CTest's log of it (its cost
    data would mix in the COST estimates the tests are scheduled by)."""
    log = ctx.build / "Testing" / "Temporary" / "LastTest.log"
    if not log.exists():
        return []
    tests, name = [], None
    for line in log.read_text(errors="replace").splitlines():
        if m := TEST_NAME.match(line):
            name = m.group(1)
        elif (m := TEST_TIME.match(line)) and name:
            tests.append((float(m.group(1)), name))
            name = None
    return sorted(tests, reverse=True)[:count]


def measure(ctx):
    workload_dir = ctx.bench / "workload"
    ctx.build_firmware(workload_dir)
    hello_dir = ctx.root / "examples" / "hello-world"
    ctx.build_firmware(hello_dir)
    work = block_and_stepping(ctx, ["--machine", "mps2-an386", str(workload_dir / "bin" / "workload.elf")],
                              WORKLOAD_REPETITIONS)
    hello = block_and_stepping(ctx, [str(ctx.elf_of(hello_dir))], HELLO_REPETITIONS)
    work_blocks, work_steps = work["blocks"][1], work["stepping"][1]
    split = text_split(ctx)
    aim = sys.modules["__main__"].FOOTPRINT_AIM["text"]
    slowest = slowest_tests(ctx)
    make_test = last_make_test(ctx)
    rows = [
        ("workload host time, blocks / stepping", f"{work_blocks:.3f} s / {work_steps:.3f} s "
         f"({work_steps / work_blocks:.2f}x)", "report", "-"),
        ("hello-world host time, blocks / stepping", f"{1000 * hello['blocks'][1]:.1f} ms / "
         f"{1000 * hello['stepping'][1]:.1f} ms", "report", "-"),
        ("  the whole process, blocks / stepping", f"{1000 * hello['blocks'][0]:.1f} ms / "
         f"{1000 * hello['stepping'][0]:.1f} ms", "report", "-"),
        ("hello-world .text, own code / C library", f"{split['own']} / {split['library']} bytes "
         f"(of {split['text']})", f".text <= {aim}", "yes" if split["text"] <= aim else "no"),
        ("  own code that stands in for C library stdio", f"{split['system_stdio']} bytes", "report", "-"),
    ]
    if make_test:
        rows.append(("make test wall time, last run" +
                     (" from a new build directory" if make_test["new_build_directory"] else ""),
                     f"{make_test['seconds']:.0f} s (build {make_test['build_seconds']:.0f} s, tests "
                     f"{make_test['test_seconds']:.0f} s, JOBS={make_test['jobs']}"
                     f"{'' if make_test['passed'] else ', failed'})", "report", "-"))
    for seconds, name in slowest:
        rows.append((f"  slow test {name}", f"{seconds:.2f} s", "report", "-"))
    return {
        "rows": rows,
        "method": [
            f"executor: nrf52sim --stats host time (the run alone), median of alternated runs with and without "
            f"--stepping: {WORKLOAD_REPETITIONS} pairs for bench/workload on mps2-an386, {HELLO_REPETITIONS} for "
            f"hello-world on {ctx.board}, its first stage included; hello-world's whole process is timed from the "
            "runner's start of it to its exit (start-up, loading and the runner's own spawn included)",
            "text split: the link map's .text input sections, those from archives (C library, libgcc) "
            "apart from the project's objects; of these, sys/newlib's stream_* files and its printf core "
            "(format.cpp) implement C library stdio functions in place of the library's objects",
            "make test: the wall time of the last run in the build directory, configure and build included "
            "(BUILD/make-test.times); with a new build directory, firmware already in the applications' bin/ is kept",
            "slow tests: CTest's log of the last run in the build directory (seconds per test)",
        ],
        "results": {"workload_seconds": {"blocks": round(work_blocks, 3), "stepping": round(work_steps, 3)},
                    "hello_world_seconds": {path: round(hello[path][1], 5) for path in hello},
                    "hello_world_process_seconds": {path: round(hello[path][0], 5) for path in hello},
                    "text": split, "make_test": make_test,
                    "slowest_tests": [{"name": n, "seconds": s} for s, n in slowest]},
    }
