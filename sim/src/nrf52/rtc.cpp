// The RTC: the counter is computed from LFCLK edges when read, and the event
// queue holds at most one entry, the next increment that raises an enabled
// event.
#include "nrf52/rtc.h"

#include "nrf52/core_clock.h"

#include <algorithm>
#include <optional>

#include <fmt/core.h>

namespace sim {

namespace {
// One LFCLK period is 64 MHz / 32768 Hz = 15625 / 8 core cycles.
constexpr uint64_t kCyclesPerEdgeNum = 15625, kCyclesPerEdgeDen = 8;
// The ratio must be exact: edges are computed from the origin by multiplication, so a rounded
// period would drift further with each edge.
static_assert(kCoreClock.hz * kCyclesPerEdgeDen == 32768 * kCyclesPerEdgeNum);
}  // namespace

// The mask has one bit for TICK, one for OVRFLW and one per compare register, so an RTC with three
// of them gets 0b111 shifted to kCompare0. EVTEN writes are limited to the same mask.
Rtc::Rtc(std::string name, EventQueue& events, IrqSink& irq, unsigned line, unsigned cc_count,
         const WarningSink& warn)
    : Peripheral(std::move(name), 0x1000, warn),
      events_(events),
      implemented_((1u << kTick) | (1u << kOvrflw) | (((1u << cc_count) - 1) << kCompare0)),
      lines_(irq, line, implemented_),
      cc_count_(cc_count),
      next_(events) {}

// Counts whole LFCLK periods since the origin, rounding down, while edge_cycle() rounds up. The
// two therefore agree: edge 1 falls at cycle 1954, and edge_at() gives 0 at 1953 and 1 at 1954.
// Rounding both down would run a callback one cycle before its edge.
uint64_t Rtc::edge_at(uint64_t cycle) const {
    return cycle < lf_origin_ ? 0 : (cycle - lf_origin_) * kCyclesPerEdgeDen / kCyclesPerEdgeNum;
}

uint64_t Rtc::edge_cycle(uint64_t edge) const {
    return lf_origin_ + (edge * kCyclesPerEdgeNum + kCyclesPerEdgeDen - 1) / kCyclesPerEdgeDen;
}

// Counts increments in 64 bits, apart from the COUNTER value, which counter_at() derives from it.
// With PRESCALER 3, a run begun at edge 10 with 5 increments has 5 + 9 / 4 = 7 at edge 19.
uint64_t Rtc::increments() const {
    if (!counting()) return frozen_increments_;
    const uint64_t edge = edge_at(events_.now());
    if (edge <= run_edge_) return run_increments_;
    return run_increments_ + (edge - run_edge_) / (prescaler_ + 1);
}

// The inverse of increments() for the current run; n must not be below run_increments_, or the
// subtraction wraps. In the example above, increment 8 comes at edge 10 + 3 * 4 = 22.
uint64_t Rtc::increment_cycle(uint64_t n) const {
    return edge_cycle(run_edge_ + (n - run_increments_) * (prescaler_ + 1));
}

uint32_t Rtc::counter() const { return counter_at(increments()); }

// Begins a new run from the frozen count. lf_origin_ must already be set, since edge_at() uses it.
// The prescaler starts afresh, so the first increment takes a full PRESCALER + 1 edges.
void Rtc::start_counting() {
    run_edge_ = edge_at(events_.now());
    run_increments_ = frozen_increments_;
}

// Must run while counting() is still true; afterwards increments() would only return the old
// frozen value and the run would be lost. Callers therefore clear their flag after this call.
void Rtc::stop_counting() { frozen_increments_ = increments(); }

void Rtc::set_lfclk(bool running, uint64_t origin) {
    if (running == lf_running_) return;
    if (!running && counting()) stop_counting();
    lf_running_ = running;
    lf_origin_ = origin;
    if (counting()) start_counting();
    schedule();
}

// Moves COUNTER by changing only the offset, so increment numbers keep growing and stay comparable
// with armed_from_. Clearing at increment 100 makes the offset -100 modulo the counter's range,
// and increment 103 then reads 3.
void Rtc::rebase(uint32_t new_counter) {
    const uint64_t now = increments();
    offset_ = uint32_t(new_counter - now) & kCounterMask;
    // Compare and overflow look at later increments only.
    for (auto& armed : armed_from_) armed = std::max(armed, now + 1);
}

// An event is generated if either EVTEN or INTEN enables it, which is why a write to either one
// has to reschedule.
bool Rtc::generated(unsigned event) const { return ((evten_ | lines_.enabled()) >> event) & 1; }

// Drops the queued entry and looks for the nearest increment after now that matters, so it must be
// called after each change to the count, the compare values or the enables. With nothing enabled
// or the counter halted, the queue stays empty.
void Rtc::schedule() {
    next_.cancel();
    if (!counting()) return;
    const uint64_t now = increments();
    std::optional<uint64_t> next;
    auto consider = [&next](uint64_t n) { next = next ? std::min(*next, n) : n; };
    if (generated(kTick)) consider(now + 1);
    // Distance to zero, modulo the counter's range: if the next increment reads two below the
    // wrap, 2 is added; if it reads 0 already, nothing is.
    if (generated(kOvrflw)) consider(now + 1 + ((0 - counter_at(now + 1)) & kCounterMask));
    for (unsigned n = 0; n < cc_count_; ++n) {
        if (!generated(kCompare0 + n)) continue;
        // Starts at the first increment allowed to match. At increment 100 with no offset, CC 150
        // gives 101 + 49 = 150; a value already passed wraps round to the next lap.
        const uint64_t from = std::max(now + 1, armed_from_[n]);
        consider(from + ((cc_[n] - counter_at(from)) & kCounterMask));
    }
    // The callback knows its increment: the queue may run it a little late.
    if (next) next_.schedule_at(increment_cycle(*next), [this, n = *next] { on_increment(n); });
}

// Works from the increment it was scheduled for, not from the current counter, so a late call
// still compares the right value. Each event is tested again because several can fall on one
// increment.
void Rtc::on_increment(uint64_t now) {
    const uint32_t value = counter_at(now);
    if (generated(kTick)) lines_.raise(kTick);
    if (generated(kOvrflw) && value == 0) lines_.raise(kOvrflw);
    for (unsigned n = 0; n < cc_count_; ++n)
        if (generated(kCompare0 + n) && now >= armed_from_[n] && value == cc_[n]) lines_.raise(kCompare0 + n);
    schedule();
}

void Rtc::reset() {
    next_.cancel();
    lines_.reset();
    // Clears the LFCLK state too, so counting needs both a new set_lfclk() and a new START.
    started_ = lf_running_ = false;
    lf_origin_ = run_edge_ = run_increments_ = frozen_increments_ = 0;
    offset_ = prescaler_ = evten_ = 0;
    cc_.fill(0);
    armed_from_.fill(0);
}

uint32_t Rtc::read_register(uint32_t offset) {
    if (lines_.decodes(offset)) return lines_.read(offset);
    if (offset >= kCc0 && offset < kCc0 + 4 * cc_count_) return cc_[(offset - kCc0) / 4];
    switch (offset) {
    case kTasksStart: case kTasksStop: case kTasksClear: case kTasksTrigOvrflw: return 0;
    case kEvten: case kEvtenSet: case kEvtenClr: return evten_;
    case kCounter: return counter();
    case kPrescaler: return prescaler_;
    default: return unmodelled_read(offset);
    }
}

void Rtc::write_register(uint32_t offset, uint32_t value) {
    if (lines_.decodes(offset)) {
        lines_.write(offset, value);
        if (offset == EventLines::kIntenSet || offset == EventLines::kIntenClr) schedule();
        return;
    }
    // If 100 increments have passed and the counter runs, matching starts at 102: a CC due at 101
    // waits for the next lap, one due at 102 fires. The armed increment is set before schedule(),
    // which uses it.
    if (offset >= kCc0 && offset < kCc0 + 4 * cc_count_) {
        const unsigned n = (offset - kCc0) / 4;
        cc_[n] = value & kCounterMask;
        // Racing a running counter, a CC one ahead may be missed; a stopped
        // counter has nothing to race.
        armed_from_[n] = increments() + (counting() ? 2 : 1);
        schedule();
        return;
    }
    switch (offset) {
    case kTasksStart:
        if ((value & 1) && !started_) {
            // Without LFCLK the start is only remembered, and set_lfclk() begins the counting
            // later.
            started_ = true;
            if (counting()) start_counting();
            schedule();
        }
        return;
    case kTasksStop:
        if ((value & 1) && started_) {
            if (counting()) stop_counting();
            started_ = false;
            schedule();
        }
        return;
    case kTasksClear:
    case kTasksTrigOvrflw:
        // Works on a stopped counter as well: the frozen increments stay as they are and only the
        // offset moves.
        if (value & 1) {
            rebase(offset == kTasksClear ? 0 : kTrigOvrflwValue);
            schedule();
        }
        return;
    case kEvten: evten_ = value & implemented_; break;
    case kEvtenSet: evten_ |= value & implemented_; break;
    case kEvtenClr: evten_ &= ~value; break;
    case kPrescaler:
        // increments() divides all edges since run_edge_ by the current prescaler, so a change
        // during a run would rescale what was already counted. The test is on started_, so a write
        // is also ignored while START waits for LFCLK.
        if (!started_) prescaler_ = value & kPrescalerMask;  // ignored while running
        return;
    case kCounter: return;  // read-only
    default: unmodelled_write(offset, value); return;
    }
    schedule();
}

void Rtc::dump(std::string& out) const {
    out += fmt::format("{}: {} COUNTER={:#08x} PRESCALER={} CC=", name(),
                       counting() ? "counting" : started_ ? "started, no LFCLK" : "stopped", counter(), prescaler_);
    for (unsigned n = 0; n < cc_count_; ++n) out += fmt::format("{}{:#08x}", n ? "," : "", cc_[n]);
    out += fmt::format(" events={:#07x} INTEN={:#07x} EVTEN={:#07x} line={}\n", lines_.events(), lines_.enabled(),
                       evten_, int(lines_.line()));
}

}  // namespace sim
