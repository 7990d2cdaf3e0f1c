#!/usr/bin/env python3
"""make bench: what the firmware costs on the emulated nRF52 DK (or the board
given with --board), and how fast the emulator runs next to QEMU. Builds the
benchmark applications, runs them, prints one table and writes
BUILD/bench/results.json, showing the change against the committed baseline
bench/results.json; --update-baseline (make bench-update) writes the
baseline too (the default board's figures only).

Firmware figures are modelled Cortex-M4 cycles at 64 MHz, read by the
simulator at named points (bench_probe); host figures are wall-clock time.
"""

import argparse
import bisect
import importlib
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tools"))
import board_metadata  # noqa: E402

BENCH = ROOT / "bench"
# The board every application is built for and run on (--board); make
# takes it from the environment.
BOARD = board_metadata.DEFAULT_BOARD
BASELINE = BENCH / "results.json"  # committed; written only when asked
CLOCK_HZ = 64_000_000
FIRST_STAGE = ROOT / "boot" / "bin" / "first-stage.elf"
IMAGE_BASE = 0x0001F000  # below it, flash holds the first stage

# Registers the probe watches.
UART_EVENTS_RXDRDY = 0x40002108
UART0_IRQ = 2
UART_TXD = 0x4000251C
CLOCK_TASKS_HFCLKSTART = 0x40000000
CLOCK_EVENTS_HFCLKSTARTED = 0x40000100

# The exception model's fixed costs (sim/src/cpu/exception_timing.h), used to
# show the hardware's share apart in the breakdowns.
ENTRY_CYCLES = {"entry": 12, "tailchain": 6}
RETURN_CYCLES = 10

# The hello-world sizes the footprint figure is held against.
FOOTPRINT_AIM = {"text": 7832, "data": 128, "bss": 2100}

MIN_REPETITIONS = 1000
HOST_REPETITIONS = 3
SHORT_REPETITIONS = 5

BENCH_APPS = ["yield", "mutex-wake", "irq-wake", "hard-fault"]
EXAMPLES = ["hello-world", "echo"]


def fail(message):
    sys.exit(f"bench: {message}")


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def build_firmware(path):
    result = run(["make", "-C", str(path), "-j2"])
    if result.returncode != 0:
        fail(f"building {path.relative_to(ROOT)} failed:\n{result.stderr}{result.stdout}")


def elf_of(app_dir):
    name = app_dir.name if app_dir.parent.name == "examples" else f"bench-{app_dir.name}"
    return app_dir / "bin" / BOARD / f"{name}.elf"


# --- The probe's timeline -------------------------------------------------


class Event:
    __slots__ = ("cycle", "kind", "args")

    def __init__(self, line):
        fields = line.split()
        self.cycle = int(fields[0])
        self.kind = fields[1]
        self.args = fields[2:]

    def sp(self):
        return int(self.args[-1], 16)


# Probe arguments every run takes, for a section that measures again under
# other conditions (cycle_model.py: the cache held off).
PROBE_DEFAULTS = []

# The images turn the flash's instruction cache on at start-up: the figures
# are with it on, and the core kernel figures with it held off beside.
CACHE_OFF = ("--icache-off",)


def probe(probe_bin, elf, args, expect_status=0, cycle_trace=None, machine=None):
    """Runs `elf` under bench_probe, on BOARD unless another machine is named;
    returns (events, standard error)."""
    with tempfile.NamedTemporaryFile("r", suffix=".timeline") as timeline:
        command = [str(probe_bin), "--machine", machine or BOARD, "--first-stage", str(FIRST_STAGE),
                   "--timeline", timeline.name, *PROBE_DEFAULTS, *args]
        if cycle_trace:
            command += ["--cycle-trace", cycle_trace]
        result = run(command + [str(elf)])
        if result.returncode != expect_status:
            fail(f"{elf.name} on the probe ended with status {result.returncode}:\n{result.stderr}")
        events = [Event(line) for line in timeline if line.strip()]
    return events, result.stderr


