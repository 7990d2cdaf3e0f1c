"""The timer service (USEMODULE += timer): the RTC1 interrupt to the woken
thread running, blinky's wake-up error over 1,000 periods and its share of
time asleep, the cost of setting a timer as the list grows, and the longest
time a thread's end keeps interrupts masked beside it."""
import math
import re
import statistics

RTC1_EXCEPTION = 16 + 17
ENTRY_CYCLES = 12          # the exception model's entry (sim/src/cpu/exception_timing.h)
BLINKY_PERIOD_CYCLES = 32_000_000   # 500 ms at 64 MHz: 16384 RTC ticks exactly
PERIODS = 1000
SET_COUNTS = (1, 100, 1000)
SETS = 200                  # per count, as bench/apps/timer/main.c does
ENDS = 20                   # per count, likewise
SLEEPS = 1000


def us(cycles, ctx):
    return cycles * 1e6 / ctx.clock_hz


def wake_spans(events, returning):
    """(entry, return) cycle pairs: an RTC1 exception entry, then the first
    return of `returning` after it."""
    return [(start, end) for start, end in
            _spans(events, lambda e: e.kind in ("entry", "tailchain") and e.args[0] == str(RTC1_EXCEPTION),
                   lambda e: e.kind == "return" and e.args[0] == returning)]


def _spans(events, is_start, is_end):
    found, start = [], None
    for e in events:
        if is_start(e):
            start = e.cycle
        elif start is not None and is_end(e):
            found.append((start, e.cycle))
            start = None
    return found


def longest_masked_in_thread_ends(events):
    """For each call of sched_task_exit, the longest stretch with PRIMASK set
    that begins between the call and the next thread's resumption."""
    longest, ending, masked_at = [], None, None
    for e in events:
        if e.kind == "call" and e.args[0] == "sched_task_exit":
            ending = {"resumed": False, "longest": 0}
            longest.append(ending)
        elif e.kind == "resume" and ending is not None:
            ending["resumed"] = True
        elif e.kind == "masked" and e.args[0] == "1":
            masked_at = e.cycle if ending is not None and not ending["resumed"] else None
        elif e.kind == "masked" and masked_at is not None:
            ending["longest"] = max(ending["longest"], e.cycle - masked_at)
            masked_at = None
            if ending["resumed"]:
                ending = None
    return [x["longest"] for x in longest]


def interrupt_to_thread(ctx, elf):
    events, _ = ctx.probe(ctx.probe_bin, elf, ["--return", "timer_sleep", "--call", "timer_set",
                                               "--return", "timer_set", "--call", "sched_task_exit",
                                               "--masked"], expect_status=105)
    # The core sleeps until the compare event; the entry is logged at the
    # handler's first instruction, one modelled exception entry later.
    spans = wake_spans(events, "timer_sleep")
    if len(spans) < SLEEPS - 1:
        raise SystemExit(f"bench: timers: {len(spans)} timer wake-ups in {elf}")
    wake = statistics.median_low(end - start for start, end in spans) + ENTRY_CYCLES
    sets = [end - start for start, end in _spans(events, lambda e: e.kind == "call" and e.args[0] == "timer_set",
                                                  lambda e: e.kind == "return" and e.args[0] == "timer_set")]
    if len(sets) != SETS * len(SET_COUNTS):
        raise SystemExit(f"bench: timers: {len(sets)} timer_set calls, expected {SETS * len(SET_COUNTS)}")
    set_cost = {n: statistics.median_low(sets[i * SETS:(i + 1) * SETS]) for i, n in enumerate(SET_COUNTS)}
    ends = longest_masked_in_thread_ends(events)
    if len(ends) != ENDS * len(SET_COUNTS):
        raise SystemExit(f"bench: timers: {len(ends)} thread ends, expected {ENDS * len(SET_COUNTS)}")
    end_masked = {n: max(ends[i * ENDS:(i + 1) * ENDS]) for i, n in enumerate(SET_COUNTS)}
    return wake, set_cost, end_masked


def blinky_wake_error(ctx, elf):
    """Each of blinky's thread wake-ups against its ideal time: the first
    loop deadline (the RTC1 event before it) plus n whole periods."""
    limit = int((0.6 + (PERIODS + 1) * 0.5) * ctx.clock_hz)
    events, _ = ctx.probe(ctx.probe_bin, elf, ["--return", "timer_sleep_until", "--max-cycles", str(limit)],
                          expect_status=103)
    spans = wake_spans(events, "timer_sleep_until")[1:]  # the first sleep aligns the LED2 timer
    if len(spans) < PERIODS:
        raise SystemExit(f"bench: timers: blinky woke {len(spans)} times")
    anchor = spans[0][0] - ENTRY_CYCLES
    errors = [end - (anchor + n * BLINKY_PERIOD_CYCLES) for n, (_, end) in enumerate(spans[:PERIODS])]
    return max(errors), statistics.mean(errors)


