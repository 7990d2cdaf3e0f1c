// SAADC: START takes RESULT.PTR and MAXCNT; each SAMPLE converts every
// channel whose PSELP is connected, in channel order, each taking its
// TACQ and a conversion, and writes the results to RAM as 16-bit words by
// EasyDMA, END once MAXCNT are there. The register map is
// storage-buses-facts.md's (3.4); the notes give neither the conversion
// time nor the calibration's (gaps): 2 us and 100 us are this model's
// choices. The transfer function is the datasheet's, which the
// notes do not cover: RESULT = (V(P) - V(N)) * GAIN / REFERENCE *
// 2^(RESOLUTION - m), m = 0 single-ended (N at ground), 1 differential;
// REFERENCE is 0.6 V (internal) or VDD / 4. The inputs are ideal: no
// offset, no noise, so calibration and oversampling change nothing but the
// timing, and RESP/RESN (the input's resistor ladder) have no effect. An
// input above VDD or below ground reads as the rail it passes.
#include "nrf52/saadc.h"

#include "nrf52/core_clock.h"
#include "nrf52/easy_dma.h"
#include "time/scheduled_event.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/core.h>

namespace sim {

namespace {

constexpr uint32_t kTasksStart = 0x000, kTasksSample = 0x004, kTasksStop = 0x008, kTasksCalibrate = 0x00C;
// Event n has its register at 0x100 + 4 * n. From 6 on they go in pairs per channel, high limit
// then low: channel 3 has 12 and 13.
constexpr unsigned kStarted = 0, kEnd = 1, kDone = 2, kResultDone = 3, kCalibrateDone = 4, kStopped = 5, kLimitH0 = 6;
constexpr uint32_t kStatus = 0x400, kEnable = 0x500, kCh0 = 0x510, kChStride = 0x10, kResolution = 0x5F0,
                   kOversample = 0x5F4, kSampleRate = 0x5F8, kResultPtr = 0x62C, kResultMaxCnt = 0x630,
                   kResultAmount = 0x634;
constexpr uint32_t kPselP = 0x0, kPselN = 0x4, kConfig = 0x8, kLimit = 0xC;
constexpr unsigned kChannels = 8;
constexpr uint32_t kPselVdd = 9;
constexpr uint32_t kConfigRefVdd = 1u << 12, kConfigDiff = 1u << 20, kConfigBurst = 1u << 24;
constexpr uint32_t kSampleRateTimers = 1u << 12;
// Indexed by the three GAIN bits of CONFIG, so all eight values have an entry.
constexpr double kGains[] = {1.0 / 6, 1.0 / 5, 1.0 / 4, 1.0 / 3, 1.0 / 2, 1, 2, 4};
// TACQ is three bits wide but names six times; the last two entries repeat 40 us so that every
// value the field can hold stays inside the table.
constexpr unsigned kTacqUs[] = {3, 5, 10, 15, 20, 40, 40, 40};
constexpr unsigned kResolutionBits[] = {8, 10, 12, 14};
// At 64 MHz these are 128 and 6400 core cycles.
constexpr uint64_t kConversionCycles = kCoreClock.cycles_from_us(2),
                   kCalibrationCycles = kCoreClock.cycles_from_us(100);
constexpr double kInternalReference = 0.6;
// warn_once keys
constexpr uint32_t kWarnNotStarted = 1, kWarnDisabled = 2, kWarnTimers = 3, kWarnNotRam = 4, kWarnFull = 5,
                   kWarnCalibrateRunning = 6, kWarnRail = 7;

constexpr Field kConfigFields[] = {
    {"RESP", 0, 2, "Positive input's resistor: 0 bypass, 1 pull-down, 2 pull-up, 3 VDD/2"},
    {"RESN", 4, 2, "Negative input's resistor"},
    {"GAIN", 8, 3, "1/6, 1/5, 1/4, 1/3, 1/2, 1, 2, 4"},
    {"REFSEL", 12, 1, "0 internal 0.6 V, 1 VDD/4"},
    {"TACQ", 16, 3, "3, 5, 10, 15, 20, 40 us"},
    {"MODE", 20, 1, "0 single-ended, 1 differential"},
    {"BURST", 24, 1, "1: a SAMPLE takes every oversampled conversion"},
};
constexpr Field kLimitFields[] = {{"LOW", 0, 16, "Signed"}, {"HIGH", 16, 16, "Signed"}};

// One channel's four registers. CONFIG's write mask covers just the bits in kConfigFields, and its
// reset value selects TACQ 2, which is 10 us, with gain 1/6, the internal reference and
// single-ended mode. LIMIT resets to 32767 and -32768, beyond any code a conversion gives, so no
// limit event comes until firmware narrows them.
#define SAADC_CHANNEL(n)                                                                                             \
    {.offset = kCh0 + (n)*kChStride + kPselP,                                                                        \
     .name = "CH" #n "_PSELP",                                                                                       \
     .access = ReadWrite,                                                                                            \
     .write_mask = 0x1F,                                                                                             \
     .description = "Positive input: 0 none, 1-8 AIN0-7, 9 VDD"},                                                    \
        {.offset = kCh0 + (n)*kChStride + kPselN,                                                                    \
         .name = "CH" #n "_PSELN",                                                                                   \
         .access = ReadWrite,                                                                                        \
         .write_mask = 0x1F,                                                                                         \
         .description = "Negative input (differential)"},                                                            \
        {.offset = kCh0 + (n)*kChStride + kConfig,                                                                   \
         .name = "CH" #n "_CONFIG",                                                                                  \
         .access = ReadWrite,                                                                                        \
         .reset = 0x00020000,                                                                                        \
         .write_mask = 0x01171733,                                                                                   \
         .description = "Channel configuration",                                                                     \
         .fields = kConfigFields},                                                                                   \
    {                                                                                                                \
        .offset = kCh0 + (n)*kChStride + kLimit, .name = "CH" #n "_LIMIT", .access = ReadWrite, .reset = 0x7FFF8000, \
        .description = "Limits for LIMITH and LIMITL", .fields = kLimitFields                                        \
    }

using enum Access;
// clang-format off
constexpr Register kRegisters[] = {
    {.offset = kTasksStart, .name = "TASKS_START", .access = Task, .description = "Take the result buffer"},
    {.offset = kTasksSample, .name = "TASKS_SAMPLE", .access = Task, .description = "Convert the channels"},
    {.offset = kTasksStop, .name = "TASKS_STOP", .access = Task, .description = "Stop"},
    {.offset = kTasksCalibrate, .name = "TASKS_CALIBRATEOFFSET", .access = Task, .description = "Calibrate the offset"},
    {.offset = 0x100, .name = "EVENTS_STARTED", .access = Event, .description = "The buffer is taken"},
    {.offset = 0x104, .name = "EVENTS_END", .access = Event, .description = "The buffer is full"},
    {.offset = 0x108, .name = "EVENTS_DONE", .access = Event, .description = "A conversion is done"},
    {.offset = 0x10C, .name = "EVENTS_RESULTDONE", .access = Event, .description = "A result is in RAM"},
    {.offset = 0x110, .name = "EVENTS_CALIBRATEDONE", .access = Event, .description = "Calibration done"},
    {.offset = 0x114, .name = "EVENTS_STOPPED", .access = Event, .description = "Stopped"},
    {.offset = 0x118, .name = "EVENTS_CH_LIMIT", .access = Event, .count = 2 * kChannels,
     .description = "CH[n/2].LIMITH (even n) and LIMITL (odd n)"},
    intenset(),
    intenclr(),
    {.offset = kStatus, .name = "STATUS", .access = ReadOnly, .hooks = hook::kComputed,
     .description = "1 while converting"},
    {.offset = kEnable, .name = "ENABLE", .access = ReadWrite, .write_mask = 1, .description = "1: enabled"},
    SAADC_CHANNEL(0),
    SAADC_CHANNEL(1),
    SAADC_CHANNEL(2),
    SAADC_CHANNEL(3),
    SAADC_CHANNEL(4),
    SAADC_CHANNEL(5),
    SAADC_CHANNEL(6),
    SAADC_CHANNEL(7),
    {.offset = kResolution, .name = "RESOLUTION", .access = ReadWrite, .reset = 1, .write_mask = 7,
     .description = "8, 10, 12, 14 bits"},
    {.offset = kOversample, .name = "OVERSAMPLE", .access = ReadWrite, .write_mask = 0xF,
     .description = "2^n samples averaged"},
    {.offset = kSampleRate, .name = "SAMPLERATE", .access = ReadWrite, .write_mask = 0x17FF,
     .description = "CC[10:0], MODE[12] 0 task, 1 timers"},
    {.offset = kResultPtr, .name = "RESULT_PTR", .access = ReadWrite, .description = "Result buffer in RAM"},
    {.offset = kResultMaxCnt, .name = "RESULT_MAXCNT", .access = ReadWrite, .write_mask = 0x7FFF,
     .description = "Its size in 16-bit words"},
    {.offset = kResultAmount, .name = "RESULT_AMOUNT", .access = ReadOnly, .description = "Words written"},
};
// clang-format on
#undef SAADC_CHANNEL

// CONFIG of channel 2 is 0x510 + 2 * 0x10 + 0x8 = 0x538.
uint32_t ch_reg(unsigned ch, uint32_t field) { return kCh0 + ch * kChStride + field; }

// START copies the buffer's address and size, SAMPLE walks the connected channels one scheduled
// conversion at a time, and each finished result goes through write_result(), which advances
// RESULT.AMOUNT and raises the events. That register is also the write position in RAM.
class Saadc : public Peripheral {
public:
    explicit Saadc(const ModelContext& context)
        : Peripheral(context, kRegisters),
          environment_(context.environment),
          events_(context.events),
          conversion_(context.events),
          calibration_(context.events) {}