def spans(events, is_start, is_end):
    """(start, end) cycle pairs: each start with the first end after it; a
    start followed by another start before any end is dropped."""
    found, start = [], None
    for e in events:
        if is_start(e):
            start = e
        elif start is not None and is_end(e, start):
            found.append((start.cycle, e.cycle))
            start = None
    return found


def forwarding_in(events, start, end):
    """Cycles the first stage spends forwarding exceptions inside [start, end)."""
    total, entered = 0, None
    for e in events:
        if e.cycle < start or e.cycle >= end:
            continue
        if e.kind in ENTRY_CYCLES:
            entered = e.cycle
        elif e.kind == "handler" and entered is not None:
            total += e.cycle - entered
            entered = None
    return total


def same_thread(sp_a, sp_b):
    # Thread stacks are at least 1 KiB apart here; a thread's own SP moves far less.
    return abs(sp_a - sp_b) < 256


class Functions:
    """Function symbols of an image, for attributing cycles to code."""

    def __init__(self, elf):
        out = run(["arm-none-eabi-nm", "-n", "-S", "--defined-only", str(elf)]).stdout
        self.starts, self.names = [], []
        for line in out.splitlines():
            fields = line.split()
            if len(fields) == 4 and fields[2] in "tTwW":
                self.starts.append(int(fields[0], 16) & ~1)
                self.names.append(fields[3])

    def name(self, pc):
        if pc < IMAGE_BASE:
            return "(first stage)"
        i = bisect.bisect_right(self.starts, pc) - 1
        return self.names[i] if i >= 0 else f"{pc:#x}"


def breakdown(probe_bin, elf, args, span, events):
    """Cycles of one span by function, with the exception model's fixed costs
    apart: [(what, cycles)], largest first."""
    with tempfile.NamedTemporaryFile("r", suffix=".cycles") as trace:
        probe(probe_bin, elf, args, cycle_trace=trace.name)
        rows = []
        for line in trace:
            cycle, pc = line.split()
            cycle = int(cycle)
            if cycle > span[1]:
                break
            if cycle >= span[0] - 64:
                rows.append((cycle, int(pc, 16)))
    hardware = {}
    for e in events:
        if span[0] <= e.cycle <= span[1]:
            if e.kind in ENTRY_CYCLES:
                hardware[e.cycle] = (f"exception {e.kind} (hardware)", ENTRY_CYCLES[e.kind])
            elif e.kind == "resume":
                hardware[e.cycle] = ("exception return (hardware)", RETURN_CYCLES)
    functions = Functions(elf)
    costs = {}
    for (cycle, pc), (next_cycle, _) in zip(rows, rows[1:]):
        if cycle < span[0] or cycle >= span[1]:
            continue
        spent = next_cycle - cycle
        if next_cycle in hardware:
            what, fixed = hardware[next_cycle]
            costs[what] = costs.get(what, 0) + fixed
            spent -= fixed
        name = functions.name(pc)
        costs[name] = costs.get(name, 0) + spent
    return sorted(costs.items(), key=lambda item: -item[1])


# --- Firmware figures -----------------------------------------------------


def switch_figure(probe_bin, elf, args, is_start, is_end, what, method):
    events, _ = probe(probe_bin, elf, args)
    found = spans(events, is_start, is_end)
    if len(found) < MIN_REPETITIONS:
        fail(f"{what}: only {len(found)} repetitions in {elf.name}")
    lengths = [end - start for start, end in found]
    median = statistics.median_low(lengths)
    typical = found[lengths.index(median)]
    return {
        "value": median,
        "unit": "cycles",
        "repetitions": len(found),
        "min": min(lengths),
        "max": max(lengths),
        "first_stage": forwarding_in(events, *typical),
        "method": method,
        "_span": typical,
        "_events": events,
        "_probe": (elf, args),
    }


def yield_switch(probe_bin, extra=(), elf=None):
    elf = elf or elf_of(BENCH / "apps" / "yield")
    return switch_figure(
        probe_bin, elf, ["--call", "thread_yield", *extra],
        lambda e: e.kind == "call",
        lambda e, start: e.kind == "resume" and not same_thread(e.sp(), start.sp()),
        "yield switch",
        "simulator at named points: entry of thread_yield in thread A to the first instruction "
        "after the exception return into thread B (bench/apps/yield)")


