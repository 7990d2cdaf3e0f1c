"""The stack guard's cost on a thread switch: the yield switch of
bench/apps/yield built as it is (guard on, the default) and with
DISABLE_MODULE=stack_guard, measured the same way as the core figure; and
what it takes per call (nothing) and per thread (its RAM)."""
import re
import shutil
import statistics
import tempfile
from pathlib import Path


def yield_cycles(ctx, elf):
    events, _ = ctx.probe(ctx.probe_bin, elf, ["--call", "thread_yield"])
    # The switch ends on the first resume in the other thread; thread stacks
    # lie at least 1 KiB apart, a thread's own stack pointer moves far less.
    found = ctx.spans(events, lambda e: e.kind == "call",
                      lambda e, start: e.kind == "resume" and abs(e.sp() - start.sp()) >= 256)
    if not found:
        raise SystemExit(f"bench: stack guard: no yield switch in {elf}")
    return statistics.median_low(end - start for start, end in found)


def measure(ctx):
    app = ctx.bench / "apps" / "yield"
    with tempfile.TemporaryDirectory() as tmp:
        off = Path(tmp) / "yield"
        shutil.copytree(app, off, ignore=shutil.ignore_patterns("bin"))
        result = ctx.run(["make", "-C", str(off), f"TARNBASE={ctx.root}", "DISABLE_MODULE=stack_guard"])
        if result.returncode != 0:
            raise SystemExit(f"bench: building the yield app without the guard failed:\n{result.stderr}")
        without = yield_cycles(ctx, ctx.elf_of(off))
    ctx.build_firmware(app)
    with_guard = yield_cycles(ctx, ctx.elf_of(app))
    cost = with_guard - without
    guard, limit = guard_settings(ctx, app)
    return {
        "rows": [
            ("yield switch, stack guard on", f"{with_guard} cycles", "report", "-"),
            ("yield switch, stack guard off", f"{without} cycles", "report", "-"),
            ("stack guard cost per switch", f"{cost} cycles", "<= 24", "yes" if cost <= 24 else "no"),
            ("stack guard cost per call", "none", "report", "-"),
            ("stack guard RAM per thread", f"{guard}-{guard + 28} bytes", "report", "-"),
            ("largest frame the guard admits", f"{limit} bytes", "report", "-"),
        ],
        "method": [
            "stack guard: the yield switch (bench/apps/yield) built with the guard (default) and with "
            "DISABLE_MODULE=stack_guard; the difference is the MPU reprogramming in the switch (two "
            "regions of 32-byte subregions; the single 32-byte region before it cost 8 cycles)",
            "stack guard per call: none, frames are checked when the image is built, not when they are "
            "entered; RAM: STACK_GUARD_SIZE from the area's first 32-byte boundary",
        ],
        "results": {"yield_switch_guard_on": with_guard, "yield_switch_guard_off": without,
                    "cost_per_switch": cost, "guard_bytes": guard, "frame_limit": limit},
    }


def guard_settings(ctx, app):
    """The guard's size and frame limit the application was built with, from its build flags."""
    flags = (ctx.elf_of(app).parent / "build-flags").read_text()
    guard = re.search(r"-DSTACK_GUARD_SIZE=(\d+)", flags)
    limit = re.search(r"-DSTACK_GUARD_FRAME_LIMIT=(\d+)", flags)
    if guard is None or limit is None:
        raise SystemExit(f"bench: stack guard: no guard settings in the build flags of {app}")
    return int(guard.group(1)), int(limit.group(1))
