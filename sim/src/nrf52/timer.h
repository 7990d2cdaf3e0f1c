// TIMER0-TIMER4, as the nRF52832 datasheet's TIMER chapter
// describes them: timer mode (the counter steps at 16 MHz / 2^PRESCALER,
// PRESCALER 0-9), counter mode and low-power counter mode (the COUNT task
// steps it), BITMODE (16, 8, 24 or 32 bits), CAPTURE[n] into CC[n],
// COMPARE[n] events when the counter becomes equal to CC[n], the
// COMPAREn_CLEAR and COMPAREn_STOP shorts, and the interrupt line. TIMER0-2
// have 4 CC registers, TIMER3 and TIMER4 have 6. There is no COUNTER
// register: firmware reads the count through CAPTURE.
//
// Time: at PRESCALER p the counter steps every 4 << p core cycles (64 MHz),
// from the START task on; the event queue holds the next compare only while
// the timer runs in timer mode.
#pragma once

#include "nrf52/model.h"
#include "time/scheduled_event.h"

#include <cstdint>

namespace sim {

extern const Model kTimerModel;

class Timer : public Peripheral {
public:
    static constexpr uint32_t kTasksStart = 0x000, kTasksStop = 0x004, kTasksCount = 0x008, kTasksClear = 0x00C,
                              kTasksShutdown = 0x010, kTasksCapture0 = 0x040, kEventsCompare0 = 0x140, kShorts = 0x200,
                              kMode = 0x504, kBitmode = 0x508, kPrescaler = 0x510, kCc0 = 0x540;
    enum Event : unsigned { kCompare0 = 16 };
    static constexpr unsigned kMaxCc = 6;
    static constexpr uint32_t kPrescalerReset = 4, kPrescalerMax = 9;

    // The row's channels are the CC registers: 4 for TIMER0-2, 6 for TIMER3-4.
    explicit Timer(const ModelContext& context);

    // The count as CAPTURE would read it now.
    uint32_t count() const;
    bool running() const { return running_; }

private:
    void on_task(uint32_t offset) override;
    void on_write(uint32_t offset, uint32_t value) override;
    void reset_state() override;
    void dump_state(std::string& out) const override;

    bool timer_mode() const { return reg(kMode) == 0; }
    uint32_t mask() const;
    uint64_t step_cycles() const { return uint64_t{4} << reg(kPrescaler); }
    // Steps taken since base_cycle_ (timer mode, running).
    uint64_t steps() const;
    // Folds the steps taken so far into base_count_, keeping the phase.
    void rebase();
    // The counter reached `value` by a step: events and shorts.
    void reached(uint32_t value);
    // The one place the next compare is found and queued.
    void schedule();
    uint32_t cc(unsigned n) const { return reg(kCc0 + 4 * n); }

    EventQueue& events_;
    unsigned cc_count_;

    bool running_ = false;
    uint32_t base_count_ = 0;
    uint64_t base_cycle_ = 0;
    ScheduledEvent next_;
};

}  // namespace sim
