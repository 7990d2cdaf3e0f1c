// A device's own event: at most one entry in the queue at a time, which
// the device schedules, cancels and asks about without keeping the queue's
// id itself. Scheduling again replaces the pending entry.
#pragma once

#include "time/event_queue.h"

#include <cstdint>
#include <utility>

namespace sim {

class ScheduledEvent {
public:
    explicit ScheduledEvent(EventQueue& events) : events_(events) {}
    ScheduledEvent(const ScheduledEvent&) = delete;
    ScheduledEvent& operator=(const ScheduledEvent&) = delete;

    void schedule_at(uint64_t cycle, EventQueue::Callback callback) {
        cancel();
        id_ = events_.schedule_at(cycle, [this, callback = std::move(callback)] {
            id_ = 0;
            callback();
        });
    }
    void schedule_in(uint64_t cycles, EventQueue::Callback callback) {
        schedule_at(EventQueue::after(events_.now(), cycles), std::move(callback));
    }
    void cancel() {
        if (id_ != 0) events_.cancel(id_);
        id_ = 0;
    }
    bool pending() const { return id_ != 0; }

private:
    EventQueue& events_;
    EventQueue::Id id_ = 0;
};

}  // namespace sim
