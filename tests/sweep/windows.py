#!/usr/bin/env python3
"""The windows the interleaving sweep covers, and how to run them.

Each window is a scenario application of this directory, the function whose
entry starts the window (the Nth entry, optionally only with r0 pointing at
a symbol), where it ends, the interrupt source raised, and the console text
every run must show. `make test` sweeps those IN_MAKE_TEST names (CTest's
`sweep` label, one test sweep_<name> each); `make sweep` sweeps them all.

    windows.py --in-make-test         the windows make test sweeps
    windows.py --app-of NAME          the application a window needs
    windows.py --sweep TOOL NAME|all  sweep them (with --build-apps, build first)
"""
import argparse
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent

# Every scenario sends "a" early from its input script and needs the byte
# the sweep raises ("!") too: a wake-up it loses leaves a thread asleep for
# good and its line unprinted.
READER = ["--expect", "reader: !a"]

ALARM = ["--expect", "alarm: 3 of 3 fired once, 0 early, periodic on its grid, slept at least 2 ms"]
SERVICES = ["--expect", "calls: 12, queue: 15, lent: 7, main at 7, units: 3, cond: 2, flags: 5"] + READER

# name: (app, window function, options)
WINDOWS = {
    # main's second console read, which only the raised byte can end.
    "read": ("read", "uart_stdio_read", ["--occurrence", "2", "--expect", "read: !a"]),
    # The worker blocking on the mutex main holds, and main handing it over.
    "mutex_lock": ("mutex", "_mutex_lock", ["--arg0", "shared", "--occurrence", "2",
                                            "--expect", "counter: 113"] + READER),
    "mutex_unlock": ("mutex", "mutex_unlock", ["--arg0", "shared", "--expect", "counter: 113"] + READER),
    "mutex_lock_free": ("mutex", "_mutex_lock", ["--arg0", "shared", "--expect", "counter: 113"] + READER),
    # Two threads of one priority taking turns, and one of them ending: from
    # sched_task_exit to the first instruction of the thread that follows.
    "thread_yield": ("yield", "thread_yield", ["--expect", "turns: main 4, peer 3"] + READER),
    "thread_end": ("yield", "sched_task_exit", ["--end", "thread-resume",
                                                "--expect", "turns: main 4, peer 3"] + READER),
    # Messages: main waiting to receive, the sender blocked until it does.
    "msg_receive": ("messages", "msg_receive", ["--expect", "sum: 60"] + READER),
    "msg_send": ("messages", "msg_send", ["--expect", "sum: 60"] + READER),
    # Sleeping on the timer: setting the alarm, sleeping, the alarm's wake-up.
    "timer_sleep": ("timer", "timer_sleep", ["--until", "done", "--expect", "slept: at least 2 ms"] + READER),
    # main's float loop with every FP register live (hard-float build): a
    # more urgent thread with FP state preempts it, or a handler using the
    # FPU interrupts it.
    "fp_thread": ("fpu", "fp_churn", ["--arg0", "main_start", "--expect", "main: FP state intact",
                                      "--expect", "reader !: FP state intact"]),
    "fp_handler": ("fpu", "fp_churn", ["--arg0", "main_start", "--inject", "button:1",
                                       "--expect", "main: FP state intact",
                                       "--expect", "button handler: 1 run(s), FP state intact"]),
    # The switch routine itself (hard-float build): PendSV saving main's
    # S16-S31 as the reader preempts it, and restoring them as it resumes,
    # each to the first instruction of the thread resumed.
    "fp_switch": ("fpu", "isr_pendsv", ["--end", "thread-resume", "--expect", "main: FP state intact",
                                        "--expect", "reader !: FP state intact"]),
    "fp_switch_restore": ("fpu", "isr_pendsv", ["--occurrence", "2", "--end", "thread-resume",
                                                "--expect", "main: FP state intact",
                                                "--expect", "reader !: FP state intact"]),
    # The RTC's compare raised as an alarm that comes early or while the
    # timers change: setting one among others pending, a periodic one, and
    # (make sweep only) a whole sleep with every alarm pass in it.
    "timer_alarm": ("alarm", "timer_set_at", ["--inject", "rtc:1", "--until", "done"] + ALARM),
    "timer_alarm_periodic": ("alarm", "timer_set_periodic", ["--inject", "rtc:1", "--until", "done"] + ALARM),
    "timer_alarm_sleep": ("alarm", "timer_sleep", ["--inject", "rtc:1", "--until", "done"] + ALARM),
    # A thread ending with timers set in its stack area, its end looking at
    # that area a few places at a time, with the alarm raised anywhere in
    # it: from sched_task_exit to the first instruction of main.
    "thread_end_timers": ("thread_end", "sched_task_exit", [
        "--end", "thread-resume", "--inject", "rtc:1", "--until", "done", "--expect",
        "thread_end: 2 of 2 gone, ran before, after its end 0; main's periodic on its grid, shot 1"]),
    # The services in turn (tests/sweep/services), each while the reader
    # wakes: nothing lost or doubled, the lent priority back.
    "thread_create": ("services", "thread_create", ["--arg0", "partner_stacks"] + SERVICES),
    "msg_reply": ("services", "msg_reply", SERVICES),
    "msg_queue": ("services", "msg_try_send", SERVICES),
    "pi_lock": ("services", "pi_lock_release", ["--end", "thread_create"] + SERVICES),
    "pi_lock_propagate": ("services", "pi_lock_acquire", ["--occurrence", "2"] + SERVICES),
    "sema": ("services", "sema_post", SERVICES),
    "cond": ("services", "cond_wait", SERVICES),
    "event_flags": ("services", "event_flags_set", ["--occurrence", "2"] + SERVICES),
    # A send from the GPIO handler into main's queue while main receives
    # from a blocked sender: the handler's message taken exactly once.
    "msg_isr": ("isr_send", "msg_receive", ["--inject", "button:1",
                                            "--expect", "isr_send: threads 3, handler 1, refused 0"]),
}