    void attach_bus(Bus& bus) override { dma_.attach(bus); }
    // Covers only work with an end already on the event queue. A converter that is started but
    // waiting for a SAMPLE is not busy.
    bool busy() const override { return conversion_.pending() || calibration_.pending(); }

private:
    // The offset needs no check, as STATUS is the only register hooked as computed. A running
    // calibration does not show in it.
    uint32_t computed(uint32_t) const override { return conversion_.pending(); }

    void on_task(uint32_t offset) override {
        // Comes before the switch, so even STOP raises no event while disabled.
        if (!reg(kEnable)) return warn_once(kWarnDisabled, name() + ": task while disabled: ignored");
        switch (offset) {
        case kTasksStart: return start();
        case kTasksSample: return sample();
        case kTasksStop:
            // Cancelling drops the conversion under way with its result, and the channels after
            // it, since each is scheduled only by the one before. Results already in RAM and
            // RESULT.AMOUNT stay. A calibration runs on.
            conversion_.cancel();
            started_ = false;
            return lines().raise(kStopped);
        // Only CALIBRATEOFFSET is left: the table has four tasks.
        default: return calibrate();
        }
    }

    void start() {
        if (reg(kSampleRate) & kSampleRateTimers)
            warn_once(kWarnTimers, name() + ": SAMPLERATE.MODE Timers is not modelled: only SAMPLE tasks convert");
        started_ = true;
        // Copied here, so firmware may write the next buffer's address and size while this one
        // fills; they count from the next START.
        ptr_ = reg(kResultPtr);
        maxcnt_ = reg(kResultMaxCnt);
        store(kResultAmount, 0);
        // Samples left from an oversampling group that never completed must not enter the new
        // buffer's first mean.
        sums_.fill(0);
        counts_.fill(0);
        lines().raise(kStarted);
    }

