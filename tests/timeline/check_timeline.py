#!/usr/bin/env python3
"""--timeline checked two ways. On hello-world: the file loads as JSON and
every event has the trace-event format's fields; the threads have named
tracks; main's interval ends where it ends; every console byte is an
instant. On the yield benchmark (two threads handing over with
thread_yield): every context switch falls on the very cycle at which
bench_probe, the probe make bench reads, sees the other thread resume, and
the two threads' running intervals tile the time between switches.
On blinky, the interrupt tracks carry the peripheral's name.
Usage: check_timeline.py SIM PROBE FIRST_STAGE HELLO_ELF YIELD_ELF BLINKY_ELF"""
import json
import subprocess
import sys
import tempfile
from pathlib import Path

sim, probe, first_stage, hello, yield_elf, blinky = sys.argv[1:7]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def timeline_of(elf, tmp, *options):
    path = Path(tmp) / "timeline.json"
    run = subprocess.run([sim, "--first-stage", first_stage, "--timeline", str(path), *options, elf],
                         stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    return json.loads(path.read_text()), run.stdout


with tempfile.TemporaryDirectory() as tmp:
    trace, console = timeline_of(hello, tmp)
    events = trace["traceEvents"]
    for e in events:
        check({"name", "ph", "pid"} <= e.keys(), f"event without name, ph or pid: {e}")
        if e["ph"] in "Xi":
            check("tid" in e and isinstance(e["ts"], (int, float)) and e["ts"] >= 0, f"bad ts or tid: {e}")
        if e["ph"] == "X":
            check(e["dur"] >= 0, f"negative duration: {e}")
        if e["ph"] == "i":
            check(e.get("s") in ("t", "p", "g"), f"instant without scope: {e}")
    names = {e["tid"]: e["args"]["name"] for e in events if e["ph"] == "M" and e["name"] == "thread_name"}
    check(names.get(1) == "idle (1)" and names.get(2) == "main (2)", f"thread tracks: {names}")
    main_runs = [e for e in events if e["ph"] == "X" and e["tid"] == 2]
    ended = [e for e in events if e["name"] == "ended" and e["tid"] == 2]
    check(len(main_runs) == 1 and len(ended) == 1
          and main_runs[0]["args"]["cycle"] + main_runs[0]["args"]["cycles"] == ended[0]["args"]["cycle"],
          f"main's interval does not end where main ends: {main_runs} {ended}")
    sent = [e for e in events if e["ph"] == "i" and e["name"].startswith("TX ")]
    check(len(sent) == len(console), f"{len(sent)} console instants for {len(console)} bytes")

    trace, _ = timeline_of(yield_elf, tmp)
    events = trace["traceEvents"]
    switches = sorted(e["args"]["cycle"] for e in events if e["name"] == "switch")
    probe_file = Path(tmp) / "probe.txt"
    subprocess.run([probe, "--first-stage", first_stage, "--timeline", str(probe_file), yield_elf],
                   stdin=subprocess.DEVNULL, capture_output=True, timeout=120, check=True)
    resumed, last_sp = [], None
    for line in probe_file.read_text().splitlines():
        cycle, kind, *args = line.split()
        if kind == "resume":
            sp = int(args[0], 16)
            if last_sp is None or abs(sp - last_sp) >= 256:  # thread stacks lie >= 1 KiB apart
                resumed.append(int(cycle))
            last_sp = sp
    check(len(switches) > 2000, f"only {len(switches)} switches")
    check(switches == resumed, f"switches differ from the probe's resumes: "
                               f"{sorted(set(switches) ^ set(resumed))[:5]}")
    runs = sorted((e["args"]["cycle"], e["args"]["cycle"] + e["args"]["cycles"], e["tid"])
                  for e in events if e["ph"] == "X" and e["tid"] < 100)
    check(all(a[1] == b[0] and a[2] != b[2] for a, b in zip(runs, runs[1:])),
          "thread intervals do not tile the run, or a thread follows itself")
    check(all(start in switches for start, _, _ in runs[1:]), "an interval starts off a switch")

    trace, _ = timeline_of(blinky, tmp, "--timeout", "1s")
    names = {e["args"]["name"] for e in trace["traceEvents"] if e["ph"] == "M" and e["name"] == "thread_name"}
    handlers = {e["name"] for e in trace["traceEvents"] if e["ph"] == "X" and e["tid"] >= 100}
    check({"RTC1 (IRQ17)", "UART0 (IRQ2)"} <= names & handlers, f"interrupt tracks: {sorted(names)}")

if failures:
    for failure in failures[:20]:
        print("FAIL:", failure)
    sys.exit(1)
print("ok")
