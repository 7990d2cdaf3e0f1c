// The TIMER: in timer mode the count is computed from the core cycle when
// needed; the queue holds one entry, the step at which the count next equals
// a CC register.
#include "nrf52/timer.h"

#include <algorithm>
#include <optional>

#include <fmt/core.h>

namespace sim {

namespace {

// Counts without ticking. The count is base_count_ plus the whole steps since base_cycle_, so
// reading it changes nothing. rebase() folds those steps into the base before a task or a setting
// changes how they are counted; schedule() then queues the next match, whose callback moves the
// base, lets reached() raise events and apply shortcuts, and schedules again. The queued match is
// relative to the base, so whatever moves the base must end in schedule(). In counter modes
// nothing is queued, and the COUNT task calls reached() directly.
constexpr uint32_t kBitmodeMasks[] = {0xFFFF, 0xFF, 0xFFFFFF, 0xFFFFFFFF};
constexpr uint32_t kWarnRunning = 0x10000;  // + offset: warn_once's key

constexpr Field kShortsFields[] = {
    {"COMPARE_CLEAR", 0, 6, "Bit n: COMPARE[n] clears the counter"},
    {"COMPARE_STOP", 8, 6, "Bit n: COMPARE[n] stops the timer"},
};
constexpr Field kModeFields[] = {{"MODE", 0, 2, "0 timer, 1 counter, 2 low-power counter"}};
constexpr Field kBitmodeFields[] = {{"BITMODE", 0, 2, "0 16 bits, 1 8 bits, 2 24 bits, 3 32 bits"}};
constexpr Field kPrescalerFields[] = {{"PRESCALER", 0, 4, "The count steps at 16 MHz / 2^PRESCALER (at most 9)"}};

using enum Access;
// clang-format off
constexpr Register kRegisters[] = {
    {.offset = Timer::kTasksStart, .name = "TASKS_START", .access = Task, .description = "Start the timer"},
    {.offset = Timer::kTasksStop, .name = "TASKS_STOP", .access = Task, .description = "Stop the timer"},
    {.offset = Timer::kTasksCount, .name = "TASKS_COUNT", .access = Task,
     .description = "Increment the counter (counter modes)"},
    {.offset = Timer::kTasksClear, .name = "TASKS_CLEAR", .access = Task, .description = "Clear the counter"},
    {.offset = Timer::kTasksShutdown, .name = "TASKS_SHUTDOWN", .access = Task, .description = "Shut the timer down"},
    {.offset = Timer::kTasksCapture0, .name = "TASKS_CAPTURE", .access = Task, .count = kPerChannel,
     .description = "Capture the counter into CC[n]"},
    {.offset = Timer::kEventsCompare0, .name = "EVENTS_COMPARE", .access = Event, .count = kPerChannel,
     .description = "The counter became equal to CC[n]"},
    {.offset = Timer::kShorts, .name = "SHORTS", .access = ReadWrite, .hooks = hook::kOnWrite,
     .description = "Shortcuts between events and tasks", .fields = kShortsFields},
    intenset(),
    intenclr(),
    {.offset = Timer::kMode, .name = "MODE", .access = ReadWrite, .write_mask = 3, .hooks = hook::kOnWrite,
     .description = "Timer or counter mode", .fields = kModeFields},
    {.offset = Timer::kBitmode, .name = "BITMODE", .access = ReadWrite, .write_mask = 3, .hooks = hook::kOnWrite,
     .description = "Width of the counter", .fields = kBitmodeFields},
    {.offset = Timer::kPrescaler, .name = "PRESCALER", .access = ReadWrite, .reset = Timer::kPrescalerReset,
     .write_mask = 0xF, .hooks = hook::kOnWrite, .description = "Timer prescaler", .fields = kPrescalerFields},
    {.offset = Timer::kCc0, .name = "CC", .access = ReadWrite, .hooks = hook::kOnWrite, .count = kPerChannel,
     .description = "Capture/compare register n"},
};
// clang-format on

}  // namespace

const Model kTimerModel{"TIMER", "Timer/counter", kRegisters, make_model<Timer>};

Timer::Timer(const ModelContext& context)
    : Peripheral(context, kRegisters), events_(context.events), cc_count_(context.channels), next_(context.events) {}

uint32_t Timer::mask() const { return kBitmodeMasks[reg(kBitmode) & 3]; }

// Whole steps only, rounded down: with PRESCALER 4 a step is 64 cycles, so 200 cycles give 3.
// Stopped or in a counter mode it is 0, and the count is simply base_count_.
uint64_t Timer::steps() const {
    if (!running_ || !timer_mode()) return 0;
    return (events_.now() - base_cycle_) / step_cycles();
}

// The mask makes the count wrap: 0xFFFE plus 5 steps is 0x0003 at 16 bits.
uint32_t Timer::count() const { return uint32_t(base_count_ + steps()) & mask(); }

void Timer::rebase() {
    const uint64_t n = steps();
    base_count_ = uint32_t(base_count_ + n) & mask();
    // Advances by whole steps rather than to the present, so the started step is kept: of 200
    // cycles at 64 per step, 192 are folded in and 8 still count.
    base_cycle_ += n * step_cycles();
}

// Handles the count becoming equal to `value`. Each matching CC raises its event; the shortcuts
// wait until the loop is over.
void Timer::reached(uint32_t value) {
    bool clear = false, stop = false;
    for (unsigned n = 0; n < cc_count_; ++n) {
        // A CC is compared at the counter's width: at 8 bits, 0x105 matches 5.
        if ((cc(n) & mask()) != value) continue;
        lines().raise(kCompare0 + n);
        clear |= (reg(kShorts) >> n) & 1;
        stop |= (reg(kShorts) >> (8 + n)) & 1;
    }
    // The count goes from the match to 0 within the same step, so CC 100 with its clear shortcut
    // fires every 100 steps. Arriving at 0 this way raises no event for a CC of 0.
    if (clear) base_count_ = 0;
    if (stop) running_ = false;
}

void Timer::schedule() {
    next_.cancel();
    if (!running_ || !timer_mode()) return;
    const uint32_t now = count();
    std::optional<uint64_t> ahead;  // steps until a CC is reached, 1 to 2^bits
    for (unsigned n = 0; n < cc_count_; ++n) {
        // Distance going upwards, with wrap. At 16 bits, count 7 and CC 10 give 3; count 0xFFFE
        // and CC 2 give 4. A CC equal to the count gives a full lap, 65536, not 0. The sum is 64
        // bits wide because a lap at 32 bits is 2^32.
        const uint64_t d = uint64_t((cc(n) - now - 1) & mask()) + 1;
        ahead = ahead ? std::min(*ahead, d) : d;
    }
    if (!ahead) return;
    // The callback takes exactly its steps: the queue may run it a little
    // late, and at PRESCALER 0 a step is only 4 cycles.
    const uint64_t k = steps() + *ahead;
    next_.schedule_at(base_cycle_ + k * step_cycles(), [this, k] {
        base_count_ = uint32_t(base_count_ + k) & mask();
        base_cycle_ += k * step_cycles();
        reached(base_count_);
        schedule();
    });
}

void Timer::on_task(uint32_t offset) {
    // Steps taken so far are banked while the old state still holds; a STOP would otherwise lose
    // them.
    rebase();
    if (offset >= kTasksCapture0) {
        // CC[n] lies as far above CC[0] as capture task n above task 0. The new CC equals the
        // count, so its next match is a lap away and the queue must be redone.
        store(kCc0 + (offset - kTasksCapture0), base_count_);
        return schedule();
    }
    switch (offset) {
    case kTasksStart:
        // Time spent stopped must not count. When already running, the base stays, or START would
        // drop the started step.
        if (!running_) base_cycle_ = events_.now();
        running_ = true;
        break;
    case kTasksStop:
    case kTasksShutdown: running_ = false; break;
    case kTasksCount:
        // COUNT has no effect while stopped or in timer mode.
        if (running_ && !timer_mode()) {
            base_count_ = (base_count_ + 1) & mask();
            reached(base_count_);
        }
        break;
    case kTasksClear:
        base_count_ = 0;
        // CLEAR also starts a fresh step, so the next increment is a full step away.
        base_cycle_ = events_.now();
        break;
    }
    schedule();
}

void Timer::reset_state() {
    next_.cancel();
    running_ = false;
    base_count_ = 0;
    base_cycle_ = 0;
}

void Timer::on_write(uint32_t offset, uint32_t value) {
    if (offset >= kCc0) {
        // The count does not depend on CC, so no rebase is needed, only a new search for the
        // nearest match.
        store(offset, value);
        return schedule();
    }
    rebase();
    // The chip leaves the count undefined after either changes under a
    // running timer; the model goes on at the new rate or width.
    if (running_ && (offset == kPrescaler || offset == kBitmode) && value != reg(offset))
        warn_once(kWarnRunning + offset,
                  fmt::format("{}: {} written while the timer runs: the result is undefined on the chip; stop it first",
                              name(), offset == kPrescaler ? "PRESCALER" : "BITMODE"));
    switch (offset) {
    // Keeps the clear and stop bits of existing channels: 4 channels give 0x0F0F, 6 give 0x3F3F.
    case kShorts: value &= ((1u << cc_count_) - 1) * 0x101; break;
    case kPrescaler: value = std::min(value, kPrescalerMax); break;
    }
    store(offset, value);
    // mask() reads BITMODE, so this follows the store: narrowing to 8 bits turns 0x1234 into 0x34.
    base_count_ &= mask();
    schedule();
}

void Timer::dump_state(std::string& out) const {
    out += fmt::format("  {}, count={:#x}\n", running_ ? "running" : "stopped", count());
}

}  // namespace sim
