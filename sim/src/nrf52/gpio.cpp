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
// CONFIG writes are masked with this, so the other bits of a PIN_CNF word read back as zero:
// writing 0xFFFFFFFF stores 0x3070F.
constexpr uint32_t kCnfWritable = 0x3070F;  // DIR, INPUT, PULL, DRIVE, SENSE
constexpr uint32_t kDetectFromLatch = 1;
}  // namespace

// Filling PIN_CNF is enough without a settle(): with no pull and nothing driving, input_level()
// gives 0 for each pin, which is what levels_ starts as.
Gpio::Gpio(const WarningSink& warn) : Peripheral("GPIO P0", 0x1000, warn) { pin_cnf_.fill(kPinCnfReset); }

// external_ is kept, since what drives a pin from outside does not reset with the chip. settle()
// then finds each input buffer disconnected, so sensed() is 0, DETECT falls and previously_sensed_
// is emptied along with LATCH.
void Gpio::reset() {
    out_ = 0;
    dir_ = 0;
    latch_ = 0;
    detect_mode_ = 0;
    pin_cnf_.fill(kPinCnfReset);
    gpiote_.fill(std::nullopt);  // GPIOTE resets with the chip
    settle();
    if (on_output_change) on_output_change();
}

// on_output_change is not called here, because an outside source alters the pin level but not what
// the chip itself drives. A pin number of 32 or more throws from at().
void Gpio::drive_external(unsigned pin, std::optional<bool> level) {
    external_.at(pin) = level;
    settle();
}

void Gpio::drive_from_gpiote(unsigned pin, std::optional<bool> level) {
    gpiote_.at(pin) = level;
    settle();
    if (on_output_change) on_output_change();
}

// The order of the tests is the priority of the drivers: GPIOTE, then the port if DIR is set, then
// the outside source, then the pull. Testing an optional asks whether the pin is driven, not to
// which level, so a pin that GPIOTE holds low returns false here and does not fall through to OUT.
bool Gpio::input_level(unsigned pin) const {
    if (gpiote_[pin]) return *gpiote_[pin];
    if ((dir_ >> pin) & 1) return (out_ >> pin) & 1;
    if (external_[pin]) return *external_[pin];
    return ((pin_cnf_[pin] >> kCnfPullPos) & 3) == kPullUp;
}

uint32_t Gpio::driven() const {
    uint32_t mask = dir_;
    for (unsigned pin = 0; pin < kPins; ++pin)
        if (gpiote_[pin]) mask |= 1u << pin;
    return mask;
}

// The mask suffices because input_level() puts both chip drivers ahead of outside ones, so levels_
// already holds the chip's own level on each driven pin.
uint32_t Gpio::driven_levels() const { return levels_ & driven(); }

uint32_t Gpio::in() const {
    uint32_t value = 0;
    for (unsigned pin = 0; pin < kPins; ++pin)
        if (!(pin_cnf_[pin] & kCnfInputDisconnect) && ((levels_ >> pin) & 1)) value |= 1u << pin;
    return value;
}

// A disconnected input buffer must be skipped before the level is compared; otherwise a pin set to
// sense low would match merely because nothing is read from it.
uint32_t Gpio::sensed() const {
    uint32_t mask = 0;
    for (unsigned pin = 0; pin < kPins; ++pin) {
        if (pin_cnf_[pin] & kCnfInputDisconnect) continue;
        uint32_t sense = (pin_cnf_[pin] >> kCnfSensePos) & 3;
        bool level = (levels_ >> pin) & 1;
        if ((sense == kSenseHigh && level) || (sense == kSenseLow && !level)) mask |= 1u << pin;
    }
    return mask;
}

