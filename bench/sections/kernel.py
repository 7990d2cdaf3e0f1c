"""The kernel's hot paths before and after: each kernel figure measured in
this run on the kernel as it is and on the kernel as it was before its hot
paths were reworked (main at BASELINE, taken from git and built in the build
directory once), with the same probe and the same span definitions, the
instruction cache on and off. Below 1: now is faster."""
import re
import statistics
import subprocess
import tempfile
from pathlib import Path

from sections.peer import tarn_software_interrupt_spans

BASELINE = "a02fe98"
# figure: (what, application); the first three are core figures.
FIGURES = {
    "yield_switch": ("yield switch", "yield"),
    "wake_by_mutex": ("wake by mutex", "mutex-wake"),
    "interrupt_to_thread": ("interrupt to thread, UART path", "irq-wake"),
    "interrupt_by_swi": ("interrupt to thread by SWI0", "swi-wake"),
}
# On from reset for images from before start-up turned it on; held off for
# those after.
CACHE = {"icache_on": ["--icache"], "icache_off": ["--icache-off"]}
# The nRF52832's flash serves data reads past its instruction cache, with
# these wait states (sim/src/isa/timing.h); the peer's SSRAM has none.
FLASH_DATA_WAIT_STATES = 2
LITERAL_LOAD = re.compile(r"^\s*([0-9a-f]+):\s+(?:[0-9a-f]{4} ?){1,2}\s+ldr(?:\.w)?\s+\w+, \[pc, #")


def baseline_tree(ctx):
    """The tree at BASELINE, extracted once into the build directory; None
    when this is no git checkout that holds it."""
    tree = ctx.build / "kernel-baseline" / BASELINE
    if tree.exists():
        return tree
    archive = subprocess.run(["git", "-C", str(ctx.root), "archive", BASELINE], capture_output=True)
    if archive.returncode != 0:
        return None
    tree.parent.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=tree.parent) as partial:
        subprocess.run(["tar", "-x", "-C", partial], input=archive.stdout, check=True)
        Path(partial).rename(tree)  # whole or not at all
    return tree


def cycles(ctx, name, app, extra):
    if name == "interrupt_by_swi":
        start, end = tarn_software_interrupt_spans(ctx, extra, app)[3]
        return end - start
    ctx.build_firmware(app)
    return ctx.kernel_figure[name](ctx.probe_bin, extra, ctx.elf_of(app))["value"]


def literal_loads(ctx, elf, args, span):
    """Loads of literal pools (flash data reads) executed inside one span."""
    dump = ctx.run(["arm-none-eabi-objdump", "-d", str(elf)]).stdout.splitlines()
    literals = {int(m.group(1), 16) for line in dump if (m := LITERAL_LOAD.match(line))}
    count = 0
    with tempfile.NamedTemporaryFile("r", suffix=".cycles") as trace:
        ctx.probe(ctx.probe_bin, elf, args, cycle_trace=trace.name)
        for line in trace:
            cycle, pc = line.split()
            if int(cycle) >= span[1]:
                break
            count += int(cycle) >= span[0] and int(pc, 16) in literals
    return count


def machine_share(ctx):
    """Where TARN's spans that the peer section compares pay for the nRF52 DK
    (cache on): the first stage's forwarding and the flash's data wait states."""
    parts = []
    for name, what in (("yield_switch", "yield"), ("wake_by_mutex", "wake"), ("interrupt_by_swi", "interrupt")):
        if name == "interrupt_by_swi":
            elf, args, events, span = tarn_software_interrupt_spans(ctx, ["--icache"])
        else:
            figure = ctx.kernel_figure[name](ctx.probe_bin, ["--icache"])
            (elf, args), events, span = figure["_probe"], figure["_events"], figure["_span"]
        first_stage = dict(ctx.breakdown(ctx.probe_bin, elf, args, span, events)).get("(first stage)", 0)
        loads = literal_loads(ctx, elf, args, span)
        waits = loads * FLASH_DATA_WAIT_STATES
        total = span[1] - span[0]
        parts.append(f"{what} {total} = first stage {first_stage} + {loads} literal loads' flash waits {waits} "
                     f"+ the rest {total - first_stage - waits}")
    return ("kernel: what the nRF52 DK adds to the spans held against the peer (cache on, one median span): "
            + "; ".join(parts) + "; the rest includes the MPU stack guard's move at each switch (section stack_guard gives its cost)")


def measure(ctx):
    tree = baseline_tree(ctx)
    if tree is None:
        return {"rows": [("kernel: before and after", f"not measured: {BASELINE} is not in this checkout", "", "")]}
    if not (tree / "boards" / ctx.board).is_dir():
        return {"rows": [("kernel: before and after", f"not measured: {BASELINE} has no board {ctx.board}", "", "")]}
    rows, results = [], {"baseline": BASELINE}
    for name, (what, app) in FIGURES.items():
        figure = {}
        for cache, extra in CACHE.items():
            figure[cache] = {"before": cycles(ctx, name, tree / "bench" / "apps" / app, extra),
                             "now": cycles(ctx, name, ctx.bench / "apps" / app, extra)}
        on, off = figure["icache_on"], figure["icache_off"]
        rows.append((f"kernel: {what}",
                     f"before {on['before']} / now {on['now']} cycles = {on['now'] / on['before']:.2f} "
                     f"(cache off {off['before']} / {off['now']} = {off['now'] / off['before']:.2f})",
                     "< before", "yes" if on["now"] < on["before"] and off["now"] < off["before"] else "no"))
        results[name] = figure
    ratios = [f["icache_on"]["now"] / f["icache_on"]["before"] for k, f in results.items() if k != "baseline"]
    method = [f"kernel: each figure's span as the core figures (and the peer section's SWI0 span) define it, "
              f"median of its repetitions, on bench/apps built from this tree (now) and from main at {BASELINE} "
              f"(before: the kernel before its hot paths lost their taken branches; {ctx.build.name}/kernel-baseline/), "
              f"both run in this run by this build's bench_probe, with NVMC's instruction cache on and off; "
              f"geometric mean now/before with the cache on "
              f"{statistics.geometric_mean(ratios):.2f}"]
    method.append(machine_share(ctx))
    return {"rows": rows, "method": method, "results": results}
