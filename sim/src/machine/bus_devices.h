// The devices a DK carries on its I2C and SPI wires, attached from the
// command line: `--i2c ADDR=PART[,FAULT]` puts a part at a 7-bit address
// on the I2C bus every TWIM reaches, `--spi CS=PART[,file=PATH]` puts one
// on the SPI bus behind chip-select pin CS (P0.n). The parts are those of
// devices/: sht31 (faults hold-scl, nack-data, bad-crc) and w25q16.
#pragma once

#include "bus/i2c_bus.h"
#include "bus/spi_bus.h"
#include "devices/sht3x.h"
#include "devices/spi_nor.h"
#include "machine/environment.h"

#include <memory>
#include <string>
#include <vector>

namespace sim {

struct I2cDeviceOption {
    uint8_t address;
    Sht3x::Fault fault;
};
struct SpiDeviceOption {
    unsigned cs_pin;
    std::string file;
};

// Throws BoardOptionError for a malformed device, naming the option.
I2cDeviceOption parse_i2c_device(const std::string& text);
SpiDeviceOption parse_spi_device(const std::string& text);
// For --help.
extern const char* const kBusDevicesHelp;

class BusDevices {
public:
    // Throws BoardOptionError for a flash file that cannot be used.
    BusDevices(EventQueue& events, const Environment& environment, const std::vector<I2cDeviceOption>& i2c,
               const std::vector<SpiDeviceOption>& spi);

    const I2cBus& i2c() const { return i2c_; }
    SpiBus& spi() { return spi_; }
    // The chip-select pins, which the board pulls up (the chip drives them
    // once they are outputs).
    const std::vector<unsigned>& cs_pins() const { return cs_pins_; }

private:
    I2cBus i2c_;
    SpiBus spi_;
    std::vector<std::unique_ptr<Sht3x>> sensors_;
    std::vector<std::unique_ptr<SpiNor>> flashes_;
    std::vector<unsigned> cs_pins_;
};

}  // namespace sim