def blinky_asleep(ctx, elf):
    result = ctx.run([str(ctx.sim), "--stats", "--timeout", "10s", str(elf)])
    found = re.search(r"^time asleep: +(\d+) cycles", result.stderr, re.M)
    total = re.search(r"^cycles: +(\d+)", result.stderr, re.M)
    if not found or not total:
        raise SystemExit(f"bench: timers: no --stats from blinky:\n{result.stderr}")
    return 100.0 * int(found.group(1)) / int(total.group(1))


def measure(ctx):
    app = ctx.bench / "apps" / "timer"
    blinky = ctx.root / "examples" / "blinky"
    ctx.build_firmware(app)
    ctx.build_firmware(blinky)
    wake, set_cost, end_masked = interrupt_to_thread(ctx, ctx.elf_of(app))
    worst, mean = blinky_wake_error(ctx, ctx.elf_of(blinky))
    asleep = blinky_asleep(ctx, ctx.elf_of(blinky))
    per_doubling = (set_cost[1000] - set_cost[1]) / math.log2(1000)
    rows = [
        ("timer interrupt to woken thread", f"{wake} cycles", "report", "-"),
        (f"blinky wake-up error over {PERIODS} periods, max", f"{us(worst, ctx):.2f} us", "<= 30.5",
         "yes" if us(worst, ctx) <= 30.5 else "no"),
        (f"blinky wake-up error over {PERIODS} periods, mean", f"{us(mean, ctx):.2f} us", "report", "-"),
        ("blinky time asleep over 10 s", f"{asleep:.3f} %", "> 99.9", "yes" if asleep > 99.9 else "no"),
    ]
    rows += [(f"timer_set with {n} pending (interrupts masked at most this long)", f"{set_cost[n]} cycles "
              f"({us(set_cost[n], ctx):.1f} us)", "report", "-") for n in SET_COUNTS]
    rows.append(("timer_set growth per doubling of the pending timers", f"{per_doubling:.1f} cycles", "report", "-"))
    rows += [(f"thread end with {n} timers pending, longest time interrupts masked", f"{end_masked[n]} cycles "
              f"({us(end_masked[n], ctx):.1f} us)", "report", "-") for n in SET_COUNTS]
    return {
        "rows": rows,
        "method": [
            "timers: interrupt to thread is the RTC1 compare event (the handler's entry less the modelled "
            "12-cycle entry, the core asleep) to timer_sleep's return, median of 1000 sleeps of 10 ms "
            "(bench/apps/timer)",
            f"timers: blinky's wake-up error is each return of timer_sleep_until against the first loop "
            f"deadline (its RTC1 event) plus n periods of 500 ms, n < {PERIODS}: it includes the interrupt, "
            "the LED2 callback due on the same tick and the switch",
            "timers: time asleep is nrf52sim --stats over 10 s of blinky from reset: the crystal's start-up "
            "is slept through, and the uptime lines go out by interrupt (uart_tx_irq)",
            "timers: timer_set call to return, median of 200 settings of a timer that goes last, with 1, 100 "
            "and 1000 others pending: an upper bound of the time it keeps interrupts masked; the pending "
            "timers are a balanced tree, so it grows with the logarithm of the number pending",
            "timers: thread end is the longest stretch with PRIMASK set (bench_probe --masked) from the call of "
            "sched_task_exit to the next thread's first instruction and the mask's lifting there, worst of 20 "
            "ends of a thread (1 KB stack) that returns with a timer set in its stack, with 1, 100 and 1000 "
            "others pending",
        ],
        "results": {"interrupt_to_thread_cycles": wake, "blinky_wake_error_max_us": round(us(worst, ctx), 3),
                    "blinky_wake_error_mean_us": round(us(mean, ctx), 3), "blinky_asleep_percent": round(asleep, 4),
                    "timer_set_cycles": {str(n): c for n, c in set_cost.items()},
                    "timer_set_cycles_per_doubling": round(per_doubling, 2),
                    "thread_end_masked_cycles": {str(n): c for n, c in end_masked.items()}},
    }
