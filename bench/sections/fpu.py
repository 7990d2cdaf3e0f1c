"""The thread switch of the hard-float build (FPU=hard): the yield switch of
bench/apps/fp-yield between two threads with FP state, between a thread
with FP state and an integer-only one (each direction), and between two
integer-only threads, against the default build's yield switch
(bench/apps/yield), all measured as the core figure is."""
import shutil
import statistics
import tempfile
from pathlib import Path

MIN_REPETITIONS = 1000


def switches(ctx, elf):
    """The yield switches of `elf`, split by the thread that yields: main
    (the first to call thread_yield) and the other."""
    events, _ = ctx.probe(ctx.probe_bin, elf, ["--call", "thread_yield"])
    # Thread stacks lie at least 1 KiB apart; a thread's own stack pointer moves far less.
    found = []
    start = None
    for e in events:
        if e.kind == "call":
            start = e
        elif start is not None and e.kind == "resume" and abs(e.sp() - start.sp()) >= 256:
            found.append((start, e.cycle - start.cycle))
            start = None
    if len(found) < MIN_REPETITIONS:
        raise SystemExit(f"bench: fpu: only {len(found)} yield switches in {elf}")
    main_sp = found[0][0].sp()
    from_main = [n for s, n in found if abs(s.sp() - main_sp) < 256]
    from_other = [n for s, n in found if abs(s.sp() - main_sp) >= 256]
    return {"all": statistics.median_low(n for _, n in found),
            "from_main": statistics.median_low(from_main), "from_other": statistics.median_low(from_other)}


def measure(ctx):
    app = ctx.bench / "apps" / "fp-yield"
    figures = {}
    with tempfile.TemporaryDirectory() as tmp:
        for fp_threads in (2, 1, 0):
            copy = Path(tmp) / f"fp-yield-{fp_threads}"
            shutil.copytree(app, copy, ignore=shutil.ignore_patterns("bin"))
            result = ctx.run(["make", "-C", str(copy), f"TARNBASE={ctx.root}", f"FP_THREADS={fp_threads}"])
            if result.returncode != 0:
                raise SystemExit(f"bench: building fp-yield with FP_THREADS={fp_threads} failed:\n{result.stderr}")
            elf = copy / "bin" / ctx.board / "bench-fp-yield.elf"
            figures[fp_threads] = switches(ctx, elf)
    ctx.build_firmware(ctx.bench / "apps" / "yield")
    integer = switches(ctx, ctx.elf_of(ctx.bench / "apps" / "yield"))["all"]

    both = figures[2]["all"]
    fp_to_int, int_to_fp = figures[1]["from_main"], figures[1]["from_other"]
    hard_integer = figures[0]["all"]
    no_fp_cost = hard_integer - integer
    return {
        "rows": [
            ("yield switch, default build (integer)", f"{integer} cycles", "report", "-"),
            ("yield switch, hard-float build, neither thread with FP state", f"{hard_integer} cycles",
             "report", "-"),
            ("yield switch, FP thread to FP thread", f"{both} cycles", "report", "-"),
            ("yield switch, FP thread to integer-only thread", f"{fp_to_int} cycles", "report", "-"),
            ("yield switch, integer-only thread to FP thread", f"{int_to_fp} cycles", "report", "-"),
        ],
        "method": [
            "fpu: the yield switch as the core figure measures it (thread_yield's entry in one thread to "
            "the first instruction after the exception return into the other), on bench/apps/fp-yield "
            "built with FPU=hard and FP_THREADS=2, 1 (main has FP state, the other thread none; split by "
            "the thread that yields) and 0, against bench/apps/yield in the default build; a thread with "
            "FP state has the extended frame (S0-S15, FPSCR) and S16-S31 saved by the switch; a thread "
            "without pays the two tests of EXC_RETURN bit 4 (three instructions each, the FP transfer "
            "skipped), the rest of the difference to the default build is code placement in flash",
        ],
        "results": {"integer_default_build": integer, "integer_hard_float_build": hard_integer,
                    "fp_to_fp": both, "fp_to_integer": fp_to_int, "integer_to_fp": int_to_fp,
                    "cost_without_fp_state": no_fp_cost},
    }
