// Time by events: devices schedule a callback at an absolute cycle and the
// core runs until the next one; sleeping jumps straight to it. Callbacks that
// fall on the same cycle run in the order they were scheduled, so runs are
// deterministic.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace sim {

class EventQueue {
public:
    using Callback = std::function<void()>;
    using Id = uint64_t;

    // Current modelled time in core cycles; advanced by the core.
    uint64_t now() const { return now_; }
    void advance_to(uint64_t cycle) {
        if (cycle > now_) now_ = cycle;
    }

    // `at` plus `delay`, held at the end of time instead of wrapping round.
    static uint64_t after(uint64_t at, uint64_t delay) { return delay > ~uint64_t{0} - at ? ~uint64_t{0} : at + delay; }

    Id schedule_at(uint64_t cycle, Callback callback);
    Id schedule_in(uint64_t cycles, Callback callback) { return schedule_at(after(now_, cycles), std::move(callback)); }
    void cancel(Id id);
    bool pending(Id id) const;

    // The cycle of the next event; ~0 when none is queued.
    uint64_t next_due() const { return heap_.empty() ? ~uint64_t{0} : heap_.front().cycle; }
    bool empty() const { return heap_.empty(); }

    // Runs every callback due at or before now(); callbacks may schedule more.
    void run_due();

private:
    struct Entry {
        uint64_t cycle;
        Id id;
        Callback callback;
    };
    static bool later(const Entry& a, const Entry& b) { return a.cycle != b.cycle ? a.cycle > b.cycle : a.id > b.id; }
    std::vector<Entry> heap_;
    uint64_t now_ = 0;
    Id next_id_ = 1;
};

}  // namespace sim
