// WDT: once started it counts CRV + 1 cycles of the 32.768 kHz clock and
// cannot be stopped; writing the reload value to every RR[n] that RREN
// enables starts the count again. At the end it raises TIMEOUT and, two
// 32.768 kHz cycles later, resets the chip with RESETREAS.DOG set, which
// the reset keeps. CRV, RREN and CONFIG ignore writes while it runs. The
// research notes give neither the timeout formula nor the delay of the
// reset (storage-buses-facts.md, gaps): (CRV + 1) / 32768 s and two cycles
// are this model's reading. With CONFIG.SLEEP = 0 the count stands while the
// CPU sleeps (WFI, WFE); simulated time stands still while a debugger halts
// the core, which is the reset value's pause in halt, so HALT = 1 warns.
#include "nrf52/wdt.h"

#include "nrf52/core_clock.h"
#include "nrf52/model.h"
#include "time/scheduled_event.h"

#include <fmt/core.h>

namespace sim {

namespace {

constexpr uint32_t kTasksStart = 0x000, kRunStatus = 0x400, kReqStatus = 0x404, kCrv = 0x504, kRren = 0x508,
                   kConfig = 0x50C, kRr0 = 0x600;
constexpr unsigned kTimeout = 0;
constexpr uint32_t kReloadValue = 0x6E524635;
constexpr uint32_t kConfigSleepRun = 1u << 0, kConfigHaltRun = 1u << 3;
constexpr uint32_t kResetReasDog = 1u << 1;
constexpr unsigned kResetDelayTicks = 2;
enum Warning : uint32_t { kRunInHalt = 0x1000, kWriteWhileRunning };

// Core cycles of `ticks` periods of the 32.768 kHz clock, rounded up:
// one period is 64 MHz / 32768 = 1953.125 cycles.
constexpr uint64_t cycles_of_ticks(uint64_t ticks) { return (ticks * 15625 + 7) / 8; }
static_assert(kCoreClock.hz == 64'000'000);

constexpr Field kConfigFields[] = {
    {"SLEEP", 0, 1, "1: run while the CPU sleeps, 0: pause"},
    {"HALT", 3, 1, "1: run while a debugger halts the CPU, 0: pause"},
};

using enum Access;
// clang-format off
constexpr Register kRegisters[] = {
    {.offset = kTasksStart, .name = "TASKS_START", .access = Task, .description = "Start the watchdog"},
    {.offset = 0x100, .name = "EVENTS_TIMEOUT", .access = Event, .description = "The watchdog timed out"},
    intenset(),
    intenclr(),
    {.offset = kRunStatus, .name = "RUNSTATUS", .access = ReadOnly, .description = "1 while the watchdog runs"},
    {.offset = kReqStatus, .name = "REQSTATUS", .access = ReadOnly, .reset = 1,
     .description = "Bit n: RR[n] is enabled and not yet written since the last reload"},
    {.offset = kCrv, .name = "CRV", .access = ReadWrite, .reset = 0xFFFFFFFF, .hooks = hook::kOnWrite,
     .description = "Counter reload value, in 32.768 kHz cycles"},
    {.offset = kRren, .name = "RREN", .access = ReadWrite, .reset = 1, .write_mask = 0xFF, .hooks = hook::kOnWrite,
     .description = "Bit n enables reload request register RR[n]"},
    {.offset = kConfig, .name = "CONFIG", .access = ReadWrite, .reset = kConfigSleepRun,
     .write_mask = kConfigSleepRun | kConfigHaltRun, .hooks = hook::kOnWrite,
     .description = "Behaviour while the CPU sleeps or is halted", .fields = kConfigFields},
    {.offset = kRr0, .name = "RR", .access = ReadWrite, .hooks = hook::kOnWrite, .count = 8,
     .description = "Reload request n: write 0x6E524635"},
};
// clang-format on

class Wdt : public Peripheral {
public:
    explicit Wdt(const ModelContext& context)
        : Peripheral(context, kRegisters),
          events_(context.events),
          request_reset_(context.request_reset),
          timeout_(context.events),
          reset_(context.events) {}

    bool busy() const override { return timeout_.pending() || reset_.pending() || paused_; }

private:
    bool running() const { return reg(kRunStatus) != 0; }

    void on_task(uint32_t) override {
        if (running()) return;
        store(kRunStatus, 1);
        if (reg(kConfig) & kConfigHaltRun)
            warn_once(kRunInHalt, name() + ": CONFIG.HALT=1 is not modelled: time stands while a debugger halts");
        reload();
    }

    void on_write(uint32_t offset, uint32_t value) override {
        if (offset >= kRr0) {
            const unsigned n = (offset - kRr0) / 4;
            if (!running() || value != kReloadValue || !((reg(kRren) >> n) & 1)) return;
            store(kReqStatus, reg(kReqStatus) & ~(1u << n));
            if (reg(kReqStatus) == 0) reload();
            return;
        }
        if (running())
            return warn_once(kWriteWhileRunning,
                             fmt::format("{}: write to {:#05x} while running: ignored", name(), offset));
        store(offset, value);
        if (offset == kRren) store(kReqStatus, value);
    }

    // The count starts again now: TIMEOUT after CRV + 1 ticks, the reset
    // two ticks after that.
    void reload() {
        store(kReqStatus, reg(kRren));
        origin_ = events_.now();
        paused_ = false;
        count();
    }
    // The timeout, CRV + 1 ticks from origin_ (which a pause moves on).
    void count() {
        const uint64_t ticks = uint64_t{reg(kCrv)} + 1;
        timeout_.schedule_at(origin_ + cycles_of_ticks(ticks), [this, ticks] {
            lines().raise(kTimeout);
            reset_.schedule_at(origin_ + cycles_of_ticks(ticks + kResetDelayTicks), [this] {
                if (request_reset_) request_reset_(kResetReasDog);
            });
        });
    }

    // CONFIG.SLEEP = 0: the count stands while the CPU sleeps.
    void cpu_sleep_changed(bool asleep) override {
        if (asleep && timeout_.pending() && !(reg(kConfig) & kConfigSleepRun)) {
            timeout_.cancel();
            paused_ = true;
            paused_at_ = events_.now();
        } else if (!asleep && paused_) {
            paused_ = false;
            origin_ += events_.now() - paused_at_;
            count();
        }
    }

    void reset_state() override {
        timeout_.cancel();
        reset_.cancel();
        paused_ = false;
    }
    void dump_state(std::string& out) const override {
        if (timeout_.pending()) out += "  counting\n";
        if (paused_) out += "  paused while the CPU sleeps\n";
        if (reset_.pending()) out += "  timed out: the chip resets\n";
    }

    EventQueue& events_;
    const ResetRequest& request_reset_;
    ScheduledEvent timeout_, reset_;
    uint64_t origin_ = 0, paused_at_ = 0;
    bool paused_ = false;
};

}  // namespace

const Model kWdtModel{"WDT", "Watchdog timer", kRegisters, make_model<Wdt>};

}  // namespace sim
