"""Console and buttons: the CPU's busy share while printing 4 KiB at 115200
baud with the polled output path and with the interrupt-driven one
(module uart_tx_irq), and the cycles from a button's edge to its callback."""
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


def measure(ctx):
    app = ctx.bench / "apps" / "print-4k"
    ctx.build_firmware(app)
    polled, polled_cycles, size = busy_share(ctx, app)
    with tempfile.TemporaryDirectory() as tmp:
        irq_app = Path(tmp) / "print-4k"
        shutil.copytree(app, irq_app, ignore=shutil.ignore_patterns("bin"))
        result = ctx.run(["make", "-C", str(irq_app), f"TARNBASE={ctx.root}", "BENCH_MODULES=uart_tx_irq"])
        if result.returncode != 0:
            raise SystemExit(f"bench: building print-4k with uart_tx_irq failed:\n{result.stderr}")
        irq, irq_cycles, _ = busy_share(ctx, irq_app)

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
            ("button edge to callback", f"{edge} cycles", "report", "-"),
        ],
        "method": [
            "console: bench/apps/print-4k writes 64 lines of 64 bytes at 115200 baud and times them with the "
            "cycle counter, counting the cycles the idle thread spends in lpm_arch_set as not busy; built as it "
            "is (polled uart_write) and with BENCH_MODULES=uart_tx_irq",
            "button edge: bench_probe presses button 1 at a known cycle while bench/apps/button-edge sleeps; the "
            "figure runs to the first instruction of the GPIO callback (wake-up, exception entry, first-stage "
            "forwarding, isr_gpiote)",
        ],
        "results": {"busy_percent_polled": round(polled, 2), "busy_percent_irq": round(irq, 2),
                    "print_cycles_polled": polled_cycles, "print_cycles_irq": irq_cycles,
                    "button_edge_to_callback_cycles": edge},
    }
