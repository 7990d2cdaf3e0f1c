"""The FreeRTOS kernel beside TARN: the same spans on the same emulated core
(mps2-an386, no first stage), at -O2 and at -Os, each TARN figure beside the
peer's best of the two as a ratio (below 1: TARN is ahead). The peer runs
from mps2-an386's SSRAM, which has no wait states; the nRF52832's flash has
two per fetched word with its instruction cache off, the image's choice, so
TARN's cycle figures are held against the peer with the cache on (the
bench_probe --icache run) and shown with it off beside. The peer's
sources stay outside the tree (bench/peer/Makefile finds them);
bench/peer/ holds its configuration and tasks."""
import bisect
import re
import statistics
import sys
import tempfile
from pathlib import Path

from sections import messaging

NVIC_ISPR0 = 0xE000E200
MIN_REPETITIONS = 1000
OPTIMISATIONS = ("O2", "Os")
KERNEL_OBJECTS = {"tasks.o", "list.o", "queue.o", "port.o", "heap_1.o"}
START_UP_OBJECTS = {"vectors.o", "syscalls.o", "semihost.o"}


def other_thread(a, b):
    # Task stacks are 1 KiB apart; a task's own SP moves far less.
    return abs(a.sp() - b.sp()) >= 256


# figure: (image, probe arguments, span start, span end, what the span is)
SPANS = {
    "yield_switch": (
        "yield", ["--call", "peer_yield"],
        lambda e: e.kind == "call",
        lambda e, start: e.kind == "resume" and other_thread(e, start),
        "taskYIELD's first instruction in task A (an out-of-line peer_yield) to the first instruction "
        "after the exception return into task B, both of one priority"),
    "wake_by_semaphore": (
        "wake-semaphore", ["--call", "xQueueGenericSend", "--return", "xQueueSemaphoreTake"],
        lambda e: e.kind == "call",
        lambda e, start: e.kind == "return" and other_thread(e, start),
        "entry of xQueueGenericSend (xSemaphoreGive) to the return from xQueueSemaphoreTake in the more "
        "urgent task"),
    "wake_by_notification": (
        "wake-notification", ["--call", "xTaskGenericNotify", "--return", "ulTaskGenericNotifyTake"],
        lambda e: e.kind == "call",
        lambda e, start: e.kind == "return" and other_thread(e, start),
        "entry of xTaskGenericNotify (xTaskNotifyGive) to the return from ulTaskGenericNotifyTake in the "
        "more urgent task"),
    "interrupt_by_semaphore": (
        "interrupt-semaphore", ["--access", hex(NVIC_ISPR0), "--return", "xQueueSemaphoreTake"],
        lambda e: e.kind == "write",
        lambda e, start: e.kind == "return",
        "the store to NVIC ISPR pending IRQ0 (from a less urgent task) to the return from "
        "xQueueSemaphoreTake in the task the handler's xSemaphoreGiveFromISR woke"),
    "interrupt_by_notification": (
        "interrupt-notification", ["--access", hex(NVIC_ISPR0), "--return", "ulTaskGenericNotifyTake"],
        lambda e: e.kind == "write",
        lambda e, start: e.kind == "return",
        "the store to NVIC ISPR pending IRQ0 to the return from ulTaskGenericNotifyTake in the task the "
        "handler's vTaskNotifyGiveFromISR woke"),
    "message_send_to_receive": (
        "message", ["--call", "xQueueGenericSend", "--return", "xQueueReceive"],
        lambda e: e.kind == "call",
        lambda e, start: e.kind == "return" and other_thread(e, start),
        "entry of xQueueGenericSend (xQueueSend of an 8-byte item) to the return from xQueueReceive in the "
        "more urgent task"),
    "interrupt_by_message": (
        "interrupt-message", ["--access", hex(NVIC_ISPR0), "--return", "xQueueReceive"],
        lambda e: e.kind == "write",
        lambda e, start: e.kind == "return",
        "the store to NVIC ISPR pending IRQ0 to the return from xQueueReceive in the task the handler's "
        "xQueueSendFromISR woke"),
}



