/*
 * Keeps callbacks in a heap with the next one due at the front, and run_due() runs those whose
 * cycle now_ has reached.
 */
#include "time/event_queue.h"

#include <algorithm>

namespace sim {

EventQueue::Id EventQueue::schedule_at(uint64_t cycle, Callback callback) {
    Id id = next_id_++;
    // A cycle already past becomes now_, so the entry runs at the next run_due().
    heap_.push_back({std::max(cycle, now_), id, std::move(callback)});
    std::push_heap(heap_.begin(), heap_.end(), later);
    return id;
}

void EventQueue::cancel(Id id) {
    auto it = std::find_if(heap_.begin(), heap_.end(), [id](const Entry& e) { return e.id == id; });
    // An id that has already run or been cancelled is ignored.
    if (it == heap_.end()) return;
    heap_.erase(it);
    std::make_heap(heap_.begin(), heap_.end(), later);
}

bool EventQueue::pending(Id id) const {
    return std::any_of(heap_.begin(), heap_.end(), [id](const Entry& e) { return e.id == id; });
}

void EventQueue::run_due() {
    while (!heap_.empty() && heap_.front().cycle <= now_) {
        std::pop_heap(heap_.begin(), heap_.end(), later);
        Entry entry = std::move(heap_.back());
        // Removed before the call, so the callback may schedule or cancel entries itself; one it
        // adds for now_ runs in this same loop.
        heap_.pop_back();
        entry.callback();
    }
}

}  // namespace sim
