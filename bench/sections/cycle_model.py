"""Every cycle figure under the corrected cycle model beside what the model
before it gave, once: the TRM's load pipelining rules (no pipelining after a
store or on a dependent address, register-offset stores 2 cycles), LDR PC and
TBB/TBH as the TRM itemises them, an interrupt during unstacking as a
tail-chain, and the nRF52832's flash wait states (2 per fetched word with the
instruction cache off, its reset state, which the image kept then: the
figures here are measured with the cache held off, bench_probe --icache-off;
the yield switch once more with the cache on, as the image now sets it).

The corrected figures come from the same measurements as the core figures
and the other sections (bench/run.py and bench/sections/), run again here."""
import sys

# Measured with the model before the correction (commit 97cef0b, same
# applications and measurements).
PREVIOUS = {
    "yield switch": 161,
    "wake by mutex": 263,
    "interrupt to thread": 391,
    "boot": 35125,
    "messaging: send to waiting receiver": 365,
    "messaging: call round trip": 936,
    "messaging: message from interrupt": 491,
    "messaging: semaphore post to waiter": 292,
    "messaging: pi lock uncontended": 283,
    "messaging: pi lock handover": 511,
    "yield switch, stack guard on": 161,
    "yield switch, stack guard off": 154,
    "stack guard cost per switch": 7,
}


def cycles_of(value):
    """'365 cycles' or '161 cycles (first stage ...)' -> 365."""
    return int(str(value).split()[0])


def measure(ctx):
    runner = sys.modules["__main__"]  # bench/run.py: the core figures' measurements
    ctx.build_firmware(ctx.bench / "apps" / "yield")
    for app in ("mutex-wake", "irq-wake"):
        ctx.build_firmware(ctx.bench / "apps" / app)
    ctx.build_firmware(ctx.root / "examples" / "hello-world")
    cached = runner.yield_switch(ctx.probe_bin)["value"]
    runner.PROBE_DEFAULTS[:] = runner.CACHE_OFF
    try:
        now = {
            "yield switch": runner.yield_switch(ctx.probe_bin)["value"],
            "wake by mutex": runner.mutex_wake(ctx.probe_bin)["value"],
            "interrupt to thread": runner.interrupt_to_thread(ctx.probe_bin)["value"],
            "boot": runner.boot(ctx.probe_bin)["value"],
        }
        for name, module in runner.load_sections(["messaging", "stack_guard"]):
            for figure, value, _aim, _met in module.measure(ctx)["rows"]:
                if figure in PREVIOUS:  # the sections' other rows are not cycle counts
                    now[figure] = cycles_of(value)
    finally:
        runner.PROBE_DEFAULTS.clear()
    rows = []
    for figure, before in PREVIOUS.items():
        after = now[figure]
        rows.append((f"cycle model: {figure}", f"{after} cycles (previous model {before}, {after - before:+d})",
                     "report", "-"))
    rows.append(("cycle model: yield switch, instruction cache on", f"{cached} cycles (cache off {now['yield switch']}, "
                 f"previous model {PREVIOUS['yield switch']})", "report", "-"))
    return {
        "rows": rows,
        "method": [
            "cycle model: each cycle figure measured again as its own row measures it, beside the "
            "figure the previous cycle model gave (recorded in bench/sections/cycle_model.py); the "
            "figures with the cache held off (bench_probe --icache-off), the cache-on row as the image runs",
            "cycle model: the flash's wait states (2 per word with the cache off, 3 on a miss, none on a hit) "
            "and the cache's geometry (2 KB direct-mapped, 16-byte lines) were cited from memory: no document "
            "in the tree confirms them; the flash wait states section gives each kernel figure at 0-3 wait states",
        ],
        "results": {**{figure: {"now": now[figure], "previous": before} for figure, before in PREVIOUS.items()},
                    "yield switch, instruction cache on": cached},
    }
