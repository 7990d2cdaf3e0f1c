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
// Both products are 512,000,000, so the ratio is exact. A changed core clock stops the build here
// instead of letting the edges drift.
static_assert(kCoreClock.hz * kCyclesPerEdgeDen == 32768 * kCyclesPerEdgeNum);

constexpr Field kCounterFields[] = {{"COUNTER", 0, 24, "The counter's value"}};
constexpr Field kPrescalerFields[] = {
    {"PRESCALER", 0, 12, "fRTC = 32768 Hz / (PRESCALER + 1); writable while stopped"}};
constexpr Field kCcFields[] = {{"COMPARE", 0, 24, "Compare value"}};

using enum Access;
// clang-format off
constexpr Register kRegisters[] = {
    {.offset = Rtc::kTasksStart, .name = "TASKS_START", .access = Task, .description = "Start the counter"},
    {.offset = Rtc::kTasksStop, .name = "TASKS_STOP", .access = Task, .description = "Stop the counter"},
    {.offset = Rtc::kTasksClear, .name = "TASKS_CLEAR", .access = Task, .description = "Clear the counter"},
    {.offset = Rtc::kTasksTrigOvrflw, .name = "TASKS_TRIGOVRFLW", .access = Task,
     .description = "Set the counter to 0xFFFFF0"},
    {.offset = Rtc::kEventsTick, .name = "EVENTS_TICK", .access = Event, .description = "The counter incremented"},
    {.offset = Rtc::kEventsOvrflw, .name = "EVENTS_OVRFLW", .access = Event, .description = "The counter overflowed"},
    {.offset = Rtc::kEventsCompare0, .name = "EVENTS_COMPARE", .access = Event, .count = kPerChannel,
     .description = "The counter reached CC[n]"},
    intenset(hook::kOnWrite),
    intenclr(hook::kOnWrite),
    {.offset = Rtc::kEvten, .name = "EVTEN", .access = ReadWrite, .hooks = hook::kOnWrite,
     .description = "Events generated without their interrupt"},
    {.offset = Rtc::kEvtenSet, .name = "EVTENSET", .access = Set, .description = "Enable events",
     .target = Rtc::kEvten},
    {.offset = Rtc::kEvtenClr, .name = "EVTENCLR", .access = Clear, .description = "Disable events",
     .target = Rtc::kEvten},
    {.offset = Rtc::kCounter, .name = "COUNTER", .access = ReadOnly, .hooks = hook::kComputed,
     .description = "Current counter value", .fields = kCounterFields},
    {.offset = Rtc::kPrescaler, .name = "PRESCALER", .access = ReadWrite, .write_mask = Rtc::kPrescalerMask,
     .hooks = hook::kOnWrite, .description = "12-bit prescaler", .fields = kPrescalerFields},
    {.offset = Rtc::kCc0, .name = "CC", .access = ReadWrite, .write_mask = Rtc::kCounterMask,
     .hooks = hook::kOnWrite, .count = kPerChannel, .description = "Compare register n", .fields = kCcFields},
};
// clang-format on

}  // namespace

const Model kRtcModel{"RTC", "Real-time counter", kRegisters, make_model<Rtc>};

// implemented_ masks what may be stored in EVTEN. With 3 channels it is 0x70003: bits 0 and 1 for
// TICK and OVRFLW, bits 16 to 18 for the compares.
Rtc::Rtc(const ModelContext& context)
    : Peripheral(context, kRegisters),
      events_(context.events),
      implemented_((1u << kTick) | (1u << kOvrflw) | (((1u << context.channels) - 1) << kCompare0)),
      cc_count_(context.channels),
      next_(context.events),
      delayed_event_(context.events) {}

// Rounds down to the last edge at or before `cycle`: 1953 cycles after the origin still give edge
// 0, 1954 give edge 1. A cycle before the origin gives 0, as the unsigned subtraction would wrap.
uint64_t Rtc::edge_at(uint64_t cycle) const {
    return cycle < lf_origin_ ? 0 : (cycle - lf_origin_) * kCyclesPerEdgeDen / kCyclesPerEdgeNum;
}

