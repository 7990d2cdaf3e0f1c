// The TIMER: in timer mode the count is computed from the core cycle when
// needed; the queue holds one entry, the step at which the count next equals
// a CC register.
#include "nrf52/timer.h"

#include <algorithm>
#include <optional>

#include <fmt/core.h>

namespace sim {

namespace {
// Indexed by the BITMODE value itself, whose order is 16, 8, 24, 32 bits and not ascending width.
constexpr uint32_t kBitmodeMasks[] = {0xFFFF, 0xFF, 0xFFFFFF, 0xFFFFFFFF};
}  // namespace

// The shifted mask gives EventLines one COMPARE bit per CC register from bit 16 up: 4 registers
// give 0xF0000, 6 give 0x3F0000.
Timer::Timer(std::string name, EventQueue& events, IrqSink& irq, unsigned line, unsigned cc_count,
             const WarningSink& warn)
    : Peripheral(std::move(name), 0x1000, warn),
      events_(events),
      cc_count_(cc_count),
      lines_(irq, line, ((1u << cc_count) - 1) << kCompare0),
      next_(events) {}

uint32_t Timer::mask() const { return kBitmodeMasks[bitmode_ & 3]; }

// Whole steps only, as the division drops a step in progress: at PRESCALER 4 a step is 64 cycles,
// so 200 cycles after base_cycle_ this gives 3. In the counter modes and while stopped it is 0,
// and base_count_ alone is the count.
uint64_t Timer::steps() const {
    if (!running_ || !timer_mode()) return 0;
    return (events_.now() - base_cycle_) / step_cycles();
}

// Cutting the sum to 32 bits before masking loses nothing, because 2^32 is a multiple of the range
// of each width.
uint32_t Timer::count() const { return uint32_t(base_count_ + steps()) & mask(); }

void Timer::rebase() {
    const uint64_t n = steps();
    base_count_ = uint32_t(base_count_ + n) & mask();
    // Moves by whole steps and not to now, so the part of a step already elapsed still counts.
    // With 200 cycles elapsed and 64 to a step, the base moves 192 and the other 8 stay ahead of
    // it.
    base_cycle_ += n * step_cycles();
}

// Expects base_count_ to equal `value` already and leaves the rescheduling to the caller. The
// shorts are collected first and applied after the loop, so registers holding the same value all
// raise their events even if one of them clears or stops the timer.
void Timer::reached(uint32_t value) {
    bool clear = false, stop = false;
    for (unsigned n = 0; n < cc_count_; ++n) {
        if ((cc_[n] & mask()) != value) continue;
        lines_.raise(kCompare0 + n);
        // SHORTS bit n is the clear short of CC[n] and bit 8 + n its stop short.
        clear |= (shorts_ >> n) & 1;
        stop |= (shorts_ >> (8 + n)) & 1;
    }
    // base_cycle_ stays at this step, so a clear costs no time: with CC[0] = 100 and its clear
    // short, the event repeats every 100 steps.
    if (clear) base_count_ = 0;
    if (stop) running_ = false;
}

// Cancels the queued entry before anything else, so a stopped timer or one in a counter mode
// leaves nothing on the queue.
void Timer::schedule() {
    next_.cancel();
    if (!running_ || !timer_mode()) return;
    const uint32_t now = count();
    std::optional<uint64_t> ahead;  // steps until a CC is reached, 1 to 2^bits
    for (unsigned n = 0; n < cc_count_; ++n) {
        // The -1 and +1 turn a CC equal to the current count into a full turn instead of 0 steps.
        // In 16 bits at count 5, CC = 8 is 3 steps ahead, CC = 5 is 65536 and CC = 4 is 65535.
        const uint64_t d = uint64_t((cc_[n] - now - 1) & mask()) + 1;
        ahead = ahead ? std::min(*ahead, d) : d;
    }
    if (!ahead) return;
    // The callback takes exactly its steps: the queue may run it a little
    // late, and at PRESCALER 0 a step is only 4 cycles.
    const uint64_t k = steps() + *ahead;
    // k is measured from base_cycle_, not from now: 3 steps already taken and a compare 5 ahead
    // give k = 8. Base count and base cycle must therefore be unchanged when the callback runs.
    next_.schedule_at(base_cycle_ + k * step_cycles(), [this, k] {
        base_count_ = uint32_t(base_count_ + k) & mask();
        base_cycle_ += k * step_cycles();
        reached(base_count_);
        schedule();
    });
}

void Timer::run_task(uint32_t offset) {
    // Brings base_count_ up to date first, since the tasks below read it as the current count.
    rebase();
    if (offset >= kTasksCapture0 && offset < kTasksCapture0 + 4 * cc_count_) {
        // The captured CC now equals the count, so in timer mode it next matches a full turn
        // later.
        cc_[(offset - kTasksCapture0) / 4] = base_count_;
        return schedule();
    }
    switch (offset) {
    case kTasksStart:
        // Only a stopped timer gets a new time base; START on a running one must not disturb its
        // phase.
        if (!running_) base_cycle_ = events_.now();
        running_ = true;
        break;
    case kTasksStop:
    case kTasksShutdown:
        // The rebase above has kept the whole steps. The unfinished one is dropped, because the
        // next START counts from its own cycle.
        running_ = false;
        break;
    case kTasksCount:
        // COUNT has no effect in timer mode or while stopped. A step taken here raises compares
        // directly, without the queue.
        if (running_ && !timer_mode()) {
            base_count_ = (base_count_ + 1) & mask();
            reached(base_count_);
        }
        break;
    case kTasksClear:
        base_count_ = 0;
        // Restarts the phase as well, so the first step after CLEAR takes its full length.
        base_cycle_ = events_.now();
        break;
    }
    schedule();
}

void Timer::reset() {
    next_.cancel();
    lines_.reset();
    running_ = false;
    base_count_ = 0;
    base_cycle_ = 0;
    mode_ = bitmode_ = shorts_ = 0;
    prescaler_ = kPrescalerReset;
    cc_.fill(0);
}

uint32_t Timer::read_register(uint32_t offset) {
    if (lines_.decodes(offset)) return lines_.read(offset);
    if (offset >= kCc0 && offset < kCc0 + 4 * cc_count_) return cc_[(offset - kCc0) / 4];
    if (offset >= kTasksCapture0 && offset < kTasksCapture0 + 4 * cc_count_) return 0;
    switch (offset) {
    case kTasksStart: case kTasksStop: case kTasksCount: case kTasksClear: case kTasksShutdown: return 0;
    case kShorts: return shorts_;
    case kMode: return mode_;
    case kBitmode: return bitmode_;
    case kPrescaler: return prescaler_;
    default: return unmodelled_read(offset);
    }
}

void Timer::write_register(uint32_t offset, uint32_t value) {
    if (lines_.decodes(offset)) return lines_.write(offset, value);
    const bool capture = offset >= kTasksCapture0 && offset < kTasksCapture0 + 4 * cc_count_;
    if (capture || offset <= kTasksShutdown) {
        // A task runs only when bit 0 is written as 1 to its aligned offset; other writes in the
        // task range are dropped.
        if (offset % 4 == 0 && (value & 1)) run_task(offset);
        return;
    }
    if (offset >= kCc0 && offset < kCc0 + 4 * cc_count_) {
        // Stored unmasked, so firmware reads back what it wrote; the BITMODE width is applied only
        // when comparing.
        cc_[(offset - kCc0) / 4] = value;
        return schedule();
    }
    // Counts the elapsed steps under the old mode, width and prescaler before one of them changes.
    rebase();
    switch (offset) {
    // Multiplying by 0x101 copies the CC mask into both bytes: 4 registers allow 0x0F0F, 6 allow
    // 0x3F3F.
    case kShorts: shorts_ = value & (((1u << cc_count_) - 1) * 0x101); break;
    case kMode: mode_ = value & 3; break;
    case kBitmode: bitmode_ = value & 3; break;
    case kPrescaler: prescaler_ = std::min(value & 0xF, kPrescalerMax); break;
    default: unmodelled_write(offset, value); return;
    }
    // A narrower BITMODE cuts the count at once: 0x1234 becomes 0x34 in 8 bits.
    base_count_ &= mask();
    schedule();
}

void Timer::dump(std::string& out) const {
    static constexpr const char* kModes[] = {"timer", "counter", "low-power counter", "reserved"};
    out += fmt::format("{}: {} {} mode, {} bits, PRESCALER={} count={:#x} CC=", name(),
                       running_ ? "running" : "stopped", kModes[mode_], bitmode_ == 1 ? 8 : bitmode_ == 2 ? 24 :
                       bitmode_ == 3 ? 32 : 16, prescaler_, count());
    for (unsigned n = 0; n < cc_count_; ++n) out += fmt::format("{}{:#x}", n ? "," : "", cc_[n]);
    out += fmt::format(" SHORTS={:#x} events={:#x} INTEN={:#x} line={}\n", shorts_, lines_.events(),
                       lines_.enabled(), int(lines_.line()));
}

}  // namespace sim
