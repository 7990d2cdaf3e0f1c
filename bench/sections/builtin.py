"""The built-in figures: the kernel's switch and interrupt costs (cache on,
as the image's start-up sets it, and held off beside), the boot time,
hello-world's footprint, stack use, and, unless --skip-host, the
simulator's speed next to QEMU's and the on-target suite's time. bench/run.py
runs this section first; its results are the top level of results.json, and
other sections reuse its kernel figures (ctx.core_figure)."""
import sys

# figure: aim in cycles
KERNEL_AIMS = {"yield_switch": 80, "wake_by_mutex": 120, "interrupt_to_thread": 250}


def measure(ctx):
    runner = sys.modules["__main__"]  # bench/run.py: the measurements
    probe_bin = ctx.probe_bin
    print("bench: building the applications", file=sys.stderr)
    for app in runner.BENCH_APPS:
        ctx.build_firmware(ctx.bench / "apps" / app)
    for app in runner.EXAMPLES:
        ctx.build_firmware(ctx.root / "examples" / app)

    print("bench: firmware figures", file=sys.stderr)
    firmware = {name: (ctx.kernel_figure[name](probe_bin, ()), aim) for name, aim in KERNEL_AIMS.items()}
    for name, (fig, _) in firmware.items():
        fig["icache_off"] = ctx.kernel_figure[name](probe_bin, runner.CACHE_OFF)["value"]
    from_console, console_bytes = runner.interrupt_to_thread_from_console(probe_bin)
    firmware["interrupt_to_thread"][0]["from_console"] = from_console
    boot_figure = runner.boot(probe_bin)
    size = runner.footprint()
    stack = runner.stacks(probe_bin)
    host = suite = None
    if not ctx.skip_host:
        print("bench: simulator speed against QEMU", file=sys.stderr)
        host = runner.simulator_speed(ctx.sim, ctx.build)
        host["corpus"] = runner.corpus_speed(ctx.sim, ctx.build)
        print("bench: the on-target test suite", file=sys.stderr)
        suite = runner.target_suite(ctx.build)
    ctx.core.update({(name, ()): fig["value"] for name, (fig, _) in firmware.items()})
    ctx.core[("footprint", ())] = size

    rows, method, notes = [], [], []
    met, aim_of = runner.met, runner.FOOTPRINT_AIM
    for name, (fig, aim) in firmware.items():
        rows.append((name.replace("_", " "),
                     f"{fig['value']} cycles (cache off {fig['icache_off']}; first stage {fig['first_stage']}; "
                     f"median of {fig['repetitions']}, {fig['min']}-{fig['max']})", f"<= {aim}", met(fig["value"], aim)))
    ms = 1000 / ctx.clock_hz
    rows.append(("boot", f"{boot_figure['value']} cycles = {boot_figure['value'] * ms:.3f} ms "
                 f"(crystal {boot_figure['crystal']} = {boot_figure['crystal'] * ms:.3f} ms; "
                 f"first stage {boot_figure['first_stage']})", "report", "-"))
    for part in ("text", "data", "bss"):
        rows.append((f"footprint {part}", f"{size[part]} bytes", f"<= {aim_of[part]}", met(size[part], aim_of[part])))
    for app, objects in stack.items():
        isr = objects["isr_stack"]
        what = "main stack, hard-fault path" if app == "hard-fault" else "main stack"
        rows.append((f"stack {app}: {what}", f"{isr['used']} of {isr['size']} bytes, margin {isr['margin']}",
                     "report", "-"))
        if app == "hard-fault":
            continue
        for name, s in objects.items():
            if name != "isr_stack":
                rows.append((f"stack {app}: {name}", f"{s['used']} of {s['size']} bytes, margin {s['margin']}",
                             "report", "-"))
    if host:
        rows.append(("nrf52sim speed", f"{host['nrf52sim_ips'] / 1e6:.1f} M instructions/s "
                     f"({host['nrf52sim_seconds']} s)", "", ""))
        rows.append(("QEMU speed", f"{host['qemu_ips'] / 1e6:.1f} M instructions/s ({host['qemu_seconds']} s)",
                     "", ""))
        rows.append(("speed ratio nrf52sim/QEMU", f"{host['ratio']:.3f}", ">= 0.4",
                     "yes" if host["ratio"] >= 0.4 else "no"))
        dk = host["nrf52dk"]
        rows.append((f"nrf52sim speed on {ctx.board}", f"{dk['ips'] / 1e6:.1f} M instructions/s ({dk['seconds']} s)",
                     "", ""))
        rows.append((f"speed ratio {ctx.board}/mps2-an386", f"{dk['ratio']:.3f}", ">= 0.9",
                     "yes" if dk["ratio"] >= 0.9 else "no"))
        corpus = host["corpus"]
        rows.append((f"nrf52sim on {corpus['program']}", f"{corpus['nrf52sim_ips'] / 1e6:.1f} M instructions/s "
                     f"({corpus['instructions']} instructions)", "report", "-"))
        rows.append(("short run nrf52sim vs QEMU", f"{host['short_nrf52sim_ms']} ms vs {host['short_qemu_ms']} ms",
                     "faster than QEMU", "yes" if host["short_nrf52sim_ms"] < host["short_qemu_ms"] else "no"))
    if suite:
        rows.append(("on-target test suite", f"{suite['seconds']} s ({suite['summary']})", "report", "-"))
        for name in suite["failed"]:
            rows.append(("  failed", name, "", ""))

    for name, (fig, _) in firmware.items():
        method.append(f"{name.replace('_', ' ')}: {fig['method']}; first stage = its forwarding of the exceptions "
                      f"in the span; with the instruction cache on, as the image's start-up sets it (cache off: "
                      f"bench_probe --icache-off undoes that write)")
    method.append(f"  check with real console bytes (echo, idle thread asleep, median of {console_bytes}): "
                  f"{from_console} cycles")
    method.append(f"boot: {boot_figure['method']}; first stage = reset to the image's reset handler")
    method.append(f"footprint: output sections of examples/hello-world (.text, .relocate, .bss); the ISR stack's "
                  f".stack ({size['stack']} bytes) is apart; make size's text is .text and .kernel_debug_info "
                  f"(the kernel's record for debuggers, {size['debug_record']} bytes), its bss .bss and .stack")
    method.append("stack: bench_probe --stack-usage (the simulator's high-water marks: both stack pointers before "
                  "every instruction, and handler writes below the process stack pointer); echo fed "
                  "bench/echo-input.script; hard-fault path: bench/apps/hard-fault")
    if host:
        method.append(f"simulator speed: {host['method']}")
        method.append(f"corpus program: {host['corpus']['method']}")
    if suite:
        method.append(f"on-target test suite: {suite['method']}")

    missed = [(name, fig, aim) for name, (fig, aim) in firmware.items() if fig["value"] > aim]
    if missed:
        notes.append("\nWhere the cycles of the missed aims go (one median span):")
    for name, fig, aim in missed:
        elf, probe_args = fig["_probe"]
        parts = ctx.breakdown(probe_bin, elf, probe_args, fig["_span"], fig["_events"])
        fig["breakdown"] = dict(parts)
        notes.append(f"  {name.replace('_', ' ')} ({fig['value']} cycles, aim {aim}):")
        notes.extend(f"    {cycles:5d}  {runner.percent(cycles, fig['value']):>4}  {what}" for what, cycles in parts)
    if size["text"] > aim_of["text"]:
        listed = ", ".join(f"{module} {length}" for module, length in runner.text_by_module())
        notes.append(f"\nhello-world's .text by module (+{size['text'] - aim_of['text']} over): {listed}")

    results = {
        "firmware": {name: {k: v for k, v in fig.items() if not k.startswith("_")} | {"aim": aim}
                     for name, (fig, aim) in firmware.items()},
        "boot": boot_figure,
        "footprint": {k: v for k, v in size.items() if not k.startswith("_")} | {"aim": aim_of},
        "stack": stack,
    }
    if host:
        results["simulator"] = host
    if suite:
        results["target_suite"] = suite
    return {"rows": rows, "method": method, "notes": notes, "results": results}