def tarn_software_interrupt_spans(ctx, extra, app=None):
    """TARN's interrupt to thread with no peripheral in the path, as the
    peer's: the store to ISPR pending SWI0 (bench/apps/swi-wake, or `app`,
    another tree's) to the return from _mutex_lock in the thread its
    handler's mutex_unlock woke. Returns (elf, probe arguments, events,
    median span)."""
    app = app or ctx.bench / "apps" / "swi-wake"
    ctx.build_firmware(app)
    elf, args = ctx.elf_of(app), ["--access", hex(NVIC_ISPR0), "--return", "_mutex_lock", *extra]
    events, _ = ctx.probe(ctx.probe_bin, elf, args)
    found = ctx.spans(events, lambda e: e.kind == "write", lambda e, start: e.kind == "return")
    if len(found) < MIN_REPETITIONS:
        raise SystemExit(f"bench: peer: only {len(found)} software interrupts in swi-wake")
    lengths = [end - start for start, end in found]
    return elf, args, events, found[lengths.index(statistics.median_low(lengths))]


def tarn_software_interrupt(ctx, extra):
    start, end = tarn_software_interrupt_spans(ctx, extra)[3]
    return end - start


MACHINES = (
    "peer: what differs between the two machines (the core model, its instruction and exception costs, "
    "is the same): TARN runs on the nRF52 DK model, behind the first stage, which forwards every exception "
    "(four instructions, 9 cycles per exception entry); its code and literal pools lie in flash, whose "
    "instruction fetches hit NVMC's cache (on here) but whose data reads, the literal loads of global "
    "addresses, wait two cycles each; and its switch moves the MPU stack guard (six instructions). The "
    "peer runs on mps2-an386 from SSRAM without wait states, its vector table read directly, no MPU")


# Each peer figure against TARN's figure of the same span: (what, its value
# given extra probe arguments).
TARN_SPANS = {
    "yield_switch": ("yield switch", lambda ctx, extra: ctx.core_figure("yield_switch", extra)),
    "wake": ("wake by mutex", lambda ctx, extra: ctx.core_figure("wake_by_mutex", extra)),
    "interrupt": ("interrupt to thread by SWI0 (bench/apps/swi-wake)", tarn_software_interrupt),
    "semaphore_post": ("semaphore post to its waiter, sema_post to sema_wait (bench/apps/messaging)",
                       lambda ctx, extra: messaging.tarn_figure(ctx, "semaphore_post_to_waiter", extra)),
    "message": ("message send to receive, msg_send to msg_receive (bench/apps/messaging)",
                lambda ctx, extra: messaging.tarn_figure(ctx, "send_to_waiting_receiver", extra)),
    "interrupt_by_message": ("interrupt to thread by message, UART0's RXDRDY to msg_receive through "
                             "msg_try_send (bench/apps/messaging)",
                             lambda ctx, extra: messaging.tarn_figure(ctx, "message_from_interrupt", extra)),
}
# Each peer figure against TARN's figures of the same span: [(row, TARN_SPANS key)].
AGAINST = {
    "yield_switch": [("yield switch", "yield_switch")],
    "wake_by_semaphore": [("wake by semaphore", "wake"), ("semaphore post", "semaphore_post")],
    "wake_by_notification": [("wake by notification", "wake")],
    "interrupt_by_semaphore": [("interrupt by semaphore", "interrupt")],
    "interrupt_by_notification": [("interrupt by notification", "interrupt")],
    "message_send_to_receive": [("message send to receive", "message")],
    "interrupt_by_message": [("interrupt by message", "interrupt_by_message")],
}


