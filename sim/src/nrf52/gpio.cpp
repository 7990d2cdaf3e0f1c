// GPIO P0. A floating input (no pull, nothing driving it) reads 0. The pin
// levels are recomputed after every change (settle), which is where LATCH
// and DETECT follow them; SENSE needs the pin's input buffer connected.
#include "nrf52/gpio.h"

#include <fmt/core.h>

namespace sim {

namespace {
constexpr uint32_t kCnfDir = 1u << 0, kCnfInputDisconnect = 1u << 1;
constexpr uint32_t kCnfPullPos = 2, kPullUp = 3;
constexpr uint32_t kCnfSensePos = 16, kSenseHigh = 2, kSenseLow = 3;
constexpr uint32_t kCnfWritable = 0x3070F;  // DIR, INPUT, PULL, DRIVE, SENSE
constexpr uint32_t kDetectFromLatch = 1;

constexpr Field kPinCnfFields[] = {
    {"DIR", 0, 1, "1: output"},
    {"INPUT", 1, 1, "1: input buffer disconnected"},
    {"PULL", 2, 2, "0 none, 1 pull-down, 3 pull-up"},
    {"DRIVE", 8, 3, "Drive strength"},
    {"SENSE", 16, 2, "0 disabled, 2 high, 3 low"},
};
constexpr Field kDetectModeFields[] = {{"DETECTMODE", 0, 1, "0: DETECT from the pins, 1: from LATCH"}};

using enum Access;
// clang-format off
constexpr Register kRegisters[] = {
    {.offset = Gpio::kOut, .name = "OUT", .access = ReadWrite, .hooks = hook::kOnWrite,
     .description = "Output levels"},
    {.offset = Gpio::kOutSet, .name = "OUTSET", .access = Set, .description = "Set output bits", .target = Gpio::kOut},
    {.offset = Gpio::kOutClr, .name = "OUTCLR", .access = Clear, .description = "Clear output bits",
     .target = Gpio::kOut},
    {.offset = Gpio::kIn, .name = "IN", .access = ReadOnly, .hooks = hook::kComputed,
     .description = "Input levels (pins with their input buffer connected)"},
    {.offset = Gpio::kDir, .name = "DIR", .access = ReadWrite, .hooks = hook::kOnWrite,
     .description = "Pin directions (1: output)"},
    {.offset = Gpio::kDirSet, .name = "DIRSET", .access = Set, .description = "Set direction bits",
     .target = Gpio::kDir},
    {.offset = Gpio::kDirClr, .name = "DIRCLR", .access = Clear, .description = "Clear direction bits",
     .target = Gpio::kDir},
    {.offset = Gpio::kLatch, .name = "LATCH", .access = WriteOneToClear, .hooks = hook::kOnWrite,
     .description = "Pins whose SENSE criterion was met"},
    {.offset = Gpio::kDetectMode, .name = "DETECTMODE", .access = ReadWrite, .write_mask = 1,
     .hooks = hook::kOnWrite, .description = "Where DETECT comes from", .fields = kDetectModeFields},
    {.offset = Gpio::kPinCnf0, .name = "PIN_CNF", .access = ReadWrite, .reset = Gpio::kPinCnfReset,
     .write_mask = kCnfWritable, .hooks = hook::kOnWrite, .count = kPerChannel,
     .description = "Configuration of pin n", .fields = kPinCnfFields},
};
// clang-format on

}  // namespace

const Model kGpioModel{"GPIO", "General purpose input and output port", kRegisters, make_model<Gpio>};

Gpio::Gpio(const ModelContext& context) : Peripheral(context, kRegisters) {}

// external_ is left alone, so sources outside the chip keep driving their pins across a reset.
// With PIN_CNF at its reset value no input buffer is connected, so settle also brings
// previously_sensed_ back to 0.
void Gpio::reset_state() {
    owned_.fill(std::nullopt);  // GPIOTE and the PWMs reset with the chip
    gpiote_inputs_ = 0;
    settle();
    if (on_output_change) on_output_change();
}

// An outside source changes what pins read but not what the chip drives, so on_output_change is
// not called. A pin of 32 or more makes at() throw.
void Gpio::drive_external(unsigned pin, std::optional<bool> level) {
    external_.at(pin) = level;
    settle();
}

void Gpio::drive_from_peripheral(unsigned pin, std::optional<bool> level) {
    owned_.at(pin) = level;
    settle();
    if (on_output_change) on_output_change();
}

// Masks the pin out of DIR's effect without touching the register, so the port drives it again as
// DIR says once it is handed back.
void Gpio::take_input_for_gpiote(unsigned pin, bool taken) {
    gpiote_inputs_ = taken ? gpiote_inputs_ | 1u << pin : gpiote_inputs_ & ~(1u << pin);
    settle();
    if (on_output_change) on_output_change();
}

// The first source that applies wins: an owning peripheral, the port's output, an outside driver,
// then the pull. An outside level therefore has no effect on a pin the chip drives.
bool Gpio::input_level(unsigned pin) const {
    if (owned_[pin]) return *owned_[pin];
    if ((dir() & ~gpiote_inputs_) >> pin & 1) return (out() >> pin) & 1;
    if (external_[pin]) return *external_[pin];
    return ((pin_cnf(pin) >> kCnfPullPos) & 3) == kPullUp;
}

// An owned pin counts by having a level at all, so one driven low is included.
uint32_t Gpio::driven() const {
    uint32_t mask = dir() & ~gpiote_inputs_;
    for (unsigned pin = 0; pin < kPins; ++pin)
        if (owned_[pin]) mask |= 1u << pin;
    return mask;
}

// For a driven pin input_level yields the driven level itself, so masking the settled levels is
// enough.
uint32_t Gpio::driven_levels() const { return levels_ & driven(); }

uint32_t Gpio::in() const {
    uint32_t value = 0;
    for (unsigned pin = 0; pin < kPins; ++pin)
        if (!(pin_cnf(pin) & kCnfInputDisconnect) && ((levels_ >> pin) & 1)) value |= 1u << pin;
    return value;
}

uint32_t Gpio::sensed() const {
    uint32_t mask = 0;
    for (unsigned pin = 0; pin < kPins; ++pin) {
        if (pin_cnf(pin) & kCnfInputDisconnect) continue;
        uint32_t sense = (pin_cnf(pin) >> kCnfSensePos) & 3;
        bool level = (levels_ >> pin) & 1;
        if ((sense == kSenseHigh && level) || (sense == kSenseLow && !level)) mask |= 1u << pin;
    }
    return mask;
}

// The order matters: sensed reads levels_, so that is stored first, and the callbacks run last so
// that they find the new levels, LATCH and DETECT in place.
void Gpio::settle() {
    uint32_t levels = 0;
    for (unsigned pin = 0; pin < kPins; ++pin)
        if (input_level(pin)) levels |= 1u << pin;
    uint32_t changed = levels ^ levels_;
    levels_ = levels;
    // A pin latches when its criterion becomes met and stays latched until
    // cleared; clearing while the criterion still holds latches it again.
    uint32_t sensed_now = sensed();
    // Only a criterion that was not met at the previous settle sets a latch. If sensed pins go
    // from 0x1 to 0x9, just 0x8 is added.
    store(kLatch, reg(kLatch) | (sensed_now & ~previously_sensed_));
    previously_sensed_ = sensed_now;
    bool detect = reg(kDetectMode) == kDetectFromLatch ? reg(kLatch) != 0 : sensed_now != 0;
    bool rose = detect && !detect_;
    detect_ = detect;
    if (changed && on_levels_change) on_levels_change(changed);
    if (rose && on_detect_rise) on_detect_rise();
}

// Copies each direction bit into the DIR bit of that pin's PIN_CNF, so both views agree. The DIR
// bit is bit 0, so the shifted-down bit needs no further placing.
void Gpio::set_dir(uint32_t dir) {
    store(kDir, dir);
    for (unsigned pin = 0; pin < channels(); ++pin) {
        const uint32_t cnf = kPinCnf0 + 4 * pin;
        store(cnf, (reg(cnf) & ~kCnfDir) | ((dir >> pin) & 1));
    }
}

void Gpio::on_write(uint32_t offset, uint32_t value) {
    switch (offset) {
    case kOut: store(kOut, value); break;
    case kDir: set_dir(value); break;
    case kLatch: {
        // A written 1 clears its latch unless the pin still meets its criterion. settle would not
        // latch such a pin again, as it looks for newly met criteria, so the bit is kept here:
        // LATCH 0x6, value 0x6 and previously sensed 0x4 leave 0x4.
        store(kLatch, (reg(kLatch) & ~value) | (value & previously_sensed_));
        // Bits still latched after a clear give DETECT a new rising edge.
        if (reg(kDetectMode) == kDetectFromLatch && reg(kLatch) != 0) detect_ = false;
        settle();
        // LATCH and DETECTMODE do not alter what the port drives, so both cases return before
        // on_output_change.
        return;
    }
    case kDetectMode:
        store(kDetectMode, value);
        // Changing the source can itself raise DETECT, for instance when LATCH holds a bit but no
        // pin is sensed at the moment.
        settle();
        return;
    default: {  // PIN_CNF[n]
        const unsigned pin = (offset - kPinCnf0) / 4;
        store(offset, value);
        // The other half of the mirroring in set_dir: writing PIN_CNF at 0x70C with DIR set gives
        // pin 3 and sets 0x8 in DIR.
        store(kDir, (dir() & ~(1u << pin)) | ((value & kCnfDir) << pin));
        break;
    }
    }
    settle();
    if (on_output_change) on_output_change();
}

}  // namespace sim
