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

#include "nrf52/event_lines.h"
#include "nrf52/peripheral.h"
#include "time/scheduled_event.h"

#include <array>
#include <cstdint>

namespace sim {

class Timer : public Peripheral {
public:
    static constexpr uint32_t kTasksStart = 0x000, kTasksStop = 0x004, kTasksCount = 0x008, kTasksClear = 0x00C,
                              kTasksShutdown = 0x010, kTasksCapture0 = 0x040, kEventsCompare0 = 0x140,
                              kShorts = 0x200, kMode = 0x504, kBitmode = 0x508, kPrescaler = 0x510, kCc0 = 0x540;
    enum Event : unsigned { kCompare0 = 16 };
    static constexpr unsigned kMaxCc = 6;
    static constexpr uint32_t kPrescalerReset = 4, kPrescalerMax = 9;

    // `cc_count` is 4 for TIMER0-2 and 6 for TIMER3-4.
    Timer(std::string name, EventQueue& events, IrqSink& irq, unsigned line, unsigned cc_count,
          const WarningSink& warn);

    // The count as CAPTURE would read it now.
    uint32_t count() const;
    bool running() const { return running_; }

    void reset() override;
    void dump(std::string& out) const override;

protected:
    uint32_t read_register(uint32_t offset) override;
    void write_register(uint32_t offset, uint32_t value) override;

private:
    bool timer_mode() const { return mode_ == 0; }
    uint32_t mask() const;
    uint64_t step_cycles() const { return uint64_t{4} << prescaler_; }
    // Steps taken since base_cycle_ (timer mode, running).
    uint64_t steps() const;
    // Folds the steps taken so far into base_count_, keeping the phase.
    void rebase();
    // The counter reached `value` by a step: events and shorts.
    void reached(uint32_t value);
    // The one place the next compare is found and queued.
    void schedule();
    void run_task(uint32_t offset);

    EventQueue& events_;
    unsigned cc_count_;
    EventLines lines_;

    bool running_ = false;
    uint32_t base_count_ = 0;
    uint64_t base_cycle_ = 0;
    uint32_t mode_ = 0, bitmode_ = 0, prescaler_ = kPrescalerReset, shorts_ = 0;
    std::array<uint32_t, kMaxCc> cc_{};
    ScheduledEvent next_;
};

}  // namespace sim
