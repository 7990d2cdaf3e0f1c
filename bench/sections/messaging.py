"""Messaging and synchronisation costs in modelled cycles: a blocking send to a
waiting receiver until the receiver runs, a call with reply, a message from an
interrupt handler to the thread it wakes, a semaphore post to its waiter, and
the priority-inheritance lock uncontended and with one waiter.
Applications: bench/apps/messaging and bench/apps/pi-handover."""
import statistics

UART_EVENTS_RXDRDY = 0x40002108
MIN_REPETITIONS = 1000


def same_thread(a, b):
    # Thread stacks are at least 1 KiB apart here; a thread's own SP moves far less.
    return abs(a.sp() - b.sp()) < 256


def figure(ctx, elf, args, is_start, is_end, what, extra=()):
    events, _ = ctx.probe(ctx.probe_bin, elf, [*args, *extra])
    found = ctx.spans(events, is_start, is_end)
    if len(found) < MIN_REPETITIONS:
        raise SystemExit(f"bench: {what}: only {len(found)} repetitions in {elf.name}")
    lengths = [end - start for start, end in found]
    return {"value": statistics.median_low(lengths), "min": min(lengths), "max": max(lengths),
            "repetitions": len(found)}


def call_to_return_elsewhere(ctx, elf, start_fn, end_fn, what, extra=()):
    """From calls of start_fn in the thread that calls it first (main) to the
    next return from end_fn in another thread."""
    first = []

    def is_start(e):
        if e.kind != "call":
            return False
        first[:] = first or [e]
        return same_thread(e, first[0])

    return figure(ctx, elf, ["--call", start_fn, "--return", end_fn], is_start,
                  lambda e, start: e.kind == "return" and not same_thread(e, start), what, extra)


def message_from_interrupt(ctx, elf, extra=()):
    return figure(ctx, elf, ["--return", "msg_receive", "--access", hex(UART_EVENTS_RXDRDY)],
                  lambda e: e.kind == "write" and int(e.args[0], 16) == UART_EVENTS_RXDRDY
                  and e.args[1] == "0x1",
                  lambda e, start: e.kind == "return", "message from interrupt", extra)


# The figures the peer section holds against FreeRTOS's, given extra probe
# arguments: name -> measure(ctx, elf of bench/apps/messaging, extra).
PEER_FIGURES = {
    "send_to_waiting_receiver": lambda ctx, elf, extra: call_to_return_elsewhere(
        ctx, elf, "msg_send", "msg_receive", "send to receiver", extra),
    "message_from_interrupt": message_from_interrupt,
    "semaphore_post_to_waiter": lambda ctx, elf, extra: call_to_return_elsewhere(
        ctx, elf, "sema_post", "sema_wait", "semaphore post", extra),
}


def tarn_figure(ctx, name, extra=()):
    """One of PEER_FIGURES' values, with extra probe arguments."""
    app = ctx.bench / "apps" / "messaging"
    ctx.build_firmware(app)
    return PEER_FIGURES[name](ctx, ctx.elf_of(app), tuple(extra))["value"]


def measure(ctx):
    apps = ctx.bench / "apps"
    for app in ("messaging", "pi-handover"):
        ctx.build_firmware(apps / app)
    messaging = ctx.elf_of(apps / "messaging")
    handover = ctx.elf_of(apps / "pi-handover")

    figures = {
        "send_to_waiting_receiver": (
            PEER_FIGURES["send_to_waiting_receiver"](ctx, messaging, ()),
            "entry of msg_send in main to the return from msg_receive in the more urgent receiver"),
        "call_round_trip": (
            figure(ctx, messaging, ["--call", "msg_send_receive", "--return", "msg_send_receive"],
                   lambda e: e.kind == "call",
                   lambda e, start: e.kind == "return" and same_thread(e, start), "call round trip"),
            "entry of msg_send_receive to its return in the same thread, through a more urgent server's "
            "msg_receive and msg_reply"),
        "message_from_interrupt": (
            message_from_interrupt(ctx, messaging),
            "the store raising UART0's RXDRDY (in a less urgent thread) to the return from msg_receive in "
            "main, which isr_uart0's callback sent to with msg_try_send"),
        "semaphore_post_to_waiter": (
            PEER_FIGURES["semaphore_post_to_waiter"](ctx, messaging, ()),
            "entry of sema_post in main to the return from sema_wait in the more urgent waiter"),
        "pi_lock_uncontended": (
            figure(ctx, messaging, ["--call", "pi_lock_acquire", "--return", "pi_lock_release"],
                   lambda e: e.kind == "call",
                   lambda e, start: e.kind == "return", "uncontended lock"),
            "entry of pi_lock_acquire to the return from pi_lock_release, nobody waiting"),
        "pi_lock_handover": (
            call_to_return_elsewhere(ctx, handover, "pi_lock_release", "pi_lock_acquire", "lock hand-over"),
            "entry of pi_lock_release in the boosted owner to the return from pi_lock_acquire in the "
            "more urgent waiter"),
    }
    rows = [(f"messaging: {name.replace('_', ' ')}", f"{fig['value']} cycles", "report", "-")
            for name, (fig, _) in figures.items()]
    method = [f"messaging: {name.replace('_', ' ')}: simulator at named points, median of "
              f"{fig['repetitions']}: {how}" for name, (fig, how) in figures.items()]
    return {"rows": rows, "method": method, "results": {name: fig for name, (fig, _) in figures.items()}}