// Rounds up, so that edge_at() of the result gives `edge` back: edge 1 is 1953.125 cycles in and
// comes at 1954. Rounded down to 1953, a callback would run while edge_at() still said 0.
uint64_t Rtc::edge_cycle(uint64_t edge) const {
    return lf_origin_ + (edge * kCyclesPerEdgeNum + kCyclesPerEdgeDen - 1) / kCyclesPerEdgeDen;
}

// Only whole groups of PRESCALER + 1 edges count. With PRESCALER 3, run_edge_ 10 and the clock at
// edge 17, 7 / 4 adds one increment; the second comes at edge 18.
uint64_t Rtc::increments() const {
    if (!counting()) return frozen_increments_;
    const uint64_t edge = edge_at(events_.now());
    if (edge <= run_edge_) return run_increments_;
    return run_increments_ + (edge - run_edge_) / (reg(kPrescaler) + 1);
}

// The inverse of increments(), valid only while counting and for n no smaller than
// run_increments_, since the subtraction is unsigned.
uint64_t Rtc::increment_cycle(uint64_t n) const {
    return edge_cycle(run_edge_ + (n - run_increments_) * (reg(kPrescaler) + 1));
}

// Works in half edges to stay in integers: (2 * next_edge + 1) / 2 periods, rounded up. Written
// just after edge 0, a task acts at 1.5 periods, 2929.69 cycles, so at origin + 2930.
uint64_t Rtc::task_cycle() const {
    const uint64_t next_edge = edge_at(events_.now()) + 1;
    return lf_origin_ + ((2 * next_edge + 1) * kCyclesPerEdgeNum + 2 * kCyclesPerEdgeDen - 1) / (2 * kCyclesPerEdgeDen);
}

uint32_t Rtc::counter() const { return counter_at(increments()); }

// Opens a run at the current edge, carrying on from the frozen count. The edge already under way
// is not counted, so the first increment is PRESCALER + 1 edges later.
void Rtc::start_counting() {
    run_edge_ = edge_at(events_.now());
    run_increments_ = frozen_increments_;
}

// Must come before started_ or lf_running_ is cleared: once counting() is false, increments()
// returns the old frozen value and the run's increments would be lost.
void Rtc::stop_counting() { frozen_increments_ = increments(); }

// The order matters: the count is frozen against the old origin, and a new run is opened against
// the new one. A call that repeats the present state is ignored, its origin too.
void Rtc::set_lfclk(bool running, uint64_t origin) {
    if (running == lf_running_) return;
    if (!running && counting()) stop_counting();
    lf_running_ = running;
    lf_origin_ = origin;
    if (counting()) start_counting();
    schedule();
}

// Moves only the offset, so increments() never goes back and armed_from_ stays comparable with it.
// CLEAR at 100 increments gives offset 0xFFFF9C, and 100 + 0xFFFF9C is 0 modulo 2^24.
void Rtc::rebase(uint32_t new_counter) {
    const uint64_t now = increments();
    offset_ = uint32_t(new_counter - now) & kCounterMask;
    // Compare and overflow look at later increments only.
    for (auto& armed : armed_from_) armed = std::max(armed, now + 1);
}

bool Rtc::generated(unsigned event) const { return ((reg(kEvten) | lines().enabled()) >> event) & 1; }

// Drops the queued entry and works out a new one from the present state, so it has to run after
// any change to the count, the enables or a CC.
void Rtc::schedule() {
    next_.cancel();
    if (!counting()) return;
    const uint64_t now = increments();
    std::optional<uint64_t> next;
    auto consider = [&next](uint64_t n) { next = next ? std::min(*next, n) : n; };
    if (generated(kTick)) consider(now + 1);
    // The masked difference is the distance to the next zero. At COUNTER 0xFFFFF0 the next value
    // is 0xFFFFF1, 15 short of wrapping, so the overflow is at now + 16.
    if (generated(kOvrflw)) consider(now + 1 + ((0 - counter_at(now + 1)) & kCounterMask));
    for (unsigned n = 0; n < cc_count_; ++n) {
        if (!generated(kCompare0 + n)) continue;
        const uint64_t from = std::max(now + 1, armed_from_[n]);
        // The search starts at the first increment allowed to match. At 10 increments with no
        // offset and armed_from_ 12, CC 12 gives distance 0 and matches at 12, while CC 11 gives
        // 0xFFFFFF, nearly a full round later.
        consider(from + ((reg(kCc0 + 4 * n) - counter_at(from)) & kCounterMask));
    }
    // The callback knows its increment: the queue may run it a little late.
    if (next) next_.schedule_at(increment_cycle(*next), [this, n = *next] { on_increment(n); });
}