def mutex_wake(probe_bin, extra=(), elf=None):
    elf = elf or elf_of(BENCH / "apps" / "mutex-wake")
    return switch_figure(
        probe_bin, elf, ["--call", "mutex_unlock", "--return", "_mutex_lock", *extra],
        lambda e: e.kind == "call",
        lambda e, start: e.kind == "return" and not same_thread(e.sp(), start.sp()),
        "wake by mutex",
        "simulator at named points: entry of mutex_unlock in the main thread to the first instruction "
        "after _mutex_lock returns in the more urgent thread (bench/apps/mutex-wake)")


def interrupt_to_thread(probe_bin, extra=(), elf=None):
    elf = elf or elf_of(BENCH / "apps" / "irq-wake")
    return switch_figure(
        probe_bin, elf, ["--return", "_mutex_lock", "--access", hex(UART_EVENTS_RXDRDY), *extra],
        lambda e: e.kind == "write" and int(e.args[0], 16) == UART_EVENTS_RXDRDY and e.args[1] == "0x1",
        lambda e, start: e.kind == "return",
        "interrupt to thread",
        "simulator at named points: the store that raises UART0's RXDRDY event (from a less urgent "
        "thread) to the first instruction after _mutex_lock returns in uart_stdio_read's reader "
        "(bench/apps/irq-wake)")


def interrupt_to_thread_from_console(probe_bin):
    """The same span for real bytes from the console, in echo: the reader
    sleeps in fgets and the idle thread in WFI. A byte's RXDRDY event wakes
    the core, so the event lies one modelled exception entry before the first
    instruction of the UART's exception."""
    elf = elf_of(ROOT / "examples" / "echo")
    events, _ = probe(probe_bin, elf, ["--return", "_mutex_lock",
                                       "--input-script", str(BENCH / "echo-input.script")])
    found = spans(events, lambda e: e.kind == "entry" and e.args[0] == str(16 + UART0_IRQ),
                  lambda e, start: e.kind == "return")
    if not found:
        fail("echo: no received byte woke the reader")
    return statistics.median_low(end - start for start, end in found) + ENTRY_CYCLES["entry"], len(found)


def boot(probe_bin):
    elf = elf_of(ROOT / "examples" / "hello-world")
    events, _ = probe(probe_bin, elf, [
        "--call", "reset_handler_default",
        "--access", hex(UART_TXD), "--access", hex(CLOCK_TASKS_HFCLKSTART),
        "--access", hex(CLOCK_EVENTS_HFCLKSTARTED)])

    def first(what, predicate):
        for e in events:
            if predicate(e):
                return e.cycle
        fail(f"boot: hello-world never reached {what}")

    def access(e, kind, addr):
        return e.kind == kind and int(e.args[0], 16) == addr

    total = first("a write to TXD", lambda e: access(e, "write", UART_TXD))
    crystal = (first("a set HFCLKSTARTED",
                     lambda e: access(e, "read", CLOCK_EVENTS_HFCLKSTARTED) and e.args[1] != "0x0")
               - first("HFCLKSTART", lambda e: access(e, "write", CLOCK_TASKS_HFCLKSTART)))
    image_entered = first("reset_handler_default", lambda e: e.kind == "call")
    return {
        "value": total,
        "unit": "cycles",
        "crystal": crystal,
        "without_crystal": total - crystal,
        "first_stage": image_entered,
        "method": "simulator at named points: reset (cycle 0) to the first instruction that writes "
                  "UART0's TXD, in hello-world; the crystal is TASKS_HFCLKSTART to the first read of a "
                  "set EVENTS_HFCLKSTARTED",
    }


def footprint():
    """Output sections of hello-world: .text, .relocate (data), .bss, and the
    ISR stack's .stack apart (arm-none-eabi-size counts it into bss)."""
    elf = elf_of(ROOT / "examples" / "hello-world")
    sections = {}
    for line in run(["arm-none-eabi-size", "-A", str(elf)]).stdout.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[0].startswith("."):
            sections[fields[0]] = (int(fields[1]), int(fields[2]))
    return {"text": sections[".text"][0], "data": sections[".relocate"][0], "bss": sections[".bss"][0],
            "stack": sections[".stack"][0], "debug_record": sections[".kernel_debug_info"][0]}