def span_cycles(ctx, elf, args, is_start, is_end):
    events, _ = ctx.probe(ctx.probe_bin, elf, args, machine="mps2-an386")
    found = ctx.spans(events, is_start, is_end)
    if len(found) < MIN_REPETITIONS:
        raise SystemExit(f"bench: peer: only {len(found)} repetitions in {elf}")
    lengths = [end - start for start, end in found]
    median = statistics.median_low(lengths)
    return {"value": median, "min": min(lengths), "max": max(lengths), "repetitions": len(found),
            "_span": found[lengths.index(median)]}


def by_function(ctx, elf, args, span):
    """Cycles of one span by function (exception entry and return fall to
    the instruction before them): [(function, cycles)], largest first."""
    starts, names = [], []
    for line in ctx.run(["arm-none-eabi-nm", "-n", "--defined-only", str(elf)]).stdout.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1] in "tTwW":
            starts.append(int(fields[0], 16) & ~1)
            names.append(fields[2])
    with tempfile.NamedTemporaryFile("r", suffix=".cycles") as trace:
        ctx.probe(ctx.probe_bin, elf, args, cycle_trace=trace.name, machine="mps2-an386")
        rows = [(int(cycle), int(pc, 16)) for cycle, pc in (line.split() for line in trace)]
    costs = {}
    for (cycle, pc), (next_cycle, _) in zip(rows, rows[1:]):
        if span[0] <= cycle < span[1]:
            name = names[bisect.bisect_right(starts, pc) - 1]
            costs[name] = costs.get(name, 0) + next_cycle - cycle
    return sorted(costs.items(), key=lambda item: -item[1])


def sizes(ctx, elf):
    out = {}
    for line in ctx.run(["arm-none-eabi-size", "-A", str(elf)]).stdout.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[0] in (".text", ".data", ".bss"):
            out[fields[0][1:]] = int(fields[1])
    return out


def text_by_part(map_file):
    """Bytes of an image's .text by part: the kernel, the start-up, the C
    library (and any other archive) and the benchmark's own tasks."""
    parts = {}
    for length, source in sys.modules["__main__"].text_input_sections(map_file).values():
        archive = re.search(r"([^/]+)\.a\(", source)
        name = Path(source).name
        part = (archive.group(1) if archive else "kernel" if name in KERNEL_OBJECTS
                else "start-up" if name in START_UP_OBJECTS else "tasks")
        parts[part] = parts.get(part, 0) + length
    return dict(sorted(parts.items(), key=lambda item: -item[1]))


def best(by_level, key=lambda figure: figure["value"]):
    level = min(by_level, key=lambda level: key(by_level[level]))
    return level, by_level[level]


