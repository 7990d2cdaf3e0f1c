// The nRF52 event and interrupt pattern: event n sits at offset 0x100 + 4n,
// INTENSET/INTENCLR bit n enables it, and the peripheral's interrupt line is
// high while any enabled event is set (level-sensitive).
//
// A write that lowers the line (an event cleared, INTENCLR) goes through the
// core's write buffer and the peripheral bus, so the line falls some cycles
// after the store: a handler that clears its event and returns at once
// leaves with the line still high and is entered again (PLATFORM.md,
// peripheral events: the vendor's advice is a read-back). A read of the
// peripheral (the usual read-back of the event) or a DSB waits for the
// write, and the line has fallen when it completes. Raising is not delayed.
#pragma once

#include "bus/irq.h"
#include "time/scheduled_event.h"

#include <cstdint>
#include <functional>

namespace sim {

class EventLines {
public:
    static constexpr uint32_t kIntenSet = 0x304, kIntenClr = 0x308;

    // `implemented` has bit n set for every event the peripheral has.
    EventLines(EventQueue& events, IrqSink& irq, unsigned line, uint32_t implemented);

    // Cycles from the store to the line falling. No document in the tree
    // gives the chip's figure ("a few cycles"); this is the smallest delay with which a
    // handler's clearing store followed at once by its exception return
    // (STR; BX LR) still sees the line high, the behaviour the chip shows.
    static constexpr uint32_t kLowerLatency = 2;

    // True for an implemented event register or INTENSET/INTENCLR. Inline,
    // with read(): every register access of a peripheral asks first.
    bool decodes(uint32_t offset) const {
        unsigned event;
        if (event_offset(offset, event)) return (implemented_ >> event) & 1;
        return offset == kIntenSet || offset == kIntenClr;
    }
    uint32_t read(uint32_t offset) const {
        unsigned event;
        if (event_offset(offset, event)) return is_set(event);
        return inten_;  // INTENSET and INTENCLR both read the enable mask
    }
    // Events store bit 0 of the value (0 clears, 1 sets, as firmware may);
    // INTENSET and INTENCLR change only implemented bits.
    void write(uint32_t offset, uint32_t value);
    // A write still on its way lands now: a read of the peripheral or a
    // barrier waited for it.
    void complete_writes() {
        if (!lowering_.pending()) return;
        lowering_.cancel();
        update_line();
    }

    // Sets the event; on_raise, when set, then passes it on (the model's
    // shortcuts, the PPI).
    void raise(unsigned event);
    std::function<void(unsigned event)> on_raise;
    bool is_set(unsigned event) const { return (events_ >> event) & 1; }
    uint32_t events() const { return events_; }
    uint32_t enabled() const { return inten_; }
    // The level the NVIC sees (high until a lowering write has landed).
    bool line() const { return line_; }

    void reset();

private:
    static bool event_offset(uint32_t offset, unsigned& event) {
        if (offset < 0x100 || offset > 0x17C || offset % 4 != 0) return false;
        event = (offset - 0x100) / 4;
        return true;
    }
    // The one place the interrupt line is derived.
    void update_line();

    ScheduledEvent lowering_;
    IrqSink& irq_;
    unsigned irq_line_;
    uint32_t implemented_;
    uint32_t events_ = 0;
    uint32_t inten_ = 0;
    bool line_ = false;
};

}  // namespace sim
