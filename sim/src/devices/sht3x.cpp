// SHT3x. The measurement times are those the research notes give for the
// three repeatabilities (the waits a driver makes: 4, 6 and 15 ms). While
// a measurement runs the part answers no header (a NACK), as it does a
// read header with nothing to send; once read, a result is gone. Commands
// the notes do not give (soft reset, heater, periodic mode, alert limits)
// are NACKed at their second byte, as an unknown command is; the status
// register's bits are not in the notes either, and it reads 0.
#include "devices/sht3x.h"

#include "devices/crc8.h"
#include "nrf52/core_clock.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

constexpr uint16_t kSingleShotHigh = 0x2400, kSingleShotMedium = 0x240B, kSingleShotLow = 0x2416, kReadStatus = 0xF32D,
                   kClearStatus = 0x3041;

uint64_t measurement_cycles(uint16_t command) {
    switch (command) {
    case kSingleShotHigh: return kCoreClock.cycles_from_ms(15);
    case kSingleShotMedium: return kCoreClock.cycles_from_ms(6);
    default: return kCoreClock.cycles_from_ms(4);
    }
}

uint16_t to_raw(double fraction) { return uint16_t(std::clamp(std::lround(fraction * 65535.0), 0l, 65535l)); }

}  // namespace

Sht3x::Sht3x(EventQueue& events, const Environment& environment, Fault fault)
    : environment_(environment), fault_(fault), measurement_(events) {}

uint16_t Sht3x::raw_temperature(double celsius) { return to_raw((celsius + 45.0) / 175.0); }
uint16_t Sht3x::raw_humidity(double percent) { return to_raw(percent / 100.0); }

bool Sht3x::start(bool read) {
    command_bytes_ = 0;
    reading_ = read;
    if (measuring()) return false;
    return !read || output_next_ < output_size_;
}

bool Sht3x::write(uint8_t byte) {
    if (reading_ || command_bytes_ == command_.size() || fault_ == Fault::NackData) return false;
    command_[command_bytes_++] = byte;
    if (command_bytes_ < command_.size()) return true;
    const uint16_t code = uint16_t(command_[0] << 8 | command_[1]);
    switch (code) {
    case kSingleShotHigh:
    case kSingleShotMedium:
    case kSingleShotLow:
        output_size_ = output_next_ = 0;
        measurement_.schedule_in(measurement_cycles(code), [this] {
            set_output(raw_temperature(environment_.temperature_celsius), raw_humidity(environment_.humidity_percent),
                       2);
        });
        return true;
    case kReadStatus: set_output(0, 0, 1); return true;
    case kClearStatus: return true;
    default: return false;
    }
}

void Sht3x::set_output(uint16_t first, uint16_t second, unsigned words) {
    const uint16_t values[] = {first, second};
    for (unsigned word = 0; word < words; ++word) {
        uint8_t* out = &output_[3 * word];
        out[0] = uint8_t(values[word] >> 8);
        out[1] = uint8_t(values[word]);
        out[2] = sensor_crc8(out, 2);
    }
    if (fault_ == Fault::BadCrc) output_[2] ^= 0x01;
    output_size_ = 3 * words;
    output_next_ = 0;
}

uint8_t Sht3x::read(bool ack) {
    const uint8_t byte = output_next_ < output_size_ ? output_[output_next_++] : 0xFF;
    if (!ack) output_next_ = output_size_;  // the controller's NACK ends the frame
    return byte;
}

void Sht3x::stop() {
    if (reading_) output_next_ = output_size_;  // read once
    reading_ = false;
    command_bytes_ = 0;
}

}  // namespace sim
