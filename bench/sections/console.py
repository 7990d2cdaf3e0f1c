"""Console and buttons: the CPU's busy share while printing 4 KiB at 115200
baud with the polled output path, the interrupt-driven one (module
uart_tx_irq) and the UARTE's EasyDMA (periph_uarte), and the cycles from a
button's edge to its callback."""
import re
import shutil
import tempfile
from pathlib import Path

PRESS_CYCLE = 3_200_000  # 50 ms in: the button-edge app is long asleep


def busy_share(ctx, app_dir):
    result = ctx.run([str(ctx.sim), "--timeout", "5s", str(ctx.elf_of(app_dir))])
    found = re.search(r"bench-print-4k: (\d+) bytes in (\d+) cycles, (\d+) asleep", result.stdout)
    if result.returncode != 0 or not found:
        raise SystemExit(f"bench: console: {app_dir.name} printed no figures:\n{result.stdout}{result.stderr}")
    size, total, asleep = map(int, found.groups())
    return 100.0 * (total - asleep) / total, total, size


def busy_share_with(ctx, app, modules):
    """busy_share of a copy of print-4k built with BENCH_MODULES=modules."""
    with tempfile.TemporaryDirectory() as tmp:
        copy = Path(tmp) / "print-4k"
        shutil.copytree(app, copy, ignore=shutil.ignore_patterns("bin"))
        result = ctx.run(["make", "-C", str(copy), f"TARNBASE={ctx.root}", f"BENCH_MODULES={modules}"])
        if result.returncode != 0:
            raise SystemExit(f"bench: building print-4k with {modules} failed:\n{result.stderr}")
        return busy_share(ctx, copy)


def measure(ctx):
    app = ctx.bench / "apps" / "print-4k"
    ctx.build_firmware(app)
    polled, polled_cycles, size = busy_share(ctx, app)
    irq, irq_cycles, _ = busy_share_with(ctx, app, "uart_tx_irq")
    dma, dma_cycles, _ = busy_share_with(ctx, app, "uart_tx_irq periph_uarte")

    edge_app = ctx.bench / "apps" / "button-edge"
    ctx.build_firmware(edge_app)
    events, _ = ctx.probe(ctx.probe_bin, ctx.elf_of(edge_app),
                          ["--press-cycle", str(PRESS_CYCLE), "--call", "bench_button_pressed"])
    calls = [e.cycle for e in events if e.kind == "call"]
    if not calls:
        raise SystemExit("bench: console: the button's callback never ran")
    edge = calls[0] - PRESS_CYCLE

    return {
        "rows": [
            (f"CPU busy printing {size} bytes, polled", f"{polled:.1f} %", "report", "-"),
            (f"CPU busy printing {size} bytes, by interrupt", f"{irq:.1f} %", "< 10 %", "yes" if irq < 10 else "no"),
            (f"CPU busy printing {size} bytes, UARTE by EasyDMA", f"{dma:.1f} %", f"< UART's {irq:.1f} %",
             "yes" if dma < irq else "no"),
            ("button edge to callback", f"{edge} cycles", "report", "-"),
        ],
        "method": [
            "console: bench/apps/print-4k writes 64 lines of 64 bytes at 115200 baud and times them with the "
            "cycle counter, counting the cycles the idle thread spends in lpm_arch_set as not busy (entered with "
            "interrupts masked, so that the handler a wake-up runs counts as busy); built as it "
            "is (polled uart_write), with BENCH_MODULES=uart_tx_irq (the UART, a byte per interrupt) and with "
            "BENCH_MODULES='uart_tx_irq periph_uarte' (UARTE0, up to 255 bytes per DMA transfer and interrupt; its "
            "115200 setting is 114746 baud, the UART's 115203)",
            "button edge: bench_probe presses button 1 at a known cycle while bench/apps/button-edge sleeps; the "
            "figure runs to the first instruction of the GPIO callback (wake-up, exception entry, first-stage "
            "forwarding, isr_gpiote)",
        ],
        "results": {"busy_percent_polled": round(polled, 2), "busy_percent_irq": round(irq, 2),
                    "busy_percent_uarte": round(dma, 2),
                    "print_cycles_polled": polled_cycles, "print_cycles_irq": irq_cycles,
                    "print_cycles_uarte": dma_cycles,
                    "button_edge_to_callback_cycles": edge},
    }