MAP_ENTRY = re.compile(r"^ (?:\.\S+|COMMON)?\s+0x([0-9a-f]{8,})\s+0x([0-9a-f]+)\s+(\S+)$")
MAP_OUTPUT_SECTION = re.compile(r"^(\.\S+)")


def text_input_sections(map_file):
    """The input sections placed in an image's .text, from its link map:
    {address: (length, source object or archive member)}. Only .text's own
    entries count: the debug sections' offsets may fall in its address range."""
    placed, section = {}, None
    for line in map_file.read_text().splitlines():
        if m := MAP_OUTPUT_SECTION.match(line):
            section = m.group(1)
        elif section == ".text" and (m := MAP_ENTRY.match(line)) and int(m.group(2), 16):
            placed[int(m.group(1), 16)] = (int(m.group(2), 16), m.group(3))
    return placed


def text_by_module():
    """Bytes of hello-world's .text by module (application directory or C
    library archive), from the link map."""
    app = ROOT / "examples" / "hello-world" / "bin" / BOARD
    modules = {}
    for length, source in text_input_sections(app / "hello-world.map").values():
        archive = re.search(r"([^/]+\.a)\(", source)
        module = archive.group(1) if archive else Path(source).relative_to(app).parts[0]
        modules[module] = modules.get(module, 0) + length
    return sorted(modules.items(), key=lambda item: -item[1])


STACK_LINE = re.compile(r"^\s+(.+): (\d+) bytes at (0x[0-9a-f]+), used (\d+), margin (\d+)$")


def stack_usage(probe_bin, elf, args=(), expect_status=0):
    _, stderr = probe(probe_bin, elf, ["--stack-usage", *args], expect_status=expect_status)
    stacks = {}
    for line in stderr.splitlines():
        m = STACK_LINE.match(line)
        if m:
            name = m.group(1).replace("(anonymous namespace)::", "")
            stacks[name] = {"size": int(m.group(2)), "used": int(m.group(4)), "margin": int(m.group(5))}
    if "isr_stack" not in stacks:
        fail(f"no stack report for {elf.name}:\n{stderr}")
    return stacks


def stacks(probe_bin):
    echo_input = BENCH / "echo-input.script"
    return {
        "hello-world": stack_usage(probe_bin, elf_of(ROOT / "examples" / "hello-world")),
        "echo": stack_usage(probe_bin, elf_of(ROOT / "examples" / "echo"), ["--input-script", str(echo_input)]),
        # The report ends at a breakpoint: status 101.
        "hard-fault": stack_usage(probe_bin, elf_of(BENCH / "apps" / "hard-fault"), expect_status=101),
    }


# --- Host figures ---------------------------------------------------------


def timed(command, check):
    start = time.monotonic()
    result = run(command)
    seconds = time.monotonic() - start
    check(result)
    return seconds, result


def qemu_command(elf, output):
    return ["qemu-system-arm", "-M", "mps2-an386", "-cpu", "cortex-m4", "-display", "none",
            "-monitor", "none", "-serial", "none",
            "-semihosting-config", "enable=on,target=native,chardev=c0",
            "-chardev", f"file,id=c0,path={output}", "-kernel", str(elf)]


