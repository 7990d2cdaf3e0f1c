"""TARN's GDB extension, for gdb-multiarch and any GDB server (the emulated
board's, OpenOCD's). Load it before connecting:

    gdb-multiarch -x tools/gdb/tarn.py -ex 'target remote :3333' app.elf

It loads the first stage's symbols (boot/bin/first-stage.elf), ends every
thread's backtrace at the thread's entry function, and adds

    tarn threads            the kernel's threads, read from memory
    tarn thread N           select thread N (its registers, bt, frame)
    tarn thread restore     back to the core's own registers
    tarn fault              at the hard-fault report's breakpoint: the faulting frame

A GDB server that lists the kernel's threads itself (the emulated board's)
is used for `tarn thread N`; otherwise the thread's saved context is loaded
into the core's registers, and put back before the target runs again.
Where the threads and their saved registers lie comes from the kernel's
debug record (kernel_debug_info, core/include/kernel_debug_info.h), read
from the target's memory; a record of another version is refused.
"""
import os
import struct

import gdb

TREE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FIRST_STAGE = os.path.join(TREE, "boot", "bin", "first-stage.elf")

# The hardware frame above a switched-out thread's saved registers; where
# EXC_RETURN, r4-r11 and S16-S31 lie comes from the kernel's debug record.
HARDWARE_FRAME = ["r0", "r1", "r2", "r3", "r12", "lr", "pc", "xpsr"]
CORE_REGISTERS = ["r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11",
                  "r12", "sp", "lr", "pc", "xpsr"]


def load_first_stage():
    if not os.path.exists(FIRST_STAGE):
        return
    if any(o.filename and os.path.samefile(o.filename, FIRST_STAGE)
           for o in gdb.objfiles() if o.filename and os.path.exists(o.filename)):
        return
    confirm = gdb.parameter("confirm")
    gdb.execute("set confirm off")
    try:
        gdb.execute(f"add-symbol-file {FIRST_STAGE}", to_string=True)
    finally:
        gdb.execute(f"set confirm {'on' if confirm else 'off'}")


def address_of(name):
    try:
        return int(gdb.parse_and_eval(f"(unsigned int)&{name}")) & ~1
    except gdb.error:
        return None


class ThreadEntryFilter:
    """Ends a backtrace at the thread's entry function: its return address
    is sched_task_exit, which no call ever returns to, so the frames GDB
    would unwind beyond it are not real. A thread whose entry function has
    returned ends in sched_task_exit itself."""

    def __init__(self):
        self.name = "tarn-thread-entry"
        self.priority = 100
        self.enabled = True
        gdb.frame_filters[self.name] = self

    def filter(self, frames):
        task_exit = address_of("sched_task_exit")
        if task_exit is None:
            return frames
        return self._until_entry(frames, task_exit)

    @staticmethod
    def _until_entry(frames, task_exit):
        for decorator in frames:
            yield decorator
            frame = decorator.inferior_frame()
            try:
                if frame.name() == "sched_task_exit":
                    return
                older = frame.older()
                if older is not None and older.pc() == task_exit:
                    return
            except gdb.error:
                return


def read_memory(address, length):
    return gdb.selected_inferior().read_memory(address, length).tobytes()


def read_word(address):
    return int.from_bytes(read_memory(address, 4), "little")


class KernelRecord:
    """The kernel's debug record (core/include/kernel_debug_info.h), read
    from the target's memory: where the thread table is, the thread record's
    layout, the status names and the saved-context layout. A record of
    another version is refused, not misread."""
    MAGIC = 0x4944424B
    VERSION = 1
    SIZE = 48

    def __init__(self):
        address = address_of("kernel_debug_info")
        if address is None:
            raise gdb.GdbError("the image has no kernel debug record (kernel_debug_info)")
        magic, version, size = struct.unpack_from("<IHH", read_memory(address, 8))
        if magic != self.MAGIC:
            raise gdb.GdbError(f"kernel_debug_info has magic {magic:#010x}, not {self.MAGIC:#010x}")
        if version != self.VERSION:
            raise gdb.GdbError(f"the kernel debug record is version {version}; "
                               f"this extension reads version {self.VERSION}")
        if size < self.SIZE:
            raise gdb.GdbError(f"the kernel debug record is {size} bytes; version 1 has {self.SIZE}")
        (_, _, _, _, self.threads, self.active, self.pid_first, self.pid_last, self.thread_size,
         self.prio_levels, pid_size, self.sp, self.status, self.priority, self.pid, _, self.name, _, _,
         status_count, _, _, names_size, names, self.frame_exc_return, self.frame_r4, self.frame_saved_size,
         self.frame_fp_size) = struct.unpack_from("<IHHIIIHHHBB8B4BI4B", read_memory(address, self.SIZE))
        self.status_names = read_memory(names, names_size).decode("ascii", "replace").split("\0")[:-1] \
            if names_size else []
        offsets_fit = all(offset + width <= self.thread_size for offset, width in
                          [(self.sp, 4), (self.status, 1), (self.priority, 1), (self.pid, pid_size), (self.name, 4)])
        if (len(self.status_names) != status_count or pid_size != 2 or not offsets_fit
                or not self.pid_first <= self.pid_last < 256):
            raise gdb.GdbError("the kernel debug record does not make sense")


