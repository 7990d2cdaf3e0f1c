// CLOCK/POWER: tasks schedule their completion on the event queue; the
// completion sets the status registers and raises the event.
#include "nrf52/clock_power.h"

#include <fmt/core.h>

namespace sim {

namespace {
// Turns register writes into clock and power state, with delays where hardware would take time. A
// task write goes through run_task, which schedules one of four events; when it fires, its
// callback updates the running flags and raises an event in lines_, which drives the interrupt.
// Reads and writes both offer the offset to lines_ first, then to their own switch, and the rest
// goes to the unmodelled handlers.
constexpr uint32_t kLfclkSrcMask = 0x30003;  // SRC, BYPASS, EXTERNAL
constexpr uint32_t kStatRunning = 1u << 16;
// Bits 0 to 6, one for each Event value from kHfclkStarted to kSleepExit.
constexpr uint32_t kImplementedEvents = 0x7F;
constexpr const char* kLfSources[] = {"RC", "Xtal", "Synth", "reserved"};
}  // namespace

ClockPower::ClockPower(EventQueue& events, IrqSink& irq, unsigned line, const WarningSink& warn)
    : Peripheral("CLOCK/POWER", 0x1000, warn),
      events_(events),
      lines_(irq, line, kImplementedEvents),
      hfxo_start_(events),
      lfclk_start_(events),
      calibration_(events),
      ct_timer_(events) {}

bool ClockPower::busy() const {
    return hfxo_start_.pending() || lfclk_start_.pending() || calibration_.pending() || ct_timer_.pending();
}

void ClockPower::reset() {
    // Cancelled before the flags are cleared, or a start begun before the reset could complete
    // after it and turn a clock on.
    for (ScheduledEvent* event : {&hfxo_start_, &lfclk_start_, &calibration_, &ct_timer_}) event->cancel();
    lines_.reset();
    hfxo_running_ = hfclk_run_ = lfclk_run_ = lfclk_running_ = false;
    lfclksrc_ = lfclksrc_copy_ = 0;
    resetreas_ = pofcon_ = gpregret_ = gpregret2_ = ctiv_ = traceconfig_ = dcdcen_ = undocumented_ = 0;
    system_off_ = false;
    undocumented_writes_.clear();
    undocumented_write_count_ = 0;
}

void ClockPower::set_lfclk_running(bool running) {
    // Listeners hear changes only, so stopping a stopped clock is silent.
    if (running == lfclk_running_) return;
    lfclk_running_ = running;
    if (on_lfclk) on_lfclk(running, events_.now());
}

void ClockPower::run_task(uint32_t offset) {
    switch (offset) {
    case kTasksHfclkStart:
        hfclk_run_ = true;
        // A start while the crystal runs reports it again at once.
        if (hfxo_running_)
            lines_.raise(kHfclkStarted);
        else if (!hfxo_start_.pending())
            hfxo_start_.schedule_in(kHfxoStartupCycles, [this] {
                hfxo_running_ = true;
                lines_.raise(kHfclkStarted);
            });
        break;
    case kTasksHfclkStop:
        // Stopping during start-up drops the completion, so HFCLKSTARTED is not raised.
        hfxo_start_.cancel();
        hfxo_running_ = hfclk_run_ = false;
        break;
    case kTasksLfclkStart: {
        lfclk_run_ = true;
        // The source is latched here: a later LFCLKSRC write shows in neither LFCLKSTAT nor the
        // copy until the next start.
        lfclksrc_copy_ = lfclksrc_;
        // A restart stops a running clock first. Otherwise set_lfclk_running(true) would see no
        // change and listeners would keep the old origin.
        set_lfclk_running(false);
        // Indexed by the low two bits of the source; the reserved value 3 takes the RC time.
        // Source 1 waits 250 ms, which is 16,000,000 cycles at 64 MHz.
        static constexpr uint64_t kStartup[] = {kLfrcStartupCycles, kLfxoStartupCycles, kLfsynthStartupCycles,
                                                kLfrcStartupCycles};
        lfclk_start_.schedule_in(kStartup[lfclksrc_copy_ & 3], [this] {
            // The flag is set before the event, so anything reacting to the interrupt already
            // reads the clock as running.
            set_lfclk_running(true);
            lines_.raise(kLfclkStarted);
        });
        break;
    }
    case kTasksLfclkStop:
        lfclk_start_.cancel();
        lfclk_run_ = false;
        set_lfclk_running(false);
        break;
    case kTasksCal:
        calibration_.schedule_in(kCalibrationCycles, [this] { lines_.raise(kDone); });
        break;
    case kTasksCtStart:
        // CTIV is read once, at the start, so a later write leaves the pending timeout alone. CTIV
        // = 4 gives 4 × 0.25 s, or 64,000,000 cycles.
        ct_timer_.schedule_in(uint64_t{ctiv_} * kCtivUnitCycles, [this] { lines_.raise(kCtto); });
        break;
    case kTasksCtStop:
        ct_timer_.cancel();
        break;
    case kTasksConstLat:
    case kTasksLowPwr:
        break;  // sub-power modes change no modelled behaviour
    }
}

uint32_t ClockPower::read_register(uint32_t offset) {
    if (lines_.decodes(offset)) return lines_.read(offset);
    switch (offset) {
    case kTasksHfclkStart: case kTasksHfclkStop: case kTasksLfclkStart: case kTasksLfclkStop:
    case kTasksCal: case kTasksCtStart: case kTasksCtStop: case kTasksConstLat: case kTasksLowPwr:
    case kSystemOff:
        return 0;
    case kResetReas: return resetreas_;
    case kHfclkRun: return hfclk_run_;
    case kHfclkStat: return hfxo_running_ ? (kStatRunning | 1) : 0;
    case kLfclkRun: return lfclk_run_;
    // The running bit plus the latched source: a running crystal (source 1) reads 0x10001, a
    // stopped clock 0.
    case kLfclkStat: return lfclk_running_ ? (kStatRunning | (lfclksrc_copy_ & 3)) : 0;
    case kLfclkSrcCopy: return lfclksrc_copy_;
    case kPofCon: return pofcon_;
    case kLfclkSrc: return lfclksrc_;
    case kGpRegRet: return gpregret_;
    case kGpRegRet2: return gpregret2_;
    case kCtiv: return ctiv_;
    case kTraceConfig: return traceconfig_;
    case kDcdcEn: return dcdcen_;
    case kUndocumented: return undocumented_;
    default: return unmodelled_read(offset);
    }
}

void ClockPower::write_register(uint32_t offset, uint32_t value) {
    if (lines_.decodes(offset)) return lines_.write(offset, value);
    switch (offset) {
    case kTasksHfclkStart: case kTasksHfclkStop: case kTasksLfclkStart: case kTasksLfclkStop:
    case kTasksCal: case kTasksCtStart: case kTasksCtStop: case kTasksConstLat: case kTasksLowPwr:
        // Only bit 0 triggers a task; a value such as 2 does nothing.
        if (value & 1) run_task(offset);
        return;
    case kSystemOff:
        if (value & 1) {
            // Set before the callback, so system_off() is already true inside it.
            system_off_ = true;
            if (on_system_off) on_system_off();
        }
        return;
    case kResetReas: resetreas_ &= ~value; return;  // write 1 to clear
    case kPofCon: pofcon_ = value & 0x1F; return;
    case kLfclkSrc: lfclksrc_ = value & kLfclkSrcMask; return;
    case kGpRegRet: gpregret_ = value & 0xFF; return;
    case kGpRegRet2: gpregret2_ = value & 0xFF; return;
    case kCtiv: ctiv_ = value & 0x7F; return;
    case kTraceConfig: traceconfig_ = value & 0x30003; return;
    case kDcdcEn: dcdcen_ = value & 1; return;
    case kUndocumented:
        undocumented_ = value;
        // Storage stops at kRecordedWrites entries, while the counter and the register value go on
        // following every write.
        if (undocumented_writes_.size() < kRecordedWrites) undocumented_writes_.push_back({events_.now(), value});
        ++undocumented_write_count_;
        return;
    case kHfclkRun: case kHfclkStat: case kLfclkRun: case kLfclkStat: case kLfclkSrcCopy:
        return;  // read-only status
    default: unmodelled_write(offset, value);
    }
}

void ClockPower::dump(std::string& out) const {
    const char* hf = hfxo_running_ ? "crystal running" : hfxo_start_.pending() ? "crystal starting" : "RC";
    const char* lf = lfclk_running_ ? kLfSources[lfclksrc_copy_ & 3] : lfclk_start_.pending() ? "starting" : "off";
    out += fmt::format("CLOCK: HFCLK {}  LFCLK {}  LFCLKSRC={:#x}  events={:#04x} INTEN={:#04x} line={}\n", hf, lf,
                       lfclksrc_, lines_.events(), lines_.enabled(), int(lines_.line()));
    out += fmt::format("POWER: RESETREAS={:#x} DCDCEN={} GPREGRET={:#x} GPREGRET2={:#x} SYSTEMOFF={}\n", resetreas_,
                       dcdcen_, gpregret_, gpregret2_, system_off_ ? "entered" : "no");
    out += fmt::format("0x400005A0: {} write(s)", undocumented_write_count_);
    for (const Write& w : undocumented_writes_) out += fmt::format(" {:#x} (cycle {})", w.value, w.cycle);
    // The count exceeds the stored entries only once the list is full: after 20 writes, 16 are
    // printed and then the dots.
    if (undocumented_write_count_ > undocumented_writes_.size()) out += " ...";
    out += '\n';
}

}  // namespace sim
