// GPIO P0. A floating input (no pull, nothing driving it) reads 0.
#include "nrf52/gpio.h"

#include <fmt/core.h>

namespace sim {

namespace {
constexpr uint32_t kCnfDir = 1u << 0, kCnfInputDisconnect = 1u << 1;
constexpr uint32_t kCnfPullPos = 2, kPullDown = 1, kPullUp = 3;
constexpr uint32_t kCnfWritable = 0x3070F;  // DIR, INPUT, PULL, DRIVE, SENSE
}  // namespace

Gpio::Gpio(const WarningSink& warn) : Peripheral("GPIO P0", 0x1000, warn) { pin_cnf_.fill(kPinCnfReset); }

void Gpio::reset() {
    out_ = 0;
    dir_ = 0;
    pin_cnf_.fill(kPinCnfReset);
    if (on_output_change) on_output_change();
}

void Gpio::drive_external(unsigned pin, std::optional<bool> level) { external_.at(pin) = level; }

bool Gpio::input_level(unsigned pin) const {
    if ((dir_ >> pin) & 1) return (out_ >> pin) & 1;
    if (external_[pin]) return *external_[pin];
    return ((pin_cnf_[pin] >> kCnfPullPos) & 3) == kPullUp;
}

uint32_t Gpio::in() const {
    uint32_t value = 0;
    for (unsigned pin = 0; pin < kPins; ++pin)
        if (!(pin_cnf_[pin] & kCnfInputDisconnect) && input_level(pin)) value |= 1u << pin;
    return value;
}

void Gpio::set_dir(uint32_t dir) {
    dir_ = dir;
    for (unsigned pin = 0; pin < kPins; ++pin) pin_cnf_[pin] = (pin_cnf_[pin] & ~kCnfDir) | ((dir >> pin) & 1);
}

uint32_t Gpio::read_register(uint32_t offset) {
    switch (offset) {
    case kOut: case kOutSet: case kOutClr: return out_;
    case kIn: return in();
    case kDir: case kDirSet: case kDirClr: return dir_;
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
    default:
        if (offset >= kPinCnf0 && offset < kPinCnf0 + 4 * kPins) {
            unsigned pin = (offset - kPinCnf0) / 4;
            pin_cnf_[pin] = value & kCnfWritable;
            dir_ = (dir_ & ~(1u << pin)) | ((value & kCnfDir) << pin);
            break;
        }
        return unmodelled_write(offset, value);
    }
    if (on_output_change) on_output_change();
}

void Gpio::dump(std::string& out) const {
    out += fmt::format("GPIO P0: OUT={:#010x} DIR={:#010x} IN={:#010x}\n", out_, dir_, in());
    for (unsigned pin = 0; pin < kPins; ++pin)
        if (pin_cnf_[pin] != kPinCnfReset) out += fmt::format("  PIN_CNF[{}]={:#x}\n", pin, pin_cnf_[pin]);
}

}  // namespace sim
