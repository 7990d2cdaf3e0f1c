// Walks the run queues by hand, bounded, so that a corrupted list is a
// finding rather than a hang.
#include "kernel_check.h"

#include "host/kernel_debug_info.h"

#include <fmt/format.h>

#include <map>
#include <stdexcept>
#include <vector>

namespace sweep {

namespace {

class Reader {
public:
    Reader(const sim::Bus& bus, const sim::Image& image) : bus_(bus), image_(image) {}

    // A global, or a file-local one of a C++ anonymous namespace.
    uint32_t symbol(const std::string& name) const {
        // Itanium mangling writes the name's length before it, so sched_runqueues, 15 characters,
        // is also looked for as _ZN12_GLOBAL__N_115sched_runqueuesE.
        const std::string local = fmt::format("_ZN12_GLOBAL__N_1{}{}E", name.size(), name);
        for (const sim::Symbol& s : image_.symbols)
            if (s.name == name || s.name == local) return s.addr;
        throw std::runtime_error(fmt::format("{}: no symbol '{}'", image_.path, name));
    }
    uint32_t word(uint32_t addr) const { return read(addr, 4); }
    // Fills `value` from its low byte up, so on a little-endian host a read of 1 or 2 bytes comes
    // back zero-extended; `size` must not exceed 4. An unreadable address throws, so a wild link
    // met in a queue ends the check with an exception, not a returned finding.
    uint32_t read(uint32_t addr, size_t size) const {
        uint32_t value = 0;
        if (!bus_.peek(addr, reinterpret_cast<uint8_t*>(&value), size))
            throw std::runtime_error(fmt::format("address {:#010x} cannot be read", addr));
        return value;
    }

private:
    const sim::Bus& bus_;
    const sim::Image& image_;
};

}  // namespace

std::optional<std::string> check_kernel(const sim::Bus& bus, const sim::Image& image) {
    const Reader mem(bus, image);
    std::string problem;
    const auto kernel = sim::KernelDebugInfo::read(image, problem);
    if (!kernel) throw std::runtime_error(fmt::format("{}: {}", image.path, problem.empty() ? "no kernel" : problem));
    const uint32_t threads = kernel->threads, runqueues = mem.symbol("sched_runqueues");
    const uint32_t bitcache = mem.word(mem.symbol("runqueue_bitcache"));
    const uint32_t active = mem.word(kernel->active);

    struct Thread {
        unsigned pid;
        uint32_t status, priority;
        unsigned queued = 0;  // times found in a run queue
    };
    // Queue links point at the rq_entry inside a thread, not at its start, so the walk below can
    // look up a node as it stands.
    std::map<uint32_t, Thread> by_node;  // run-queue link address -> thread
    unsigned running = 0;
    // A null active thread is accepted, and the count of running threads is then not checked
    // either.
    bool active_known = active == 0;
    for (unsigned pid = 0; pid <= kernel->pid_last; ++pid) {
        const uint32_t t = mem.word(threads + 4 * pid);
        if (t == 0) continue;
        Thread thread{pid, mem.read(t + kernel->field.status, 1), mem.read(t + kernel->field.priority, 1)};
        const uint32_t stored_pid = mem.read(t + kernel->field.pid, 2);
        if (stored_pid != pid) return fmt::format("sched_threads[{}] holds a thread whose pid is {}", pid, stored_pid);
        if (thread.priority >= kernel->prio_levels)
            return fmt::format("thread {} has priority {}", pid, thread.priority);
        if (thread.status == kernel->status_running) ++running;
        if (t == active) active_known = true;
        by_node[t + kernel->field.rq_entry] = thread;
    }
    if (!active_known) return fmt::format("sched_active_thread {:#010x} is no thread of sched_threads", active);
    if (active != 0 && running != 1) return fmt::format("{} threads have the running status", running);

    for (uint32_t prio = 0; prio < kernel->prio_levels; ++prio) {
        const uint32_t last = mem.word(runqueues + 4 * prio);
        // The shift binds tighter than the mask: with a bit cache of 0x82, only queues 1 and 7
        // should hold threads.
        const bool bit = bitcache >> prio & 1;
        if (bit != (last != 0))
            return fmt::format("run queue {} is {} but its bit cache bit is {}", prio, last ? "not empty" : "empty",
                               bit ? "set" : "clear");
        if (last == 0) continue;
        // The queue head points at the last element, whose link leads to the first. With A, B, C
        // queued, `last` is C and the walk visits A, B, then C, where it stops.
        uint32_t node = last;
        for (unsigned steps = 0;; ++steps) {
            node = mem.word(node);  // from the last element on to the first, then round
            auto it = by_node.find(node);
            if (it == by_node.end()) return fmt::format("run queue {} links {:#010x}, which is no thread", prio, node);
            Thread& thread = it->second;
            if (thread.priority != prio)
                return fmt::format("thread {} of priority {} is in run queue {}", thread.pid, thread.priority, prio);
            // Counting before the end test catches a circle that bypasses `last`: in A, B, A the
            // second A is reported. A thread linked into another priority's queue has already
            // failed the priority test above.
            if (++thread.queued > 1) return fmt::format("thread {} is twice in run queue {}", thread.pid, prio);
            if (node == last) break;
            if (steps > kernel->pid_last) return fmt::format("run queue {} does not close its circle", prio);
        }
    }
    // Catches what the walk cannot: a thread whose status says it is queued but which no queue
    // links, or the reverse. `queued` is 0 or 1 by now.
    for (const auto& [node, thread] : by_node) {
        const bool should = thread.status >= kernel->status_on_runqueue;
        if (should != (thread.queued == 1))
            return fmt::format("thread {} with status {} is {}in its run queue", thread.pid, thread.status,
                               thread.queued ? "" : "not ");
    }
    return std::nullopt;
}

}  // namespace sweep