// Each change of a driver, a pull or SENSE has to end here, as levels_, LATCH and DETECT are
// stored rather than worked out on reading. All the state is updated before either callback runs,
// so a callback that calls levels() or detect() sees the new values. The level report goes out
// before the DETECT edge.
void Gpio::settle() {
    uint32_t levels = 0;
    for (unsigned pin = 0; pin < kPins; ++pin)
        if (input_level(pin)) levels |= 1u << pin;
    uint32_t changed = levels ^ levels_;
    levels_ = levels;
    // A pin latches when its criterion becomes met and stays latched until
    // cleared; clearing while the criterion still holds latches it again.
    uint32_t sensed_now = sensed();
    // Only pins that newly meet their criterion are added. With previously_sensed_ 0x4 and
    // sensed_now 0x6, pin 1 latches now, while pin 2 was latched when it first matched.
    latch_ |= sensed_now & ~previously_sensed_;
    previously_sensed_ = sensed_now;
    bool detect = detect_mode_ == kDetectFromLatch ? latch_ != 0 : sensed_now != 0;
    bool rose = detect && !detect_;
    detect_ = detect;
    if (changed && on_levels_change) on_levels_change(changed);
    if (rose && on_detect_rise) on_detect_rise();
}

// DIR and bit 0 of each PIN_CNF hold the same fact twice, so direction writes go through here to
// keep both in step; the PIN_CNF write below does the reverse.
void Gpio::set_dir(uint32_t dir) {
    dir_ = dir;
    for (unsigned pin = 0; pin < kPins; ++pin) pin_cnf_[pin] = (pin_cnf_[pin] & ~kCnfDir) | ((dir >> pin) & 1);
}

uint32_t Gpio::read_register(uint32_t offset) {
    switch (offset) {
    case kOut: case kOutSet: case kOutClr: return out_;
    case kIn: return in();
    case kDir: case kDirSet: case kDirClr: return dir_;
    case kLatch: return latch_;
    case kDetectMode: return detect_mode_;
    }
    if (offset >= kPinCnf0 && offset < kPinCnf0 + 4 * kPins) return pin_cnf_[(offset - kPinCnf0) / 4];
    return unmodelled_read(offset);
}

void Gpio::write_register(uint32_t offset, uint32_t value) {
    switch (offset) {
    case kOut: out_ = value; break;
    case kOutSet: out_ |= value; break;
    case kOutClr: out_ &= ~value; break;
    case kIn: return;  // read-only
    case kDir: set_dir(value); break;
    case kDirSet: set_dir(dir_ | value); break;
    case kDirClr: set_dir(dir_ & ~value); break;
    case kLatch: {
        // A one clears its bit unless the pin still meets its criterion. With LATCH 0x6,
        // previously_sensed_ 0x4 and 0x6 written, pin 1 is cleared and pin 2 stays, leaving 0x4.
        latch_ = (latch_ & ~value) | (value & previously_sensed_);
        // Bits still latched after a clear give DETECT a new rising edge.
        if (detect_mode_ == kDetectFromLatch && latch_ != 0) detect_ = false;
        settle();
        return;
    }
    // Changing the mode can raise DETECT by itself: if LATCH is non-zero while no pin matches now,
    // selecting the latch as the source makes settle() see a rising edge.
    case kDetectMode: detect_mode_ = value & 1; settle(); return;
    default:
        if (offset >= kPinCnf0 && offset < kPinCnf0 + 4 * kPins) {
            unsigned pin = (offset - kPinCnf0) / 4;
            pin_cnf_[pin] = value & kCnfWritable;
            // Copies the DIR bit of the written word to this pin's place in dir_: writing 1 to
            // PIN_CNF[5] sets bit 5 and leaves the other 31 alone.
            dir_ = (dir_ & ~(1u << pin)) | ((value & kCnfDir) << pin);
            break;
        }
        return unmodelled_write(offset, value);
    }
    settle();
    if (on_output_change) on_output_change();
}

void Gpio::dump(std::string& out) const {
    out += fmt::format("GPIO P0: OUT={:#010x} DIR={:#010x} IN={:#010x} LATCH={:#010x} DETECT={}\n", out_, dir_,
                       in(), latch_, detect_ ? 1 : 0);
    for (unsigned pin = 0; pin < kPins; ++pin)
        if (pin_cnf_[pin] != kPinCnfReset) out += fmt::format("  PIN_CNF[{}]={:#x}\n", pin, pin_cnf_[pin]);
}

}  // namespace sim