def simulator_speed(sim, build):
    workload_dir = BENCH / "workload"
    build_firmware(workload_dir)
    workload = workload_dir / "bin" / "workload.elf"
    # The same program as an application on the board (MPU on, flash wait states).
    dk_workload_dir = BENCH / "apps" / "workload"
    build_firmware(dk_workload_dir)
    dk_workload = elf_of(dk_workload_dir)
    short = build / "sim" / "tests" / "programs" / "hello.elf"
    if not short.exists():
        fail(f"{short} is missing: build the host code first")

    def sim_ok(result):
        if result.returncode != 0:
            fail(f"nrf52sim on {result.args[-1]} ended with status {result.returncode}:\n{result.stderr}")

    def qemu_ok(output):
        def check(result):
            text = Path(output).read_text(errors="replace") if Path(output).exists() else ""
            if result.returncode != 0 or "WRONG" in text:
                fail(f"QEMU on {result.args[-1]} ended with status {result.returncode}: {text}{result.stderr}")
        return check

    def instructions_of(result):
        return int(re.search(r"instructions:\s+(\d+)", result.stderr).group(1))

    instructions = dk_instructions = None
    sim_times, qemu_times, dk_times, sim_short, qemu_short = [], [], [], [], []
    with tempfile.TemporaryDirectory() as tmp:
        output = os.path.join(tmp, "semihosting.txt")
        for _ in range(HOST_REPETITIONS):  # alternated, so all see the same machine load
            seconds, result = timed([str(sim), "--machine", "mps2-an386", "--stats", str(workload)], sim_ok)
            sim_times.append(seconds)
            instructions = instructions_of(result)
            seconds, _ = timed(qemu_command(workload, output), qemu_ok(output))
            qemu_times.append(seconds)
            seconds, result = timed([str(sim), "--machine", BOARD, "--first-stage", str(FIRST_STAGE), "--stats",
                                     "--until", "checksum 58e931c1 ok", str(dk_workload)], sim_ok)
            dk_times.append(seconds)
            dk_instructions = instructions_of(result)
        for _ in range(SHORT_REPETITIONS):
            sim_short.append(timed([str(sim), "--machine", "mps2-an386", str(short)], sim_ok)[0])
            qemu_short.append(timed(qemu_command(short, output), qemu_ok(output))[0])
    sim_s, qemu_s, dk_s = (statistics.median(t) for t in (sim_times, qemu_times, dk_times))
    return {
        "instructions": instructions,
        "nrf52sim_seconds": round(sim_s, 3),
        "qemu_seconds": round(qemu_s, 3),
        "nrf52sim_ips": round(instructions / sim_s),
        "qemu_ips": round(instructions / qemu_s),
        "ratio": round(qemu_s / sim_s, 4),
        "nrf52dk": {"instructions": dk_instructions, "seconds": round(dk_s, 3), "ips": round(dk_instructions / dk_s),
                    "ratio": round(dk_instructions / dk_s / (instructions / sim_s), 4)},
        "short_nrf52sim_ms": round(1000 * statistics.median(sim_short), 1),
        "short_qemu_ms": round(1000 * statistics.median(qemu_short), 1),
        "method": f"wall time of each process, median of {HOST_REPETITIONS} alternated runs of "
                  f"bench/workload/bin/workload.elf; QEMU counts no instructions, so both rates divide "
                  f"nrf52sim's instruction count for that binary by the wall time; on {BOARD}: the same "
                  f"program built as bench/apps/workload, its own instruction count by its wall time, against "
                  f"the mps2-an386 rate; short run: "
                  f"sim/tests/programs/hello.elf, median of {SHORT_REPETITIONS}",
    }


def corpus_speed(sim, build):
    """The simulator's speed on the lockstep corpus program that runs longest."""
    corpus = sorted((build / "sim" / "tests" / "lockstep").glob("*.elf"))
    if not corpus:
        fail("the lockstep corpus is missing: build the host code first")

    def stats(elf):
        result = run([str(sim), "--machine", "mps2-an386", "--stats", str(elf)])
        instructions = int(re.search(r"instructions:\s+(\d+)", result.stderr).group(1))
        speed = float(re.search(r"host speed:\s+(\d+)", result.stderr).group(1))
        return instructions, speed

    largest = max(corpus, key=lambda elf: stats(elf)[0])
    runs = [stats(largest) for _ in range(HOST_REPETITIONS)]
    return {
        "program": largest.name,
        "instructions": runs[0][0],
        "nrf52sim_ips": round(statistics.median(speed for _, speed in runs)),
        "method": f"nrf52sim --stats host speed, median of {HOST_REPETITIONS} runs of the lockstep corpus "
                  f"program with the most instructions",
    }


