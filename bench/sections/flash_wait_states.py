"""The kernel figures' sensitivity to the flash's wait states. The model's
figures (2 per fetched word with the instruction cache off, 3 on a miss and
none on a hit with it on, 2 for data reads of flash; a 2 KB direct-mapped
cache of 16-byte lines) were cited from memory of the nRF52832
datasheet, and no document in this tree (../shared/PLATFORM.md,
../shared/research/) gives them: every fetch or data access that waits is
taken here as waiting 0, 1, 2 and 3 cycles instead (bench_probe
--flash-wait-states), with the cache geometry as modelled."""

WAIT_STATES = (0, 1, 2, 3)
FIGURES = ("yield_switch", "wake_by_mutex", "interrupt_to_thread")


def measure(ctx):
    rows, results = [], {}
    for figure in FIGURES:
        values = {n: ctx.core_figure(figure, ["--flash-wait-states", str(n)]) for n in WAIT_STATES}
        modelled = ctx.core_figure(figure)
        results[figure] = {"modelled": modelled, **{f"wait {n}": v for n, v in values.items()}}
        spread = ", ".join(f"{n}: {values[n]}" for n in WAIT_STATES)
        rows.append((f"flash wait states: {figure.replace('_', ' ')}",
                     f"{spread} cycles by wait states (as modelled: {modelled})", "report", "-"))
    return {
        "rows": rows,
        "method": [
            "flash wait states: each kernel figure measured as its own row measures it, with every flash "
            "access that waits taken as waiting 0-3 cycles (bench_probe --flash-wait-states N); no document "
            "in the tree gives the nRF52832's wait states or cache geometry (see sim/README.md)",
        ],
        "results": results,
    }
