#include "host/pcap_writer.h"

#include "nrf52/radio_coding.h"

#include <fmt/core.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace sim {

namespace {

// pcap's file header with nanosecond timestamps, and the link type's
// header flags (LINKTYPE_BLUETOOTH_LE_LL_WITH_PHDR).
constexpr uint32_t kNanosecondMagic = 0xA1B23C4D;
constexpr uint32_t kSnapLength = 65535;
constexpr uint16_t kDewhitened = 0x0001, kSignalPowerValid = 0x0002, kPhy2M = 1u << 14;
// RADIO MODE values of the BLE modes (nrf52/radio.cpp).
constexpr uint32_t kBle1Mbit = 3, kBle2Mbit = 4;

void append(std::vector<uint8_t>& out, uint64_t value, unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

}  // namespace

// RF channels 0-39 at 2402-2480 MHz; the advertising channels 37, 38 and 39
// are RF channels 0, 12 and 39 (research/radio-facts.md, 5).
int ble_channel_index(unsigned mhz) {
    if (mhz < 2402 || mhz > 2480 || mhz % 2) return -1;
    const unsigned rf = (mhz - 2402) / 2;
    if (rf == 0) return 37;
    if (rf == 12) return 38;
    if (rf == 39) return 39;
    return int(rf < 12 ? rf - 1 : rf - 2);
}

PcapWriter::PcapWriter(const std::string& path, const Clock& clock)
    : out_(path == "-" ? stdout : std::fopen(path.c_str(), "wb")), owned_(path != "-"), clock_(clock), path_(path) {
    if (!out_) throw PcapError(fmt::format("--pcap: cannot write {}: {}", path, std::strerror(errno)));
    std::vector<uint8_t> header;
    append(header, kNanosecondMagic, 4);
    append(header, 2, 2);  // version 2.4
    append(header, 4, 2);
    append(header, 0, 8);  // time zone and accuracy
    append(header, kSnapLength, 4);
    append(header, kLinkType, 4);
    put(header.data(), header.size());
    if (!error_.empty()) throw PcapError(error_);
}

PcapWriter::~PcapWriter() {
    if (owned_) std::fclose(out_);
}

void PcapWriter::put(const void* data, size_t size) {
    if (!error_.empty()) return;
    if (std::fwrite(data, 1, size, out_) != size || std::fflush(out_) != 0)
        error_ = fmt::format("--pcap: cannot write {}: {}", path_, std::strerror(errno));
}

void PcapWriter::write(const AirPacket& packet, int rssi) {
    const int channel = ble_channel_index(packet.frequency);
    if ((packet.mode != kBle1Mbit && packet.mode != kBle2Mbit) || packet.address_bytes != 4 || channel < 0 ||
        packet.bits.size() % 8) {
        ++skipped_;
        return;
    }
    BitStream bits = packet.bits;
    whiten(bits, 0, unsigned(channel));  // whitening twice gives the bits back
    const std::vector<uint8_t>& pdu = bits.bytes();

    std::vector<uint8_t> record;
    const uint64_t seconds = packet.start / clock_.hz;
    const uint64_t nanoseconds = (packet.start % clock_.hz) * 1'000'000'000 / clock_.hz;
    const size_t length = 10 + 4 + pdu.size();
    append(record, seconds, 4);
    append(record, nanoseconds, 4);
    append(record, length, 4);
    append(record, length, 4);
    append(record, (packet.frequency - 2402) / 2, 1);  // RF channel
    append(record, uint8_t(int8_t(std::clamp(rssi, -128, 127))), 1);
    append(record, 0, 1);  // noise power, not valid
    append(record, 0, 1);  // access address offenses, not valid
    append(record, 0, 4);  // reference access address, not valid
    append(record, kDewhitened | kSignalPowerValid | (packet.mode == kBle2Mbit ? kPhy2M : 0), 2);
    append(record, packet.address, 4);  // first byte on air first
    record.insert(record.end(), pdu.begin(), pdu.end());
    put(record.data(), record.size());
    ++written_;
}

}  // namespace sim
