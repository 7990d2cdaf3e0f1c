// CLOCK/POWER: tasks schedule their completion on the event queue; the
// completion sets the status registers and raises the event.
#include "nrf52/clock_power.h"

#include <fmt/core.h>

namespace sim {

namespace {

constexpr uint32_t kLfclkSrcMask = 0x30003;  // SRC, BYPASS, EXTERNAL
constexpr uint32_t kStatRunning = 1u << 16;
// Indexed by the low two bits of the latched source, so it needs an entry for all four values.
constexpr const char* kLfSources[] = {"RC", "Xtal", "Synth", "reserved"};

// Shared by HFCLKSTAT and LFCLKSTAT; STATE must stay at the bit that kStatRunning sets.
constexpr Field kStatFields[] = {
    {"SRC", 0, 2, "The clock's source"},
    {"STATE", 16, 1, "1: running"},
};
// Describes both LFCLKSRC and its latched copy; the three fields together cover exactly the bits
// of kLfclkSrcMask.
constexpr Field kLfclkSrcFields[] = {
    {"SRC", 0, 2, "0 RC, 1 crystal, 2 synthesised from HFCLK"},
    {"BYPASS", 16, 1, "Crystal oscillator bypassed"},
    {"EXTERNAL", 17, 1, "External source"},
};

using enum Access;
using C = ClockPower;
// clang-format off
constexpr Register kRegisters[] = {
    {.offset = C::kTasksHfclkStart, .name = "TASKS_HFCLKSTART", .access = Task, .description = "Start the crystal"},
    {.offset = C::kTasksHfclkStop, .name = "TASKS_HFCLKSTOP", .access = Task, .description = "Stop the crystal"},
    {.offset = C::kTasksLfclkStart, .name = "TASKS_LFCLKSTART", .access = Task, .description = "Start LFCLK"},
    {.offset = C::kTasksLfclkStop, .name = "TASKS_LFCLKSTOP", .access = Task, .description = "Stop LFCLK"},
    {.offset = C::kTasksCal, .name = "TASKS_CAL", .access = Task, .description = "Calibrate the LF RC oscillator"},
    {.offset = C::kTasksCtStart, .name = "TASKS_CTSTART", .access = Task, .description = "Start the calibration timer"},
    {.offset = C::kTasksCtStop, .name = "TASKS_CTSTOP", .access = Task, .description = "Stop the calibration timer"},
    {.offset = C::kTasksConstLat, .name = "TASKS_CONSTLAT", .access = Task, .description = "Constant latency mode"},
    {.offset = C::kTasksLowPwr, .name = "TASKS_LOWPWR", .access = Task, .description = "Low power mode"},
    {.offset = C::kEventsHfclkStarted, .name = "EVENTS_HFCLKSTARTED", .access = Event,
     .description = "The crystal runs"},
    {.offset = C::kEventsLfclkStarted, .name = "EVENTS_LFCLKSTARTED", .access = Event, .description = "LFCLK runs"},
    {.offset = 0x108, .name = "EVENTS_POFWARN", .access = Event, .description = "Power failure warning"},
    {.offset = C::kEventsDone, .name = "EVENTS_DONE", .access = Event, .description = "Calibration done"},
    {.offset = C::kEventsCtto, .name = "EVENTS_CTTO", .access = Event, .description = "Calibration timer timeout"},
    {.offset = 0x114, .name = "EVENTS_SLEEPENTER", .access = Event, .description = "The CPU entered sleep"},
    {.offset = 0x118, .name = "EVENTS_SLEEPEXIT", .access = Event, .description = "The CPU left sleep"},
    intenset(),
    intenclr(),
    {.offset = C::kResetReas, .name = "RESETREAS", .access = WriteOneToClear,
     .hooks = hook::kComputed | hook::kOnWrite, .description = "Reset reason: kept through resets"},
    {.offset = C::kHfclkRun, .name = "HFCLKRUN", .access = ReadOnly, .hooks = hook::kComputed,
     .description = "HFCLKSTART was triggered"},
    {.offset = C::kHfclkStat, .name = "HFCLKSTAT", .access = ReadOnly, .hooks = hook::kComputed,
     .description = "HFCLK status", .fields = kStatFields},
    {.offset = C::kLfclkRun, .name = "LFCLKRUN", .access = ReadOnly, .hooks = hook::kComputed,
     .description = "LFCLKSTART was triggered"},
    {.offset = C::kLfclkStat, .name = "LFCLKSTAT", .access = ReadOnly, .hooks = hook::kComputed,
     .description = "LFCLK status", .fields = kStatFields},
    {.offset = C::kLfclkSrcCopy, .name = "LFCLKSRCCOPY", .access = ReadOnly, .hooks = hook::kComputed,
     .description = "LFCLKSRC when LFCLKSTART was triggered", .fields = kLfclkSrcFields},
    {.offset = C::kSystemOff, .name = "SYSTEMOFF", .access = ReadWrite, .hooks = hook::kOnWrite,
     .description = "Writing 1 enters System OFF (reads 0)"},
    {.offset = C::kPofCon, .name = "POFCON", .access = ReadWrite, .write_mask = 0x1F,
     .description = "Power failure comparator"},
    {.offset = C::kLfclkSrc, .name = "LFCLKSRC", .access = ReadWrite, .write_mask = kLfclkSrcMask,
     .description = "LFCLK source", .fields = kLfclkSrcFields},
    {.offset = C::kGpRegRet, .name = "GPREGRET", .access = ReadWrite, .write_mask = 0xFF,
     .description = "General purpose retention register"},
    {.offset = C::kGpRegRet2, .name = "GPREGRET2", .access = ReadWrite, .write_mask = 0xFF,
     .description = "General purpose retention register"},
    {.offset = C::kCtiv, .name = "CTIV", .access = ReadWrite, .write_mask = 0x7F,
     .description = "Calibration timer interval, in 0.25 s"},
    {.offset = C::kTraceConfig, .name = "TRACECONFIG", .access = ReadWrite, .write_mask = 0x30003,
     .description = "Trace port clock and multiplexing"},
    {.offset = C::kDcdcEn, .name = "DCDCEN", .access = ReadWrite, .write_mask = 1,
     .description = "DC/DC converter enable"},
    {.offset = C::kUndocumented, .name = "UNDOCUMENTED_5A0", .access = ReadWrite, .hooks = hook::kOnWrite,
     .description = "Not in the datasheet; a first-revision workaround writes it (writes recorded)"},
};
// clang-format on

}  // namespace

// The extern declaration in the header gives this const external linkage, so other source files
// can name it in their tables.
const Model kClockPowerModel{"CLOCK", "Clock control and power control", kRegisters, make_model<ClockPower>};

// Each delayed task has a ScheduledEvent of its own, so stopping one clock or timer leaves the
// others on their way. The queue is also kept directly, for the time stamps of LFCLK changes and
// recorded writes.
ClockPower::ClockPower(const ModelContext& context)
    : Peripheral(context, kRegisters),
      events_(context.events),
      hfxo_start_(context.events),
      lfclk_start_(context.events),
      calibration_(context.events),
      ct_timer_(context.events) {}

// HFCLK and LFCLK that already run do not count: only a completion still waiting on the queue
// does.
bool ClockPower::busy() const {
    return hfxo_start_.pending() || lfclk_start_.pending() || calibration_.pending() || ct_timer_.pending();
}

// retained_resetreas_ is left out on purpose: RESETREAS must outlive the reset it explains. The
// pending completions are cancelled because one left on the queue would mark a clock as running,
// or raise its event, after the reset.
void ClockPower::reset_state() {
    for (ScheduledEvent* event : {&hfxo_start_, &lfclk_start_, &calibration_, &ct_timer_}) event->cancel();
    hfxo_running_ = hfclk_run_ = lfclk_run_ = lfclk_running_ = false;
    lfclksrc_copy_ = 0;
    system_off_ = false;
    undocumented_writes_.clear();
    undocumented_write_count_ = 0;
}

// Repeated calls with the same state are dropped, so on_lfclk hears only of changes. The current
// cycle goes with it and becomes the origin from which a listener can count LFCLK edges.
void ClockPower::set_lfclk_running(bool running) {
    if (running == lfclk_running_) return;
    lfclk_running_ = running;
    if (on_lfclk) on_lfclk(running, events_.now());
}

// The run flags follow the start and stop tasks at once, but the running flags are set only by the
// scheduled completion. Between the two, HFCLKRUN reads 1 while HFCLKSTAT still reads 0, which is
// the state firmware sees while it polls for the crystal.
void ClockPower::on_task(uint32_t offset) {
    switch (offset) {
    case kTasksHfclkStart:
        hfclk_run_ = true;
        // A start while the crystal runs reports it again at once.
        if (hfxo_running_)
            lines().raise(kHfclkStarted);
        else if (!hfxo_start_.pending())
            hfxo_start_.schedule_in(kHfxoStartupCycles, [this] {
                // Set before the event is raised, so whatever reacts to the event already finds
                // the crystal running.
                hfxo_running_ = true;
                lines().raise(kHfclkStarted);
            });
        break;
    case kTasksHfclkStop:
        // Without the cancel, a start still under way would complete later and turn the crystal on
        // after the stop.
        hfxo_start_.cancel();
        hfxo_running_ = hfclk_run_ = false;
        break;
    case kTasksLfclkStart: {
        lfclk_run_ = true;
        // The source is latched here. Later writes to LFCLKSRC change neither the copy nor
        // LFCLKSTAT until the next start.
        lfclksrc_copy_ = reg(kLfclkSrc);
        // A start while LFCLK runs takes it down first: on_lfclk reports the stop now and a new
        // origin once the start-up time has passed.
        set_lfclk_running(false);
        static constexpr uint64_t kStartup[] = {kLfrcStartupCycles, kLfxoStartupCycles, kLfsynthStartupCycles,
                                                kLfrcStartupCycles};
        // The low two bits choose the delay: 1, the crystal, waits 250 ms or 16,000,000 cycles,
        // while 0 waits 600 us or 38,400. The reserved value 3 takes the RC time, which keeps the
        // index inside the table.
        lfclk_start_.schedule_in(kStartup[lfclksrc_copy_ & 3], [this] {
            set_lfclk_running(true);
            lines().raise(kLfclkStarted);
        });
        break;
    }
    case kTasksLfclkStop:
        lfclk_start_.cancel();
        lfclk_run_ = false;
        set_lfclk_running(false);
        break;
    // Only the delay and the event are modelled: EVENTS_DONE comes 64,000 cycles later, whatever
    // state the clocks are in.
    case kTasksCal: calibration_.schedule_in(kCalibrationCycles, [this] { lines().raise(kDone); }); break;
    case kTasksCtStart:
        // CTIV is read once, at the start, so a later write does not move a timeout already
        // scheduled. With CTIV = 16 the delay is 16 * 16,000,000 = 256,000,000 cycles, or 4 s.
        ct_timer_.schedule_in(uint64_t{reg(kCtiv)} * kCtivUnitCycles, [this] { lines().raise(kCtto); });
        break;
    case kTasksCtStop: ct_timer_.cancel(); break;
    case kTasksConstLat:
    case kTasksLowPwr: break;  // sub-power modes change no modelled behaviour
    }
}

// Serves the registers marked kComputed, whose values come from the live state and not from stored
// words. A new kComputed register needs a case of its own, or it reads as LFCLKSRCCOPY.
uint32_t ClockPower::computed(uint32_t offset) const {
    switch (offset) {
    case kResetReas: return retained_resetreas_;
    case kHfclkRun: return hfclk_run_;
    // 0x10001 when the crystal runs: STATE in bit 16 and SRC = 1. Otherwise it reads 0, even
    // during the start-up.
    case kHfclkStat: return hfxo_running_ ? (kStatRunning | 1) : 0;
    case kLfclkRun: return lfclk_run_;
    // The source comes from the latched copy, not from LFCLKSRC: a running synthesised clock reads
    // 0x10002.
    case kLfclkStat: return lfclk_running_ ? (kStatRunning | (lfclksrc_copy_ & 3)) : 0;
    default: return lfclksrc_copy_;  // LFCLKSRCCOPY
    }
}

// Reached for the registers with the kOnWrite hook: RESETREAS, SYSTEMOFF and 0x5A0. The last is
// the fall-through, so another hooked register must be handled above it.
void ClockPower::on_write(uint32_t offset, uint32_t value) {
    if (offset == kResetReas) {
        // With 0x5 retained, writing 0x4 leaves 0x1.
        retained_resetreas_ &= ~value;  // write 1 to clear
        return;
    }
    if (offset == kSystemOff) {
        if (value & 1) {
            // Set before the callback, so a listener that asks system_off() gets true. Nothing is
            // stored on this path.
            system_off_ = true;
            if (on_system_off) on_system_off();
        }
        return;
    }
    store(offset, value);  // 0x5A0
    // The list stops growing at kRecordedWrites, so firmware writing in a loop cannot fill memory,
    // while the count goes on.
    if (undocumented_writes_.size() < kRecordedWrites) undocumented_writes_.push_back({events_.now(), value});
    ++undocumented_write_count_;
}

void ClockPower::dump_state(std::string& out) const {
    // Running is tested before pending, and RC is what remains when the crystal is neither on nor
    // starting.
    const char* hf = hfxo_running_ ? "crystal running" : hfxo_start_.pending() ? "crystal starting" : "RC";
    const char* lf = lfclk_running_ ? kLfSources[lfclksrc_copy_ & 3] : lfclk_start_.pending() ? "starting" : "off";
    out += fmt::format("  HFCLK {}  LFCLK {}  System OFF {}\n", hf, lf, system_off_ ? "entered" : "no");
    out += fmt::format("0x400005A0: {} write(s)", undocumented_write_count_);
    for (const Write& w : undocumented_writes_) out += fmt::format(" {:#x} (cycle {})", w.value, w.cycle);
    // The dots mark writes that were counted but not kept: 20 writes list the first 16.
    if (undocumented_write_count_ > undocumented_writes_.size()) out += " ...";
    out += '\n';
}

}  // namespace sim
