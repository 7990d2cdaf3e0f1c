"""The kernel's hot paths before and after: each kernel figure measured in
this run on the kernel as it is and on the kernel as it was before its hot
paths were reworked (main at BASELINE, taken from git and built in the build
directory once), with the same probe and the same span definitions, the
instruction cache on and off. Below 1: now is faster."""
import statistics
import subprocess

from sections.peer import tarn_software_interrupt_spans

BASELINE = "a02fe98"
# figure: (what, application); the first three are core figures.
FIGURES = {
    "yield_switch": ("yield switch", "yield"),
    "wake_by_mutex": ("wake by mutex", "mutex-wake"),
    "interrupt_to_thread": ("interrupt to thread, UART path", "irq-wake"),
    "interrupt_by_swi": ("interrupt to thread by SWI0", "swi-wake"),
}
CACHE = {"icache_on": ["--icache"], "icache_off": []}


def baseline_tree(ctx):
    """The tree at BASELINE, extracted once into the build directory; None
    when this is no git checkout that holds it."""
    tree = ctx.build / "kernel-baseline" / BASELINE
    if (tree / "Makefile").exists():
        return tree
    tree.mkdir(parents=True, exist_ok=True)
    archive = subprocess.run(["git", "-C", str(ctx.root), "archive", BASELINE], capture_output=True)
    if archive.returncode != 0:
        tree.rmdir()
        return None
    subprocess.run(["tar", "-x", "-C", str(tree)], input=archive.stdout, check=True)
    return tree


def cycles(ctx, name, app, extra):
    if name == "interrupt_by_swi":
        start, end = tarn_software_interrupt_spans(ctx, extra, app)[3]
        return end - start
    ctx.build_firmware(app)
    return ctx.kernel_figure[name](ctx.probe_bin, extra, ctx.elf_of(app))["value"]


def measure(ctx):
    tree = baseline_tree(ctx)
    if tree is None:
        return {"rows": [("kernel: before and after", f"not measured: {BASELINE} is not in this checkout", "", "")]}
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
    return {"rows": rows, "method": method, "results": results}
