// Parsing the bus options and building the parts they name.
#include "machine/bus_devices.h"

#include "machine/board_types.h"

#include <fmt/core.h>

#include <charconv>
#include <optional>

namespace sim {

namespace {

// Accepts the text only when all of it is digits of the base. from_chars stops at the first
// foreign character, so "4g" in base 16 parses as 4 but leaves the end short and is refused; a
// value too big for unsigned comes back as an error. Signs and a "0x" prefix are not accepted, so
// callers strip the prefix first.
std::optional<unsigned> parse_number(std::string_view text, int base) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// "PART[,OPTION]..." after the '=': the part and its options.
std::pair<std::string, std::vector<std::string>> split_part(std::string_view text) {
    // Holds at least one item after the loop, even for empty text, so front() is valid. Empty
    // items are kept: "sht31," gives the part "sht31" and one empty option, which the callers then
    // refuse.
    std::vector<std::string> items;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        items.emplace_back(text.substr(from, comma == std::string_view::npos ? comma : comma - from));
        if (comma == std::string_view::npos) break;
        from = comma + 1;
    }
    std::string part = items.front();
    items.erase(items.begin());
    return {part, items};
}

}  // namespace

const char* const kBusDevicesHelp =
    "Devices on the buses (--i2c, --spi; repeatable):\n"
    "  --i2c ADDR=sht31[,FAULT]       a Sensirion SHT31 temperature and humidity sensor at 7-bit address ADDR\n"
    "                                 (0x44 or 0x45) on the I2C bus, reading --temperature and --humidity;\n"
    "                                 FAULT makes it misbehave: hold-scl (SCL held low for good), nack-data\n"
    "                                 (every data byte NACKed), bad-crc (the temperature's CRC is wrong)\n"
    "  --spi P0.N=w25q16[,file=PATH]  a Winbond W25Q16JV 2 MiB SPI NOR flash with chip select on P0.N (active\n"
    "                                 low), its content kept in PATH across runs (made erased when missing)\n"
    "  Every TWIM with its pins connected reaches the I2C devices, every SPIM the SPI devices; an address\n"
    "  with no device is NACKed.\n";

I2cDeviceOption parse_i2c_device(const std::string& text) {
    // Builds the exception without throwing it, so every check below reports the same text with
    // the whole argument quoted.
    const auto fail = [&] {
        return BoardOptionError(fmt::format(
            "--i2c: '{}' is not ADDR=sht31[,hold-scl|nack-data|bad-crc] with ADDR 0x08-0x77, e.g. 0x44=sht31", text));
    };
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) throw fail();
    std::string_view address = std::string_view(text).substr(0, equals);
    if (!address.starts_with("0x")) throw fail();
    const auto value = parse_number(address.substr(2), 16);
    // Addresses outside this range are reserved in 7-bit I2C addressing. The bound also makes the
    // narrowing to uint8_t below lossless.
    if (!value || *value < 0x08 || *value > 0x77) throw fail();
    auto [part, options] = split_part(std::string_view(text).substr(equals + 1));
    if (part != "sht31" || options.size() > 1) throw fail();
    Sht3x::Fault fault = Sht3x::Fault::None;
    if (!options.empty()) {
        if (options[0] == "hold-scl")
            fault = Sht3x::Fault::HoldScl;
        else if (options[0] == "nack-data")
            fault = Sht3x::Fault::NackData;
        else if (options[0] == "bad-crc")
            fault = Sht3x::Fault::BadCrc;
        else
            throw fail();
    }
    return {uint8_t(*value), fault};
}

SpiDeviceOption parse_spi_device(const std::string& text) {
    const auto fail = [&] {
        return BoardOptionError(
            fmt::format("--spi: '{}' is not P0.N=w25q16[,file=PATH] with N 0-31, e.g. P0.22=w25q16", text));
    };
    const std::size_t equals = text.find('=');
    // The prefix check must come before the subtraction below: with "P0." in front, the equals
    // sign is at index 3 or later, so equals - 3 cannot wrap. For "P0.22=w25q16" it is at 5, which
    // leaves the two characters "22"; "P0.=w25q16" leaves none, and parse_number refuses that.
    if (equals == std::string::npos || !text.starts_with("P0.")) throw fail();
    const auto pin = parse_number(std::string_view(text).substr(3, equals - 3), 10);
    if (!pin || *pin > 31) throw fail();
    auto [part, options] = split_part(std::string_view(text).substr(equals + 1));
    // Commas separate options, so a file path that contains one splits into two options and is
    // refused here.
    if (part != "w25q16" || options.size() > 1) throw fail();
    SpiDeviceOption device{*pin, ""};
    if (!options.empty()) {
        // 5 is the length of "file=", so an option that names no path is an error; an empty
        // device.file therefore means that the option was not given.
        if (!options[0].starts_with("file=") || options[0].size() == 5) throw fail();
        device.file = options[0].substr(5);
    }
    return device;
}

// Each part has its own heap allocation, so its address stays the same while the vectors grow and
// further parts are attached to the buses.
BusDevices::BusDevices(EventQueue& events, const Environment& environment, const std::vector<I2cDeviceOption>& i2c,
                       const std::vector<SpiDeviceOption>& spi) {
    for (const I2cDeviceOption& device : i2c) {
        sensors_.push_back(std::make_unique<Sht3x>(events, environment, device.fault));
        i2c_.attach(device.address, *sensors_.back());
    }
    for (const SpiDeviceOption& device : spi) {
        try {
            flashes_.push_back(std::make_unique<SpiNor>(events, device.file));
        } catch (const SpiNorError& e) {
            // Rethrown as the error type the parsers use, so callers handle a bad flash file like
            // any other bad option value.
            throw BoardOptionError(fmt::format("--spi: {}", e.what()));
        }
        spi_.attach(device.cs_pin, *flashes_.back());
        cs_pins_.push_back(device.cs_pin);
    }
}

}  // namespace sim