// Tests again which events belong to this increment, since TICK, OVRFLW and several compares can
// share one queue entry, then queues the next.
void Rtc::on_increment(uint64_t now) {
    const uint32_t value = counter_at(now);
    if (generated(kTick)) lines().raise(kTick);
    if (generated(kOvrflw) && value == 0) lines().raise(kOvrflw);
    for (unsigned n = 0; n < cc_count_; ++n)
        if (generated(kCompare0 + n) && now >= armed_from_[n] && value == reg(kCc0 + 4 * n))
            lines().raise(kCompare0 + n);
    schedule();
}

// Leaves the counter, armed_from_ and the queued entry alone, so the real match still comes at its
// own time.
void Rtc::raise_compare(unsigned n) {
    if (n < cc_count_ && generated(kCompare0 + n)) lines().raise(kCompare0 + n);
}

void Rtc::reset_state() {
    next_.cancel();
    delayed_.clear();
    delayed_event_.cancel();
    started_ = lf_running_ = false;
    lf_origin_ = run_edge_ = run_increments_ = frozen_increments_ = 0;
    offset_ = 0;
    armed_from_.fill(0);
}

void Rtc::on_task(uint32_t offset) {
    const bool delayed = offset != kTasksStart || !delayed_.empty();
    if (!delayed || !lf_running_) return act(offset);
    delayed_.push_back({task_cycle(), offset});
    // One queue entry serves the whole list, set for its front. Tasks written within the same
    // LFCLK period share a cycle and act in one pass, in the order written.
    if (!delayed_event_.pending()) delayed_event_.schedule_at(delayed_.front().cycle, [this] { run_delayed_tasks(); });
}

void Rtc::run_delayed_tasks() {
    while (!delayed_.empty() && delayed_.front().cycle <= events_.now()) {
        const uint32_t task = delayed_.front().task;
        delayed_.pop_front();
        act(task);
    }
    if (!delayed_.empty()) delayed_event_.schedule_at(delayed_.front().cycle, [this] { run_delayed_tasks(); });
}

void Rtc::act(uint32_t task) {
    switch (task) {
    case kTasksStart:
        if (started_) return;
        started_ = true;
        if (counting()) start_counting();
        break;
    case kTasksStop:
        if (!started_) return;
        if (counting()) stop_counting();
        started_ = false;
        break;
    case kTasksClear:
        // CLEAR restarts the prescaler too: the first increment after it is
        // a whole PRESCALER + 1 edges away.
        if (counting()) {
            stop_counting();
            start_counting();
        }
        // Restarting the run leaves increments() as it was, so rebase() makes COUNTER read 0 from
        // this cycle on.
        rebase(0);
        break;
    case kTasksTrigOvrflw: rebase(kTrigOvrflwValue); break;
    }
    schedule();
}

void Rtc::on_write(uint32_t offset, uint32_t value) {
    if (offset >= kCc0) {
        const unsigned n = (offset - kCc0) / 4;
        store(offset, value);
        // Racing a running counter, a CC one ahead may be missed; a stopped
        // counter has nothing to race.
        armed_from_[n] = increments() + (counting() ? 2 : 1);
    } else if (offset == kPrescaler) {
        // A fixed prescaler is what lets increments() divide a whole run by one value. START locks
        // it even while LFCLK is off.
        if (!started_) store(offset, value);  // ignored while running
        // Nothing to reschedule: a value is stored only while stopped, when no increment is
        // queued.
        return;
    } else if (offset == kEvten) {
        store(offset, value & implemented_);
    }
    schedule();  // the enables or a CC changed
}

void Rtc::dump_state(std::string& out) const {
    out += fmt::format("  {}", counting() ? "counting" : started_ ? "started, no LFCLK" : "stopped");
    if (!delayed_.empty()) out += fmt::format(", {} task(s) about to act", delayed_.size());
    out += '\n';
}

}  // namespace sim
