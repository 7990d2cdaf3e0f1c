// A Sensirion SHT3x temperature and humidity sensor (SHT31) on I2C, at
// 0x44 (ADDR low) or 0x45: 16-bit commands sent MSB first, single-shot
// measurements without clock stretching, the status register, and the
// 6-byte frame T_msb T_lsb CRC RH_msb RH_lsb CRC. Readings follow the
// board's environment (--temperature, --humidity, input-script steps) at
// the moment a measurement ends. Facts: research/storage-buses-facts.md, 6.1.
#pragma once

#include "bus/i2c_bus.h"
#include "machine/environment.h"
#include "time/scheduled_event.h"

#include <array>
#include <cstdint>

namespace sim {

class Sht3x : public I2cTarget {
public:
    // How the part misbehaves, for drivers' error paths.
    enum class Fault : uint8_t { None, HoldScl, NackData, BadCrc };
    static constexpr uint8_t kDefaultAddress = 0x44;

    Sht3x(EventQueue& events, const Environment& environment, Fault fault = Fault::None);

    bool start(bool read) override;
    bool write(uint8_t byte) override;
    uint8_t read(bool ack) override;
    void stop() override;
    bool holds_scl() const override { return fault_ == Fault::HoldScl; }

    bool measuring() const { return measurement_.pending(); }
    // Raw readings for a temperature and a humidity, as the part converts
    // them: S = (T + 45) / 175 * 65535 and S = RH / 100 * 65535, rounded
    // and limited to 16 bits.
    static uint16_t raw_temperature(double celsius);
    static uint16_t raw_humidity(double percent);

private:
    void command(uint16_t code);
    void set_output(uint16_t first, uint16_t second, unsigned words);

    const Environment& environment_;
    const Fault fault_;
    ScheduledEvent measurement_;
    std::array<uint8_t, 2> command_{};
    unsigned command_bytes_ = 0;
    bool reading_ = false;
    std::array<uint8_t, 6> output_{};
    unsigned output_size_ = 0, output_next_ = 0;
};

}  // namespace sim
