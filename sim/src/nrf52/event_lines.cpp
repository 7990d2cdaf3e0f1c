// Events, interrupt enables and the interrupt line of one nRF52 peripheral.
#include "nrf52/event_lines.h"

namespace sim {

EventLines::EventLines(EventQueue& events, IrqSink& irq, unsigned line, uint32_t implemented)
    : lowering_(events), irq_(irq), irq_line_(line), implemented_(implemented) {}

// Only the enable path masks with implemented_; clearing needs no mask, since inten_ never holds
// other bits.
void EventLines::write(uint32_t offset, uint32_t value) {
    unsigned event;
    if (event_offset(offset, event)) {
        if (value & 1)
            events_ |= 1u << event;
        else
            events_ &= ~(1u << event);
    } else if (offset == kIntenSet) {
        inten_ |= value & implemented_;
    } else if (offset == kIntenClr) {
        inten_ &= ~value;
    }
    if (line_ && (events_ & inten_) == 0) {
        // A lowering already on its way keeps its time, so further clearing writes do not postpone
        // the fall.
        if (!lowering_.pending()) lowering_.schedule_in(kLowerLatency, [this] { update_line(); });
        return;
    }
    lowering_.cancel();  // raised again, or still high: nothing left to land
    update_line();
}

// A pending lowering may stay queued: it recomputes the level when it lands, so an enabled event
// raised meanwhile keeps the line high.
void EventLines::raise(unsigned event) {
    events_ |= 1u << event;
    update_line();
    if (on_raise) on_raise(event);
}

// The line falls at once here, without the write latency.
void EventLines::reset() {
    events_ = 0;
    inten_ = 0;
    lowering_.cancel();
    update_line();
}

void EventLines::update_line() {
    bool level = (events_ & inten_) != 0;
    // The sink hears only of changes of level.
    if (level == line_) return;
    line_ = level;
    irq_.set_irq_line(irq_line_, level);
}

}  // namespace sim
