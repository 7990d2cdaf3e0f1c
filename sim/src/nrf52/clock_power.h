// CLOCK and POWER, which share the slot at 0x40000000: the crystal
// oscillators with their start-up times, LFRC calibration and its timer,
// RESETREAS, the retained registers, System OFF, and the undocumented
// register at 0x5A0 that a first-revision workaround writes (recorded).
#pragma once

#include "nrf52/core_clock.h"
#include "nrf52/model.h"
#include "time/scheduled_event.h"

#include <functional>
#include <vector>

namespace sim {

extern const Model kClockPowerModel;

class ClockPower : public Peripheral {
public:
    // Register offsets within the slot.
    static constexpr uint32_t kTasksHfclkStart = 0x000, kTasksHfclkStop = 0x004, kTasksLfclkStart = 0x008,
                              kTasksLfclkStop = 0x00C, kTasksCal = 0x010, kTasksCtStart = 0x014, kTasksCtStop = 0x018,
                              kTasksConstLat = 0x078, kTasksLowPwr = 0x07C, kEventsHfclkStarted = 0x100,
                              kEventsLfclkStarted = 0x104, kEventsDone = 0x10C, kEventsCtto = 0x110, kResetReas = 0x400,
                              kHfclkRun = 0x408, kHfclkStat = 0x40C, kLfclkRun = 0x414, kLfclkStat = 0x418,
                              kLfclkSrcCopy = 0x41C, kSystemOff = 0x500, kPofCon = 0x510, kLfclkSrc = 0x518,
                              kGpRegRet = 0x51C, kGpRegRet2 = 0x520, kCtiv = 0x538, kTraceConfig = 0x55C,
                              kDcdcEn = 0x578, kUndocumented = 0x5A0;
    // Event numbers (INTEN bits).
    enum Event : unsigned {
        kHfclkStarted = 0,
        kLfclkStarted = 1,
        kPofWarn = 2,
        kDone = 3,
        kCtto = 4,
        kSleepEnter = 5,
        kSleepExit = 6
    };

    // Start-up times. The crystal's 360 us is the typical figure of the
    // 32 MHz crystal (its range reaches about 1.5 ms); the LF figures are the
    // typical ones of each source; calibration time is this model's choice.
    static constexpr uint64_t kHfxoStartupCycles = kCoreClock.cycles_from_us(360);
    static constexpr uint64_t kLfrcStartupCycles = kCoreClock.cycles_from_us(600);
    static constexpr uint64_t kLfxoStartupCycles = kCoreClock.cycles_from_us(250'000);
    static constexpr uint64_t kLfsynthStartupCycles = kCoreClock.cycles_from_us(100);
    static constexpr uint64_t kCalibrationCycles = kCoreClock.cycles_from_us(1000);
    static constexpr uint64_t kCtivUnitCycles = kCoreClock.cycles_from_us(250'000);  // CTIV counts 0.25 s

    // A write to 0x5A0: kept for the state dump.
    struct Write {
        uint64_t cycle;
        uint32_t value;
    };
    static constexpr std::size_t kRecordedWrites = 16;

    explicit ClockPower(const ModelContext& context);

    // POWER.SYSTEMOFF was written with 1: the chip goes dark.
    std::function<void()> on_system_off;
    // LFCLK began running (its first edge at `origin`, a core cycle) or stopped.
    std::function<void(bool running, uint64_t origin)> on_lfclk;

    // A reset is coming for these reasons: RESETREAS gains them. RESETREAS
    // keeps its bits through resets until firmware clears them.
    static constexpr uint32_t kResetReasSreq = 1u << 2;  // RESETREAS.SREQ: a system reset request
    void add_reset_reasons(uint32_t resetreas) { retained_resetreas_ |= resetreas; }

    bool hfxo_running() const { return hfxo_running_; }
    bool system_off() const { return system_off_; }
    // The first kRecordedWrites writes to 0x5A0, and how many there were.
    const std::vector<Write>& undocumented_writes() const { return undocumented_writes_; }
    uint64_t undocumented_write_count() const { return undocumented_write_count_; }
    // A clock start, a calibration or the calibration timer is outstanding.
    bool busy() const override;

private:
    void on_task(uint32_t offset) override;
    void on_write(uint32_t offset, uint32_t value) override;
    uint32_t computed(uint32_t offset) const override;
    void reset_state() override;
    void dump_state(std::string& out) const override;

    void set_lfclk_running(bool running);

    EventQueue& events_;

    ScheduledEvent hfxo_start_, lfclk_start_, calibration_, ct_timer_;
    bool hfxo_running_ = false;
    bool hfclk_run_ = false, lfclk_run_ = false;
    bool lfclk_running_ = false;
    uint32_t lfclksrc_copy_ = 0;
    bool system_off_ = false;
    std::vector<Write> undocumented_writes_;
    uint64_t undocumented_write_count_ = 0;
    uint32_t retained_resetreas_ = 0;  // RESETREAS, kept apart from the registers a reset restores
};

}  // namespace sim