class KernelThread:
    def __init__(self, record, pid, tcb, block):
        self.pid = pid
        self.tcb = tcb
        status = block[record.status]
        self.status = record.status_names[status] if status < len(record.status_names) else f"status {status}"
        self.priority = block[record.priority]
        self.saved_sp = int.from_bytes(block[record.sp:record.sp + 4], "little")
        name = int.from_bytes(block[record.name:record.name + 4], "little")
        try:
            self.name = read_memory(name, 64).split(b"\0")[0].decode("ascii", "replace") if name else ""
        except gdb.MemoryError:
            self.name = "?"


def kernel_threads():
    record = KernelRecord()
    threads = []
    for pid in range(record.pid_first, record.pid_last + 1):
        tcb = read_word(record.threads + 4 * pid)
        if not tcb:
            continue
        block = read_memory(tcb, record.thread_size)
        if int.from_bytes(block[record.pid:record.pid + 2], "little") == pid:
            threads.append(KernelThread(record, pid, tcb, block))
    return threads


def active_tcb():
    return read_word(KernelRecord().active)


def saved_registers(thread):
    """The registers a switched-out thread resumes with, by name."""
    record = KernelRecord()

    def read(address, count):
        data = read_memory(address, 4 * count)
        return [int.from_bytes(data[i:i + 4], "little") for i in range(0, len(data), 4)]

    exc_return = read(thread.saved_sp + record.frame_exc_return, 1)[0]
    # Bit 4 clear: the thread has FP state; S16-S31 lie between r4-r11 and
    # the extended frame (104 bytes: S0-S15 and FPSCR above xPSR).
    fp_state = not exc_return & 0x10
    frame = thread.saved_sp + record.frame_saved_size + (record.frame_fp_size if fp_state else 0)
    saved = [f"r{n}" for n in range(4, 12)]
    registers = dict(zip(saved + HARDWARE_FRAME, read(thread.saved_sp + record.frame_r4, 8) + read(frame, 8)))
    registers["sp"] = frame + (104 if fp_state else 32) + (4 if registers["xpsr"] & 0x200 else 0)
    registers["pc"] &= ~1
    return registers


class Selection:
    """The core's own registers while a thread's context is loaded in their place."""
    saved = None
    pid = None

    @classmethod
    def load(cls, thread):
        frame = gdb.newest_frame()
        if cls.saved is None:
            cls.saved = {r: int(frame.read_register(r)) for r in CORE_REGISTERS}
        for name, value in saved_registers(thread).items():
            gdb.execute(f"set ${name} = {value:#x}")
        cls.pid = thread.pid

    @classmethod
    def restore(cls):
        if cls.saved is None:
            return False
        for name, value in cls.saved.items():
            gdb.execute(f"set ${name} = {value:#x}")
        cls.saved = cls.pid = None
        return True


class GdbThreads(gdb.Parameter):
    """Whether `tarn thread N` uses the GDB server's own threads when it has them."""
    set_doc = "Set whether tarn thread uses the GDB server's threads."
    show_doc = "Show whether tarn thread uses the GDB server's threads."

    def __init__(self):
        super().__init__("tarn-gdb-threads", gdb.COMMAND_DATA, gdb.PARAM_BOOLEAN)
        self.value = True


def server_thread(pid):
    for thread in gdb.selected_inferior().threads():
        if thread.ptid[1] == pid or thread.ptid[2] == pid:
            return thread
    return None


