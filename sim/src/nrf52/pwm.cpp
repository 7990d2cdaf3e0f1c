// PWM: the register map is storage-buses-facts.md's (3.5). What the
// research notes do not give, and this model takes from the datasheet's
// PWM chapter as remembered: the 16 MHz base clock divided
// by 2^PRESCALER; bit 15 of a compare value is its polarity (1: the period
// starts high and falls at the compare value, 0: starts low and rises);
// each value plays REFRESH + 1 periods (RefreshCount) or until NEXTSTEP;
// SEQEND comes when a sequence's last value is loaded, ENDDELAY periods of
// that value follow its own; STOP takes effect at the end of the period
// playing (a STOP at a period's boundary, from SEQEND or LOOPSDONE, at the
// end of the one beginning), when the pins return to the port's OUT. A SEQSTART while running begins
// with the next period (the chip's exact switching point is not given).
#include "nrf52/pwm.h"

#include "nrf52/core_clock.h"

#include <algorithm>

#include <fmt/core.h>

namespace sim {

namespace {

constexpr uint32_t kTasksStop = 0x004, kTasksSeqStart0 = 0x008, kTasksSeqStart1 = 0x00C, kTasksNextStep = 0x010;
constexpr unsigned kStopped = 1, kSeqStarted0 = 2, kSeqEnd0 = 4, kPeriodEnd = 6, kLoopsDone = 7;
constexpr uint32_t kShorts = 0x200, kEnable = 0x500, kMode = 0x504, kCounterTop = 0x508, kPrescaler = 0x50C,
                   kDecoder = 0x510, kLoop = 0x514, kSeq0 = 0x520, kSeqStride = 0x20, kPselOut0 = 0x560;
constexpr uint32_t kSeqPtr = 0x0, kSeqCnt = 0x4, kSeqRefresh = 0x8, kSeqEndDelay = 0xC;
constexpr uint32_t kDecoderNextStep = 1u << 8;
enum Load : uint32_t { kCommon, kGrouped, kIndividual, kWaveForm };
constexpr uint32_t kPolarity = 1u << 15, kCompareMask = 0x7FFF;
constexpr uint32_t kDisconnected = 1u << 31, kPinMask = 0x1F, kPortBit = 1u << 5;
constexpr uint32_t kCyclesPerBaseTick = kCoreClock.hz / 16'000'000;
// warn_once keys
constexpr uint32_t kWarnNotRam = 1, kWarnDisabled = 2, kWarnPort = 3;

constexpr Short kShortcuts[] = {
    {"SEQEND0_STOP", 0, 0x110, kTasksStop},
    {"SEQEND1_STOP", 1, 0x114, kTasksStop},
    {"LOOPSDONE_SEQSTART0", 2, 0x11C, kTasksSeqStart0},
    {"LOOPSDONE_SEQSTART1", 3, 0x11C, kTasksSeqStart1},
    {"LOOPSDONE_STOP", 4, 0x11C, kTasksStop},
};
constexpr Field kDecoderFields[] = {
    {"LOAD", 0, 2, "0 Common, 1 Grouped, 2 Individual, 3 WaveForm"},
    {"MODE", 8, 1, "0 RefreshCount, 1 NextStep"},
};
constexpr Field kPselFields[] = {{"PIN", 0, 5, "Pin number"}, {"CONNECT", 31, 1, "1: disconnected"}};

using enum Access;
// clang-format off
constexpr Register kRegisters[] = {
    {.offset = kTasksStop, .name = "TASKS_STOP", .access = Task, .description = "Stop at the end of the period"},
    {.offset = kTasksSeqStart0, .name = "TASKS_SEQSTART0", .access = Task, .description = "Play sequence 0"},
    {.offset = kTasksSeqStart1, .name = "TASKS_SEQSTART1", .access = Task, .description = "Play sequence 1"},
    {.offset = kTasksNextStep, .name = "TASKS_NEXTSTEP", .access = Task, .description = "Next value (NextStep mode)"},
    {.offset = 0x104, .name = "EVENTS_STOPPED", .access = Event, .description = "The outputs stopped"},
    {.offset = 0x108, .name = "EVENTS_SEQSTARTED0", .access = Event, .description = "Sequence 0's first period"},
    {.offset = 0x10C, .name = "EVENTS_SEQSTARTED1", .access = Event, .description = "Sequence 1's first period"},
    {.offset = 0x110, .name = "EVENTS_SEQEND0", .access = Event, .description = "Sequence 0's last value loaded"},
    {.offset = 0x114, .name = "EVENTS_SEQEND1", .access = Event, .description = "Sequence 1's last value loaded"},
    {.offset = 0x118, .name = "EVENTS_PWMPERIODEND", .access = Event, .description = "A period ended"},
    {.offset = 0x11C, .name = "EVENTS_LOOPSDONE", .access = Event, .description = "LOOP rounds played"},
    {.offset = kShorts, .name = "SHORTS", .access = ReadWrite, .write_mask = 0x1F,
     .description = "Shortcuts between events and tasks", .shorts = kShortcuts},
    intenset(),
    intenclr(),
    {.offset = kEnable, .name = "ENABLE", .access = ReadWrite, .write_mask = 1, .hooks = hook::kOnWrite,
     .description = "1: enabled"},
    {.offset = kMode, .name = "MODE", .access = ReadWrite, .write_mask = 1, .description = "0 Up, 1 UpAndDown"},
    {.offset = kCounterTop, .name = "COUNTERTOP", .access = ReadWrite, .reset = 0x3FF, .write_mask = 0x7FFF,
     .description = "Ticks the counter counts to"},
    {.offset = kPrescaler, .name = "PRESCALER", .access = ReadWrite, .write_mask = 7,
     .description = "16 MHz divided by 2^n"},
    {.offset = kDecoder, .name = "DECODER", .access = ReadWrite, .write_mask = 0x103,
     .description = "How values load from RAM", .fields = kDecoderFields},
    {.offset = kLoop, .name = "LOOP", .access = ReadWrite, .write_mask = 0xFFFF,
     .description = "Rounds of sequence 0 then 1, 0 for none"},
    {.offset = kSeq0 + kSeqPtr, .name = "SEQ0_PTR", .access = ReadWrite, .description = "Sequence 0 in RAM"},
    {.offset = kSeq0 + kSeqCnt, .name = "SEQ0_CNT", .access = ReadWrite, .write_mask = 0x7FFF,
     .description = "Its values (halfwords)"},
    {.offset = kSeq0 + kSeqRefresh, .name = "SEQ0_REFRESH", .access = ReadWrite, .reset = 1, .write_mask = 0xFFFFFF,
     .description = "Extra periods per value"},
    {.offset = kSeq0 + kSeqEndDelay, .name = "SEQ0_ENDDELAY", .access = ReadWrite, .write_mask = 0xFFFFFF,
     .description = "Periods after its last value"},
    {.offset = kSeq0 + kSeqStride + kSeqPtr, .name = "SEQ1_PTR", .access = ReadWrite,
     .description = "Sequence 1 in RAM"},
    {.offset = kSeq0 + kSeqStride + kSeqCnt, .name = "SEQ1_CNT", .access = ReadWrite, .write_mask = 0x7FFF,
     .description = "Its values (halfwords)"},
    {.offset = kSeq0 + kSeqStride + kSeqRefresh, .name = "SEQ1_REFRESH", .access = ReadWrite, .reset = 1,
     .write_mask = 0xFFFFFF, .description = "Extra periods per value"},
    {.offset = kSeq0 + kSeqStride + kSeqEndDelay, .name = "SEQ1_ENDDELAY", .access = ReadWrite,
     .write_mask = 0xFFFFFF, .description = "Periods after its last value"},
    {.offset = kPselOut0, .name = "PSEL_OUT", .access = ReadWrite, .reset = 0xFFFFFFFF, .write_mask = 0x8000003F,
     .count = Pwm::kChannels, .description = "Pin of output n", .fields = kPselFields},
};
// clang-format on

uint32_t seq_reg(unsigned seq, uint32_t field) { return kSeq0 + seq * kSeqStride + field; }

}  // namespace

const Model kPwmModel{"PWM", "Pulse width modulation unit", kRegisters, make_model<Pwm>};

Pwm::Pwm(const ModelContext& context)
    : Peripheral(context, kRegisters), period_end_(context.events), edge_(context.events) {
    driven_pin_.fill(-1);
}

uint32_t Pwm::tick_cycles() const { return kCyclesPerBaseTick << reg(kPrescaler); }
bool Pwm::up_and_down() const { return reg(kMode) & 1; }
uint32_t Pwm::values_per_step() const {
    switch (reg(kDecoder) & 3) {
    case kCommon: return 1;
    case kGrouped: return 2;
    default: return 4;
    }
}

void Pwm::reset_state() {
    period_end_.cancel();
    edge_.cancel();
    play_ = {};
    running_ = stop_requested_ = next_step_ = false;
    pending_seq_ = -1;
    compare_.fill(0);
    driven_pin_.fill(-1);  // the port resets its peripheral-driven pins itself
}

void Pwm::on_write(uint32_t offset, uint32_t value) {
    store(offset, value);
    if (offset == kEnable && !value && running_) stop();  // disabling ends the output at once
}

void Pwm::on_task(uint32_t offset) {
    switch (offset) {
    case kTasksStop:
        if (running_) stop_requested_ = true;
        return;
    case kTasksNextStep: next_step_ = true; return;
    default: break;
    }
    const unsigned seq = offset == kTasksSeqStart1;
    if (!reg(kEnable)) return warn_once(kWarnDisabled, name() + ": SEQSTART while disabled: ignored");
    play_.loops = 0;
    if (running_) {
        pending_seq_ = int(seq);
        return;
    }
    running_ = true;  // before the load, whose SEQEND may stop it by a shortcut
    start_sequence(seq);
    begin_period();
}

void Pwm::start_sequence(unsigned seq) {
    play_ = Playback{.active = reg(seq_reg(seq, kSeqCnt)) >= values_per_step(), .seq = seq, .loops = play_.loops};
    lines().raise(kSeqStarted0 + seq);
    if (play_.active) load_step();
}

// Loads the values of the step playing into the compare registers.
void Pwm::load_step() {
    const uint32_t per = values_per_step();
    std::array<uint16_t, kChannels> v{};
    const uint32_t address = reg(seq_reg(play_.seq, kSeqPtr)) + 2 * play_.step * per;
    if (!dma_.read(address, reinterpret_cast<uint8_t*>(v.data()), 2 * per)) {
        warn_once(kWarnNotRam, fmt::format("{}: SEQ{}.PTR {:#010x} is not in RAM: the values are not loaded", name(),
                                           play_.seq, reg(seq_reg(play_.seq, kSeqPtr))));
    } else {
        switch (reg(kDecoder) & 3) {
        case kCommon: compare_.fill(v[0]); break;
        case kGrouped: compare_ = {v[0], v[0], v[1], v[1]}; break;
        case kIndividual: compare_ = v; break;
        case kWaveForm: compare_ = {v[0], v[1], v[2], 0}; break;
        }
        countertop_ = (reg(kDecoder) & 3) == kWaveForm ? v[3] & kCompareMask : reg(kCounterTop);
    }
    const uint32_t steps = reg(seq_reg(play_.seq, kSeqCnt)) / per;
    if (play_.step + 1 == steps) lines().raise(kSeqEnd0 + play_.seq);
}

void Pwm::begin_period() {
    if ((reg(kDecoder) & 3) != kWaveForm) countertop_ = reg(kCounterTop);
    const uint32_t top = std::max<uint32_t>(countertop_, 1);
    const uint32_t period_ticks = up_and_down() ? 2 * top : top;
    plan_edges(period_ticks);
    period_end_.schedule_in(uint64_t(period_ticks) * tick_cycles(), [this] { end_period(); });
}

// Each output starts the period at its polarity's level (the other one for
// a compare value of 0) and changes where the counter meets the value: once
// counting up, again counting down in UpAndDown mode.
void Pwm::plan_edges(uint32_t period_ticks) {
    const uint32_t top = period_ticks / (up_and_down() ? 2 : 1);
    const bool wave = (reg(kDecoder) & 3) == kWaveForm;
    edge_count_ = next_edge_ = 0;
    for (unsigned ch = 0; ch < kChannels; ++ch) {
        const uint32_t psel = reg(kPselOut0 + 4 * ch);
        int pin = (psel & kDisconnected) || (wave && ch == 3) ? -1 : int(psel & kPinMask);
        if (pin >= 0 && (psel & kPortBit)) {
            warn_once(kWarnPort, name() + ": PSEL.OUT on port P1: only P0's pins are driven");
            pin = -1;
        }
        if (pin != driven_pin_[ch] && driven_pin_[ch] >= 0 && gpio_)
            gpio_->drive_from_peripheral(driven_pin_[ch], std::nullopt);
        driven_pin_[ch] = pin;
        if (pin < 0) continue;
        const uint32_t comp = compare_[ch] & kCompareMask;
        const bool high_first = compare_[ch] & kPolarity;
        drive(ch, comp == 0 ? !high_first : high_first);
        if (comp == 0 || comp >= top) continue;
        edges_[edge_count_++] = {comp, ch, !high_first};
        if (up_and_down()) edges_[edge_count_++] = {period_ticks - comp, ch, high_first};
    }
    std::sort(edges_.begin(), edges_.begin() + edge_count_,
              [](const Edge& a, const Edge& b) { return a.tick < b.tick; });
    schedule_edge();
}

void Pwm::schedule_edge() {
    edge_.cancel();
    if (next_edge_ == edge_count_) return;
    const Edge edge = edges_[next_edge_];
    edge_.schedule_in(uint64_t(edge.tick - (next_edge_ ? edges_[next_edge_ - 1].tick : 0)) * tick_cycles(), [this] {
        const Edge& e = edges_[next_edge_++];
        drive(e.channel, e.level);
        schedule_edge();
    });
}

void Pwm::drive(unsigned channel, bool level) {
    level_[channel] = level;
    if (gpio_ && driven_pin_[channel] >= 0) gpio_->drive_from_peripheral(driven_pin_[channel], level);
}

void Pwm::end_period() {
    edge_.cancel();
    lines().raise(kPeriodEnd);
    if (stop_requested_) return stop();
    if (pending_seq_ < 0 && play_.active) advance();  // LOOPSDONE_SEQSTARTn may start one
    if (pending_seq_ >= 0) {
        start_sequence(unsigned(pending_seq_));
        pending_seq_ = -1;
    }
    begin_period();
}

void Pwm::advance() {
    const unsigned seq = play_.seq;
    ++play_.periods;
    if (play_.in_end_delay) {
        if (play_.periods < reg(seq_reg(seq, kSeqEndDelay))) return;
        return end_sequence();
    }
    const bool next_step_mode = reg(kDecoder) & kDecoderNextStep;
    if (next_step_mode ? !std::exchange(next_step_, false) : play_.periods <= reg(seq_reg(seq, kSeqRefresh))) return;
    play_.periods = 0;
    const uint32_t steps = reg(seq_reg(seq, kSeqCnt)) / values_per_step();
    if (++play_.step < steps) return load_step();
    if (reg(seq_reg(seq, kSeqEndDelay))) {
        play_.in_end_delay = true;
        return;
    }
    end_sequence();
}

// Past the last value and its end delay: the other sequence of a LOOP
// round, LOOPSDONE after the last round (whose shortcuts may start a
// sequence or stop), or the last value holds.
void Pwm::end_sequence() {
    const uint32_t loop = reg(kLoop);
    play_.active = false;
    if (!loop) return;
    if (play_.seq == 0) return start_sequence(1);
    if (++play_.loops < loop) return start_sequence(0);
    play_.loops = 0;
    lines().raise(kLoopsDone);
}

void Pwm::stop() {
    period_end_.cancel();
    edge_.cancel();
    running_ = stop_requested_ = next_step_ = false;
    pending_seq_ = -1;
    play_ = {};
    for (int& pin : driven_pin_) {
        if (pin >= 0 && gpio_) gpio_->drive_from_peripheral(pin, std::nullopt);
        pin = -1;
    }
    lines().raise(kStopped);
}

void Pwm::dump_state(std::string& out) const {
    if (!running_) return out += "  stopped\n", void();
    out += fmt::format("  running, top {}, compare {:#06x} {:#06x} {:#06x} {:#06x}", countertop_, compare_[0],
                       compare_[1], compare_[2], compare_[3]);
    if (play_.active) out += fmt::format(", sequence {} value {}", play_.seq, play_.step);
    out += '\n';
}

}  // namespace sim