def measure(ctx):
    peer = ctx.bench / "peer"
    result = ctx.run(["make", "-C", str(peer), "-j2"])
    if "no FreeRTOS kernel sources" in result.stderr:
        return {"rows": [("peer: FreeRTOS", "not measured: no kernel sources (set FREERTOS_KERNEL)", "", "")]}
    if result.returncode != 0:
        raise SystemExit(f"bench: building bench/peer failed:\n{result.stderr}{result.stdout}")

    def elf(level, image):
        return peer / "bin" / level / f"{image}.elf"

    figures = {}
    for name, (image, args, is_start, is_end, _) in SPANS.items():
        figures[name] = {level: span_cycles(ctx, elf(level, image), args, is_start, is_end)
                         for level in OPTIMISATIONS}
    footprint = {image: {level: sizes(ctx, elf(level, image)) for level in OPTIMISATIONS}
                 for image in ("two-tasks", "two-tasks-printf")}

    tarn = {what: {"icache_on": value(ctx, []), "icache_off": value(ctx, ["--icache-off"])}
            for what, (_, value) in TARN_SPANS.items()}
    tarn["interrupt"]["uart_path_icache_on"] = ctx.core_figure("interrupt_to_thread", ["--icache"])
    rows, method = [], []
    for name, by_level in figures.items():
        level, fig = best(by_level)
        both = ", ".join(f"-{lv} {by_level[lv]['value']}" for lv in OPTIMISATIONS)
        for row, tarn_name in AGAINST[name]:
            against = tarn[tarn_name]
            ratio = against["icache_on"] / fig["value"]
            uart = (f"; TARN's UART path {against['uart_path_icache_on']}" if "uart_path_icache_on" in against
                    else "")
            rows.append((f"peer: {row}",
                         f"TARN {against['icache_on']} / FreeRTOS {fig['value']} cycles = {ratio:.2f} ({both}; "
                         f"TARN with the cache off {against['icache_off']}{uart})",
                         "report" if name == "yield_switch" else "< 1", "-" if name == "yield_switch"
                         else ("yes" if ratio < 1 else "no")))
            method.append(f"peer: {row}: median of {fig['repetitions']}: "
                          f"{SPANS[name][4]} (bench/peer/{SPANS[name][0]}.elf), against TARN's "
                          f"{TARN_SPANS[tarn_name][0]} with the instruction cache on")
    tarn_text = ctx.core_figure("footprint")["text"]
    level, printf_size = best(footprint["two-tasks-printf"], key=lambda s: s["text"])
    rows.append(("peer: two tasks with printf, text",
                 f"TARN {tarn_text} (hello-world) / FreeRTOS {printf_size['text']} bytes = "
                 f"{tarn_text / printf_size['text']:.2f} (-{level}; data {printf_size['data']}, "
                 f"bss {printf_size['bss']})", "< 1", "yes" if tarn_text < printf_size["text"] else "no"))
    printf_size["parts"] = text_by_part(elf(level, "two-tasks-printf").with_suffix(".map"))
    level, bare = best(footprint["two-tasks"], key=lambda s: s["text"])
    bare["parts"] = text_by_part(elf(level, "two-tasks").with_suffix(".map"))
    rows.append(("peer: two tasks without printf, text",
                 f"FreeRTOS {bare['text']} bytes (-{level}; data {bare['data']}, bss {bare['bss']})",
                 "report", "-"))
    method.append("peer: footprint: output sections (.text, .data, .bss) of bench/peer's two-tasks images "
                  "(one task notifies the other; with printf it prints the count), smaller of -O2 and -Os; "
                  "bss holds the kernel's 4096-byte heap, the main stack is apart; text by part (link map): "
                  + "; ".join(f"{what} " + ", ".join(f"{part} {n}" for part, n in size["parts"].items())
                              for what, size in (("with printf", printf_size), ("without", bare))))

    method.append(MACHINES)
    swi_elf, swi_args, swi_events, swi_span = tarn_software_interrupt_spans(ctx, ["--icache"])
    parts = ctx.breakdown(ctx.probe_bin, swi_elf, swi_args, swi_span, swi_events)
    method.append("peer: TARN's interrupt to thread by SWI0, cache on, by function (one median span): "
                  + ", ".join(f"{n} {c}" for n, c in parts))
    yield_figure = ctx.kernel_figure["yield_switch"](ctx.probe_bin, ["--icache"])
    yield_elf, yield_args = yield_figure["_probe"]
    parts = ctx.breakdown(ctx.probe_bin, yield_elf, yield_args, yield_figure["_span"], yield_figure["_events"])
    method.append("peer: TARN's yield switch, cache on, by function (one median span): "
                  + ", ".join(f"{n} {c}" for n, c in parts))
    for name, by_level in figures.items():
        level, fig = best(by_level)
        image, args = SPANS[name][:2]
        parts = by_function(ctx, elf(level, image), args, fig["_span"])
        method.append(f"peer: {name.replace('_', ' ')} at -{level} by function (one median span; exception "
                      f"entry and return counted with the instruction before them): "
                      + ", ".join(f"{n} {c}" for n, c in parts))

    results = {name: {level: {k: v for k, v in fig.items() if not k.startswith("_")}
                      for level, fig in by_level.items()} for name, by_level in figures.items()}
    results["tarn"] = tarn
    results["footprint"] = footprint
    return {"rows": rows, "method": method, "results": results}