def target_suite(build):
    start = time.monotonic()
    result = run(["ctest", "-L", "target", "-j2"], cwd=build)
    seconds = time.monotonic() - start
    summary = re.search(r"(\d+)% tests passed, (\d+) tests failed out of (\d+)", result.stdout)
    failed = re.findall(r"^\s+\d+ - (\S+) \(", result.stdout.split("The following tests FAILED:")[-1], re.M) \
        if "The following tests FAILED:" in result.stdout else []
    return {
        "seconds": round(seconds, 1),
        "summary": summary.group(0) if summary else "no summary (ctest failed to run)",
        "failed": failed,
        "method": "wall time of `ctest -L target -j2` in the build directory (it first rebuilds the test "
                  "applications that are out of date)",
    }


# --- Report ---------------------------------------------------------------


def percent(part, whole):
    return f"{100 * part / whole:.0f}%" if whole else "-"


def table(rows):
    widths = [max(len(str(r[i])) for r in rows) for i in range(len(rows[0]))]
    lines = []
    for n, r in enumerate(rows):
        lines.append("  ".join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip())
        if n == 0:
            lines.append("  ".join("-" * w for w in widths))
    return "\n".join(lines)


def met(value, aim):
    return "yes" if value <= aim else "no"


def flatten(results, prefix=""):
    """Numeric leaves as 'a.b.c' -> value, for comparing two result files."""
    out = {}
    for key, value in results.items():
        if key.startswith("_") or key == "date":
            continue
        if isinstance(value, dict):
            out.update(flatten(value, f"{prefix}{key}."))
        elif isinstance(value, (int, float)) and not isinstance(value, bool):
            out[prefix + key] = value
    return out


# The core figures a section may hold its own against: the application each
# needs built, and its measurement (given bench_probe's extra arguments).
CORE_FIGURES = {
    "yield_switch": (BENCH / "apps" / "yield", lambda probe_bin, extra: yield_switch(probe_bin, extra)["value"]),
    "wake_by_mutex": (BENCH / "apps" / "mutex-wake", lambda probe_bin, extra: mutex_wake(probe_bin, extra)["value"]),
    "interrupt_to_thread": (BENCH / "apps" / "irq-wake",
                            lambda probe_bin, extra: interrupt_to_thread(probe_bin, extra)["value"]),
    "footprint": (ROOT / "examples" / "hello-world", lambda probe_bin, extra: footprint()),
}


class Context:
    """What a section of bench/sections/ gets: the tools, the build and the helpers above."""

    def __init__(self, build, probe_bin, sim, skip_host):
        self.root, self.bench, self.build = ROOT, BENCH, build
        self.probe_bin, self.sim, self.skip_host = probe_bin, sim, skip_host
        self.clock_hz, self.board = CLOCK_HZ, BOARD
        self.run, self.build_firmware, self.elf_of, self.probe = run, build_firmware, elf_of, probe
        self.spans, self.stack_usage, self.timed, self.breakdown = spans, stack_usage, timed, breakdown
        self.core = {}  # (name, extra probe arguments) -> a core figure of this run, once measured
        # A core kernel figure's measurement, given (probe_bin, extra, elf) for another image of its app.
        self.kernel_figure = {"yield_switch": yield_switch, "wake_by_mutex": mutex_wake,
                              "interrupt_to_thread": interrupt_to_thread}

    def core_figure(self, name, extra=()):
        """One of CORE_FIGURES: this run's, or measured now (with extra probe
        arguments, or when the section runs alone)."""
        key = (name, tuple(extra))
        if key not in self.core:
            app, measure = CORE_FIGURES[name]
            build_firmware(app)
            self.core[key] = measure(self.probe_bin, tuple(extra))
        return self.core[key]


# The section of the built-in figures, run first: the kernel's costs, boot,
# footprint, stacks, the simulator's speed and the suite's time.
BUILT_IN_SECTION = "builtin"


