// --timeline FILE: the run as a trace in the Chrome trace-event JSON format,
// which Perfetto's UI and chrome://tracing open. One track per kernel
// thread with its running intervals, one per exception and interrupt with
// its handler's intervals, and instant events: context switches, a thread
// starting to wait (mutex, message, flags, mailbox, sleep) or being woken,
// threads created and ended, and every byte the console sends or receives.
// Times are simulated microseconds; each event also carries its cycle.
//
// Threads are read from the kernel's table at every return to thread mode,
// so a wait or a wake-up shows at the switch (or interrupt return) that
// follows it, a few cycles after the kernel changed the status.
#pragma once

#include "host/kernel_threads.h"
#include "host/loader.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class Cpu;

class Timeline {
public:
    using ReadMemory = KernelThreads::ReadMemory;

    Timeline(const std::vector<Image>& images, uint32_t clock_hz);

    // Follows the core's exceptions, keeping any hook already set (and
    // calling it first).
    void attach(Cpu& cpu, ReadMemory read);
    // Interrupt tracks and intervals named after the peripheral on the
    // line ("RTC1 (IRQ17)"), where `name` gives one (empty otherwise).
    void name_interrupts(std::function<std::string(unsigned irq)> name) { interrupt_name_ = std::move(name); }
    // A console byte sent (tx) or received at `cycle`.
    void console_byte(bool tx, uint8_t byte, uint64_t cycle);

    // The trace, with the intervals still open closed at `end_cycle`.
    std::string json(uint64_t end_cycle) const;

private:
    struct Event {
        char phase;  // 'X' interval, 'i' instant
        uint32_t track;
        uint64_t start, end;
        std::string name;
        std::string args;  // a JSON object's members, without braces
    };
    struct Known {
        uint8_t status;
        std::string name;
    };

    void exception(const char* what, unsigned number, uint64_t now, bool to_thread);
    void look_at_threads(uint64_t now);
    void instant(uint32_t track, uint64_t at, std::string name, std::string args = {});
    uint32_t thread_track(uint32_t pid, const std::string& name);
    uint32_t exception_track(unsigned number);
    std::string handler_name(unsigned number) const;

    uint32_t clock_hz_;
    std::function<std::string(unsigned)> interrupt_name_;
    std::optional<KernelThreads> kernel_;
    ReadMemory read_;
    std::vector<Event> events_;
    std::map<uint32_t, std::string> tracks_;               // id -> name, also the display order
    std::vector<std::pair<unsigned, uint64_t>> handlers_;  // active exceptions, innermost last
    uint32_t running_pid_ = 0;                             // 0: start-up, before any thread
    uint64_t running_since_ = 0;
    std::map<uint32_t, Known> threads_;  // by pid, as last seen
};

}  // namespace sim