    void sample() {
        if (!started_) return warn_once(kWarnNotStarted, name() + ": SAMPLE before START: ignored");
        // A SAMPLE during a conversion is dropped, not queued. Scheduling again would disturb the
        // channel walk under way.
        if (conversion_.pending()) return;
        // With MAXCNT 0 this holds from the start, so such a buffer takes no SAMPLE.
        if (reg(kResultAmount) >= maxcnt_)
            return warn_once(kWarnFull, name() + ": SAMPLE with the result buffer full: START a new one");
        convert_from(0);
    }

    // The next connected channel from `ch` on; the SAMPLE ends past the last.
    void convert_from(unsigned ch) {
        while (ch < kChannels && reg(ch_reg(ch, kPselP)) == 0) ++ch;
        // Ends the walk with nothing scheduled. With no channel connected the SAMPLE ends here at
        // once, raising no event.
        if (ch == kChannels) return;
        const uint32_t config = reg(ch_reg(ch, kConfig));
        // With OVERSAMPLE 2, BURST takes 4 samples in one SAMPLE. Without it each SAMPLE adds one,
        // and the result comes with the fourth.
        const unsigned samples = config & kConfigBurst ? 1u << oversample() : 1;
        // With the reset configuration a sample takes 10 + 2 us, or 768 cycles; a burst of 4 takes
        // 3072.
        const uint64_t cycles = samples * (kCoreClock.cycles_from_us(kTacqUs[(config >> 16) & 7]) + kConversionCycles);
        // The inputs are read when the time is up, not when it begins, so all samples of a burst
        // see the voltage at that one cycle. The sample count is fixed at scheduling, to match the
        // time charged for it.
        conversion_.schedule_in(cycles, [this, ch, samples] {
            for (unsigned i = 0; i < samples; ++i) {
                sums_[ch] += measure(ch);
                ++counts_[ch];
                lines().raise(kDone);
            }
            // Not an equality test: OVERSAMPLE can be lowered between two SAMPLEs, leaving more
            // samples than the new setting asks for. The mean divides by the number really taken,
            // so it holds then too.
            if (counts_[ch] >= 1u << oversample()) {
                const double mean = sums_[ch] / counts_[ch];
                sums_[ch] = 0;
                counts_[ch] = 0;
                write_result(ch, code(ch, mean));
            }
            // Continues the walk even when this channel's oversampling group is not complete yet,
            // so every connected channel gets its samples from each SAMPLE.
            convert_from(ch + 1);
        });
    }