class TarnPrefix(gdb.Command):
    """TARN's commands: tarn threads, tarn thread N, tarn thread restore."""

    def __init__(self):
        super().__init__("tarn", gdb.COMMAND_USER, prefix=True)


class TarnThreads(gdb.Command):
    """List the kernel's threads from memory: identifier, name, state, priority."""

    def __init__(self):
        super().__init__("tarn threads", gdb.COMMAND_STACK)

    def invoke(self, argument, from_tty):
        active = active_tcb()
        for thread in kernel_threads():
            if Selection.pid == thread.pid:
                mark = "*"
            else:
                mark = ">" if thread.tcb == active else " "
            gdb.write(f"{mark} {thread.pid:3} {thread.name:<16} {thread.status}, priority {thread.priority}\n")
        gdb.write("(> the running thread, * the one selected with tarn thread)\n")


class TarnThread(gdb.Command):
    """Select a kernel thread: tarn thread N, or tarn thread restore."""

    def __init__(self):
        super().__init__("tarn thread", gdb.COMMAND_STACK)

    def invoke(self, argument, from_tty):
        argument = argument.strip()
        if argument == "restore":
            if not Selection.restore():
                gdb.write("the core's own registers are already in place\n")
            gdb.execute("frame")
            return
        try:
            pid = int(argument, 0)
        except ValueError:
            raise gdb.GdbError("usage: tarn thread N | tarn thread restore")
        threads = {t.pid: t for t in kernel_threads()}
        if pid not in threads:
            raise gdb.GdbError(f"no kernel thread {pid} (see tarn threads)")
        Selection.restore()
        native = server_thread(pid) if gdb.parameter("tarn-gdb-threads") else None
        if native is not None:
            native.switch()
        else:
            # The context goes into the registers of the thread the core runs.
            active = active_tcb()
            running = [t.pid for t in threads.values() if t.tcb == active]
            core = server_thread(running[0]) if running else None
            if core is not None:
                core.switch()
            if pid not in running:
                Selection.load(threads[pid])
            gdb.write(f"[thread {pid} \"{threads[pid].name}\": {threads[pid].status}]\n")
        gdb.execute("frame")


class TarnFault(gdb.Command):
    """At the hard-fault report's breakpoint, where every register but pc
    holds its value from before the fault: take pc from the exception frame
    just below the stack pointer and show the faulting frame and backtrace."""

    def __init__(self):
        super().__init__("tarn fault", gdb.COMMAND_STACK)

    def invoke(self, argument, from_tty):
        if gdb.selected_frame().name() != "hard_fault_handler":
            raise gdb.GdbError("tarn fault: not stopped at the hard-fault report's breakpoint")
        sp = int(gdb.parse_and_eval("$sp"))
        memory = gdb.selected_inferior()

        def word(address):
            return int.from_bytes(memory.read_memory(address, 4).tobytes(), "little")

        # The frame is 32 bytes below, or 36 when the processor aligned it
        # (bit 9 of its stacked xPSR).
        frame = sp - 32 if not word(sp - 4) & 0x200 else sp - 36
        if frame == sp - 36 and not word(sp - 8) & 0x200:
            frame = sp - 32
        gdb.execute(f"set $pc = {word(frame + 24) & ~1:#x}")
        gdb.execute("frame 0")
        gdb.execute("bt")


# Every command that lets the target run puts the core's registers back first.
RESUMING = ["stepi", "nexti", "step", "next", "continue", "finish", "until", "advance", "jump",
            "signal", "reverse-stepi", "reverse-nexti", "reverse-step", "reverse-next",
            "reverse-continue", "reverse-finish", "detach", "kill", "monitor"]


def install_restore_hooks():
    import tempfile
    with tempfile.NamedTemporaryFile("w", suffix=".gdb", delete=False) as script:
        for command in RESUMING:
            script.write(f"define hook-{command}\ntarn thread-restore-quietly\nend\n")
    try:
        gdb.execute(f"source {script.name}")
    finally:
        os.unlink(script.name)


class TarnRestoreQuietly(gdb.Command):
    """Used by the resume hooks."""

    def __init__(self):
        super().__init__("tarn thread-restore-quietly", gdb.COMMAND_OBSCURE)

    def invoke(self, argument, from_tty):
        Selection.restore()


load_first_stage()
ThreadEntryFilter()
GdbThreads()
TarnPrefix()
TarnThreads()
TarnThread()
TarnFault()
TarnRestoreQuietly()
install_restore_hooks()