def load_sections(only):
    """The modules of bench/sections/, the built-in figures first, then in name order. Each has measure(ctx), returning a dict with
    "rows" (figure, value, aim, met?), "method" (lines for the how-measured list) and "results"
    (what results.json keeps under the section's name), and may have "notes" (lines printed after
    the how-measured list)."""
    sections = []
    for path in sorted((BENCH / "sections").glob("*.py"), key=lambda p: (p.stem != BUILT_IN_SECTION, p.stem)):
        if only and path.stem not in only:
            continue
        sections.append((path.stem, importlib.import_module(f"sections.{path.stem}")))
    return sections


def main():
    global BOARD
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the CMake build directory (default: build)")
    parser.add_argument("--board", default=BOARD, help=f"the board to measure on (default: {BOARD}); "
                        "another board's figures are printed, not written to the baseline")
    parser.add_argument("--skip-host", action="store_true",
                        help="leave out the simulator-speed and on-target-suite figures, and write no results")
    parser.add_argument("--update-baseline", action="store_true",
                        help="write the results to the committed baseline bench/results.json as well")
    parser.add_argument("--section", action="append", default=[],
                        help="run only this section of bench/sections/ (repeatable), without the core figures "
                             "and writing no results")
    args = parser.parse_args()
    try:
        BOARD = board_metadata.load(args.board)["board"]
    except ValueError as e:
        fail(str(e))
    os.environ["BOARD"] = BOARD
    build = (ROOT / args.build).resolve() if not os.path.isabs(args.build) else Path(args.build)
    probe_bin = build / "bench" / "bench_probe"
    sim = build / "sim" / "nrf52sim"
    for tool in (probe_bin, sim):
        if not tool.exists():
            fail(f"{tool} is missing: build the host code first (make bench does)")

    sections = load_sections(args.section)
    ctx = Context(build, probe_bin, sim, args.skip_host)
    if args.section:
        for name, module in sections:
            print(f"bench: section {name}", file=sys.stderr)
            out = module.measure(ctx)
            print(table([("Figure", "Value", "Aim", "Met?")] + list(out.get("rows", []))))
            for line in out.get("method", []):
                print(f"  {line}")
            for line in out.get("notes", []):
                print(line)
        return

    section_out = {}
    for name, module in sections:
        print(f"bench: section {name}", file=sys.stderr)
        section_out[name] = module.measure(ctx)

    print(table([("Figure", "Value", "Aim", "Met?")] + [row for out in section_out.values()
                                                         for row in out.get("rows", [])]))
    print("\nHow each figure was measured:")
    for out in section_out.values():
        for line in out.get("method", []):
            print(f"  {line}")
    for out in section_out.values():
        for line in out.get("notes", []):
            print(line)

    # The built-in section's results are the top level, as they always were.
    results = {"date": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())}
    for name, out in section_out.items():
        if "results" in out:
            if name == BUILT_IN_SECTION:
                results.update(out["results"])
            else:
                results[name] = out["results"]

    if BASELINE.exists():
        try:
            previous = json.loads(BASELINE.read_text())
        except json.JSONDecodeError:
            previous = None
        if previous:
            old, new = flatten(previous), flatten(results)
            changed = [(k, old[k], new[k]) for k in new if k in old and old[k] != new[k]]
            against = "" if BOARD == board_metadata.DEFAULT_BOARD else f", {board_metadata.DEFAULT_BOARD}'s, this run {BOARD}"
            print(f"\nChanges against the baseline {BASELINE.relative_to(ROOT)} ({previous.get('date', 'undated')}{against}):")
            for key, before, after in changed:
                print(f"  {key}: {before} -> {after} ({after - before:+g})")
            if not changed:
                print("  none")
    if args.skip_host or BOARD != board_metadata.DEFAULT_BOARD:
        return
    written = build / "bench" / "results.json"
    text = json.dumps(results, indent=2) + "\n"
    written.parent.mkdir(parents=True, exist_ok=True)
    written.write_text(text)
    print(f"\nbench: wrote {written}", file=sys.stderr)
    if args.update_baseline:
        BASELINE.write_text(text)
        print(f"bench: wrote the baseline {BASELINE.relative_to(ROOT)}", file=sys.stderr)


if __name__ == "__main__":
    main()