    // The register takes values up to 15; those above 8 act as 8, which is 256 samples.
    unsigned oversample() const { return std::min<uint32_t>(reg(kOversample), 8); }

    double input_volts(uint32_t psel) {
        const uint64_t now = events_.now();
        const double vdd = environment_.vdd.at(now);
        // The supply is its own rail and needs no clamping. It has to be sorted out before the
        // next test, which leaves 1 to 8, so that psel - 1 is an index from 0 to 7.
        if (psel == kPselVdd) return vdd;
        // An unconnected input, or one of the selections from 10 to 31, reads as ground.
        if (psel == 0 || psel > kPselVdd) return 0.0;
        const double volts = environment_.analog_inputs[psel - 1].at(now);
        if (volts > vdd || volts < 0)
            warn_once(kWarnRail,
                      fmt::format("{}: AIN{} at {} V is beyond the supply's rails (0 to {} V): read as the rail",
                                  name(), psel - 1, volts, vdd));
        return std::clamp(volts, 0.0, vdd);
    }

    // One conversion's input voltage, P against N.
    double measure(unsigned ch) {
        const uint32_t config = reg(ch_reg(ch, kConfig));
        const double p = input_volts(reg(ch_reg(ch, kPselP)));
        // Each input is held to the rails by itself before the subtraction. P at 1 V and N at 2 V
        // give -1 V; single-ended mode never looks at PSELN.
        return config & kConfigDiff ? p - input_volts(reg(ch_reg(ch, kPselN))) : p;
    }

