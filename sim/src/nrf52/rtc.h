// RTC0-RTC2, the real-time counters on the 32.768 kHz LFCLK, as the nRF52832
// datasheet's RTC chapter describes them: clock source (the
// counter runs only while LFCLK runs), resolution and PRESCALER (writable
// only while stopped), the 24-bit COUNTER, overflow (with TRIGOVRFLW), the
// TICK event, event control (EVTEN: an event is generated only while it is
// enabled in EVTEN or INTEN), and compare, with its note on a CC written at
// or just ahead of the counter: with COUNTER at N, CC = N gives no event
// until the counter comes round again, N + 1 may give none (this model gives
// none, the case firmware must survive) and N + 2 always gives one.
//
// Time: LFCLK edge n comes at core cycle origin + ceil(n * 15625 / 8), 64 MHz
// over 32768 Hz, so no rounding drifts. START counts from the next LFCLK
// edge. STOP, CLEAR and TRIGOVRFLW act 15.26-45.78 us after the write (the
// nRF52832 datasheet's RTC task delay, as a review against it reported):
// half an LFCLK period to one and a half, which is what acting half a period
// after the next LFCLK edge gives, so COUNTER read right after CLEAR still
// shows the old count and STOP lets it run on until then. A task written
// while others wait acts after them, START too, so their order holds.
// Without LFCLK they act at once (no document here says what the chip does
// then). CLEAR restarts the prescaler. Only events someone enables are
// scheduled, so an idle RTC puts nothing on the event queue.
#pragma once

#include "nrf52/model.h"
#include "time/scheduled_event.h"

#include <array>
#include <cstdint>
#include <deque>

namespace sim {

extern const Model kRtcModel;

class Rtc : public Peripheral {
public:
    static constexpr uint32_t kTasksStart = 0x000, kTasksStop = 0x004, kTasksClear = 0x008, kTasksTrigOvrflw = 0x00C,
                              kEventsTick = 0x100, kEventsOvrflw = 0x104, kEventsCompare0 = 0x140, kEvten = 0x340,
                              kEvtenSet = 0x344, kEvtenClr = 0x348, kCounter = 0x504, kPrescaler = 0x508, kCc0 = 0x540;
    enum Event : unsigned { kTick = 0, kOvrflw = 1, kCompare0 = 16 };
    static constexpr uint32_t kCounterMask = 0xFFFFFF, kPrescalerMask = 0xFFF;
    static constexpr uint32_t kTrigOvrflwValue = 0xFFFFF0;
    static constexpr unsigned kMaxCc = 4;

    // The row's channels are the CC registers: 3 for RTC0, 4 for RTC1 and RTC2.
    explicit Rtc(const ModelContext& context);

    // The LF clock started (running, with its first edge at `origin`) or stopped.
    void set_lfclk(bool running, uint64_t origin);

    uint32_t counter() const;
    bool counting() const { return started_ && lf_running_; }

    // Raises COMPARE[n] now, as if CC[n] had matched (if the event is
    // generated at all): an alarm firmware must take at any moment, for the
    // interleaving sweep.
    void raise_compare(unsigned n);

private:
    void on_task(uint32_t offset) override;
    void on_write(uint32_t offset, uint32_t value) override;
    uint32_t computed(uint32_t offset) const override { return offset == kCounter ? counter() : 0; }
    bool routes_event(unsigned event) const override { return (reg(kEvten) >> event) & 1; }
    void reset_state() override;
    void dump_state(std::string& out) const override;

    // The counter as an unwrapped count of increments since reset; COUNTER
    // is (increments + offset_) modulo 2^24.
    uint64_t increments() const;
    uint32_t counter_at(uint64_t increments) const { return uint32_t(increments + offset_) & kCounterMask; }
    uint64_t edge_at(uint64_t cycle) const;
    uint64_t edge_cycle(uint64_t edge) const;
    uint64_t increment_cycle(uint64_t increments) const;

    // The core cycle a delayed task written now acts at.
    uint64_t task_cycle() const;
    void run_delayed_tasks();
    void act(uint32_t task);

    void start_counting();
    void stop_counting();
    void rebase(uint32_t new_counter);
    bool generated(unsigned event) const;
    // The one place the next increment worth an event is found and queued.
    void schedule();
    void on_increment(uint64_t increments);

    EventQueue& events_;
    uint32_t implemented_;  // event and enable bits
    unsigned cc_count_;

    bool started_ = false, lf_running_ = false;
    uint64_t lf_origin_ = 0;
    // While counting: increments at edges run_edge_ + k * (PRESCALER + 1), k >= 1.
    uint64_t run_edge_ = 0, run_increments_ = 0;
    uint64_t frozen_increments_ = 0;  // while not counting
    uint32_t offset_ = 0;
    // A CC matches only from this many increments on (the COUNTER + 2 rule).
    std::array<uint64_t, kMaxCc> armed_from_{};
    ScheduledEvent next_;
    struct DelayedTask {
        uint64_t cycle;
        uint32_t task;
    };
    std::deque<DelayedTask> delayed_;  // in the order written, so by cycle
    ScheduledEvent delayed_event_;
};

}  // namespace sim