# The windows make test sweeps (tests/sweep/CMakeLists.txt reads this).
IN_MAKE_TEST = ["read", "mutex_lock", "mutex_unlock", "fp_thread", "fp_handler", "fp_switch", "fp_switch_restore",
                "timer_alarm", "timer_alarm_periodic", "thread_create", "msg_reply", "msg_queue", "pi_lock",
                "pi_lock_propagate", "sema", "cond", "event_flags", "msg_isr", "thread_end_timers"]

def command(tool, name):
    app, function, options = WINDOWS[name]
    app_dir = HERE / app
    elf = app_dir / "bin" / "nrf52dk" / f"sweep-{app}.elf"
    script = app_dir / "input.script"
    cmd = [str(tool), str(elf), "--window", function]
    if "--inject" not in options:
        cmd += ["--inject", "uart:0x21"]
    if script.exists():
        cmd += ["--input-script", str(script)]
    return cmd + options


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--app-of")
    ap.add_argument("--in-make-test", action="store_true")
    ap.add_argument("--sweep", metavar="TOOL")
    ap.add_argument("--build-apps", action="store_true")
    ap.add_argument("names", nargs="*")
    args = ap.parse_args()
    if args.app_of:
        print(WINDOWS[args.app_of][0])
        return 0
    if args.in_make_test:
        print(";".join(IN_MAKE_TEST))
        return 0
    names = list(WINDOWS) if args.names == ["all"] else args.names
    unknown = [n for n in names if n not in WINDOWS]
    if unknown or not args.sweep:
        ap.error(f"unknown windows {unknown}; known: {', '.join(WINDOWS)}" if unknown else "--sweep TOOL is needed")
    if args.build_apps:
        for app in sorted({WINDOWS[n][0] for n in names}):
            subprocess.run(["make", "--no-print-directory", "-C", str(HERE / app), f"TARNBASE={ROOT}"],
                           check=True, stdout=subprocess.DEVNULL)
    failed = []
    for name in names:
        print(f"sweep {name}:", flush=True)
        if subprocess.run(command(args.sweep, name)).returncode != 0:
            failed.append(name)
    if failed:
        print(f"sweeps failed: {', '.join(failed)}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