    // At 12 bits, gain 1/6 and the internal reference, 3.0 V single-ended gives 3.0 / 6 / 0.6 *
    // 4096 = 3413.3, so 3413.
    int16_t code(unsigned ch, double volts) const {
        const uint32_t config = reg(ch_reg(ch, kConfig));
        // VDD is taken at the cycle of the conversion, so with this reference a supply that moves
        // changes the scale along with it.
        const double reference = config & kConfigRefVdd ? environment_.vdd.at(events_.now()) / 4 : kInternalReference;
        // RESOLUTION holds three bits, and values above 3 act as 14 bits. Differential mode gives
        // one bit to the sign: at 12 bits the codes run from -2048 to 2047.
        const unsigned bits = kResolutionBits[std::min<uint32_t>(reg(kResolution), 3)] - (config & kConfigDiff ? 1 : 0);
        const double full = double(1u << bits);
        const double value = std::floor(volts * kGains[(config >> 8) & 7] / reference * full);
        // The clamp comes before the cast, since converting a double that does not fit in int16_t
        // is undefined. 3 V at gain 4 and 12 bits would be 81920 and becomes 4095. The widest
        // code, 16383, fits.
        return int16_t(std::clamp(value, -full, full - 1));
    }

    void write_result(unsigned ch, int16_t value) {
        const uint32_t amount = reg(kResultAmount);
        // The address comes from the pointer START took, two bytes a result: the fourth goes to
        // ptr_ + 6.
        if (!dma_.write(ptr_ + 2 * amount, reinterpret_cast<const uint8_t*>(&value), 2))
            warn_once(kWarnNotRam,
                      fmt::format("{}: RESULT.PTR {:#010x} is not in RAM: the results are lost", name(), ptr_));
        // Counts the result even if RAM did not take it, so END still comes and firmware waiting
        // for it gets on.
        store(kResultAmount, amount + 1);
        lines().raise(kResultDone);
        const uint32_t limit = reg(ch_reg(ch, kLimit));
        // Both halves are cast to signed 16 bits before comparing, and a result equal to a limit
        // raises its event. For channel 2 these are events 10 and 11.
        if (value >= int16_t(limit >> 16)) lines().raise(kLimitH0 + 2 * ch);
        if (value <= int16_t(limit & 0xFFFF)) lines().raise(kLimitH0 + 2 * ch + 1);
        // Equality raises END once per buffer, after the last result's RESULTDONE and limit
        // events.
        if (amount + 1 == maxcnt_) lines().raise(kEnd);
    }

    void calibrate() {
        // Only warns: the calibration goes ahead and the results in RAM stay as they are.
        if (started_ && reg(kResultAmount) < maxcnt_)
            warn_once(kWarnCalibrateRunning, name() +
                                                 ": CALIBRATEOFFSET between START and END: on the chip the "
                                                 "results in RAM are corrupted (anomaly 252)");
        // A second task while one calibration runs neither restarts it nor adds another
        // CALIBRATEDONE.
        if (!calibration_.pending())
            calibration_.schedule_in(kCalibrationCycles, [this] { lines().raise(kCalibrateDone); });
    }

    void reset_state() override {
        // Both callbacks act on this object, so one left queued would write a result or raise an
        // event after the reset.
        conversion_.cancel();
        calibration_.cancel();
        started_ = false;
        ptr_ = maxcnt_ = 0;
        sums_.fill(0);
        counts_.fill(0);
    }

    void dump_state(std::string& out) const override {
        out += fmt::format("  {}, {} of {} results at {:#010x}{}\n", started_ ? "started" : "not started",
                           reg(kResultAmount), maxcnt_, ptr_, conversion_.pending() ? ", converting" : "");
    }

    // Held by reference, so the environment must outlive the model; its voltages are looked up at
    // each conversion.
    const Environment& environment_;
    EventQueue& events_;
    EasyDma dma_;
    ScheduledEvent conversion_, calibration_;
    bool started_ = false;
    uint32_t ptr_ = 0, maxcnt_ = 0;  // as START took them
    // Oversampling: the samples summed so far per channel.
    std::array<double, kChannels> sums_{};
    // Without BURST these carry over from one SAMPLE to the next, until the group is complete.
    std::array<unsigned, kChannels> counts_{};
};

}  // namespace

const Model kSaadcModel{"SAADC", "Successive approximation analog-to-digital converter", kRegisters, make_model<Saadc>};

}  // namespace sim
