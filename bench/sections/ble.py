"""Bluetooth LE advertising: the CPU time and the radio time of one
advertising event, non-connectable and scannable (bench/apps/ble-adv)."""
import statistics

RADIO_EXCEPTION = str(16 + 1)
RTC1_EXCEPTION = str(16 + 17)
TASKS_TXEN = 0x40001000
ENTRY_CYCLES = 12  # the exception model's entry (sim/src/cpu/exception_timing.h)


def events_of(part):
    """(cpu_cycles, radio_cycles) of each event started by the timer in
    `part`: CPU from each exception entry to the return to a thread, radio
    from the event's first TXEN to its last RADIO interrupt's entry."""
    starts = [i for i, e in enumerate(part) if e.kind == "entry" and e.args[0] == RTC1_EXCEPTION]
    found = []
    for a, b in zip(starts, starts[1:] + [len(part)]):
        window = part[a:b]
        txen = [e.cycle for e in window if e.kind == "write" and int(e.args[0], 16) == TASKS_TXEN]
        radio = [e.cycle - ENTRY_CYCLES for e in window if e.kind in ("entry", "tailchain")
                 and e.args[0] == RADIO_EXCEPTION]
        if len(txen) != 3 or not radio:
            continue  # the thread's own wake-up, not an event
        busy, entered = 0, None
        for e in window:
            if e.kind == "entry" and entered is None:
                entered = e.cycle - ENTRY_CYCLES
            elif e.kind == "resume" and entered is not None:
                busy += e.cycle - entered
                entered = None
        found.append((busy, radio[-1] - txen[0]))
    return found


def measure(ctx):
    app = ctx.bench / "apps" / "ble-adv"
    ctx.build_firmware(app)
    events, _ = ctx.probe(ctx.probe_bin, ctx.elf_of(app), ["--access", hex(TASKS_TXEN), "--call", "ble_adv_stop"],
                          expect_status=105)
    stop = next(i for i, e in enumerate(events) if e.kind == "call")
    parts = {"non-connectable": events_of(events[:stop]), "scannable": events_of(events[stop + 1:])}
    rows, results = [], {}
    for name, found in parts.items():
        if len(found) < 5:
            raise SystemExit(f"bench: ble: {len(found)} {name} advertising events")
        cpu = statistics.median_low(c for c, _ in found)
        radio = statistics.median_low(r for _, r in found)
        us = lambda cycles: cycles * 1e6 / ctx.clock_hz  # noqa: E731
        rows.append((f"BLE {name} advertising event (3 channels): CPU", f"{cpu} cycles ({us(cpu):.1f} us)",
                     "report", "-"))
        rows.append((f"BLE {name} advertising event (3 channels): radio on", f"{us(radio):.1f} us", "report", "-"))
        results[name.replace("-", "_")] = {"cpu_cycles": cpu, "radio_cycles": radio}
    return {
        "rows": rows,
        "method": [
            "ble: bench/apps/ble-adv advertises 24 bytes of data every 100 ms, a second non-connectable then a "
            "second scannable (a 4-byte scan response, nobody scanning); per event started by the timer, CPU is "
            "the cycles from each exception's entry to its return to a thread (the timer's interrupt, the "
            "radio's and TIMER0's reply windows, one RNG byte for advDelay polled at 120 us in the model), radio "
            "on is from the first TXEN to the entry of the event's last RADIO interrupt (the DISABLED after "
            "channel 39); medians",
        ],
        "results": results,
    }
