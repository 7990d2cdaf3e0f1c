// The capture writer: the pcap headers, one BLE packet de-whitened as a
// sniffer on its channel reads it, what is not BLE left out, the channel
// numbering. Whether Wireshark agrees is tests/target/air_radio's check.
#include "host/pcap_writer.h"
#include "nrf52/radio_coding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sim::test {
namespace {

constexpr Clock kClock{64'000'000};
// ADV_NONCONN_IND from C0:11:22:33:44:55 with the AD "Flags 0x06", and its CRC.
const std::vector<uint8_t> kAdvPdu = {0x42, 9, 0x55, 0x44, 0x33, 0x22, 0x11, 0xC0, 0x02, 0x01, 0x06};
constexpr uint32_t kAdvCrc = 0x08758E;

// The packet as a radio on channel 37 sends it: PDU and CRC, whitened.
AirPacket advertising_packet(uint32_t mode = 3) {
    AirPacket packet{};
    packet.frequency = 2402;
    packet.mode = mode;
    packet.address = 0x8E89BED6;
    packet.address_bytes = 4;
    for (uint8_t byte : kAdvPdu) packet.bits.push(byte, 8);
    packet.bits.push(kAdvCrc, 24, /*msb_first=*/true);
    whiten(packet.bits, 0, 37);
    packet.start = kClock.hz + 64;  // 1 s and 1 us
    return packet;
}

std::vector<uint8_t> read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

uint32_t le(const std::vector<uint8_t>& bytes, size_t at, unsigned n) {
    uint32_t value = 0;
    for (unsigned i = 0; i < n; ++i) value |= uint32_t(bytes.at(at + i)) << (8 * i);
    return value;
}

struct PcapWriterTest : ::testing::Test {
    std::string path = ::testing::TempDir() + "pcap_writer_test.pcap";
    ~PcapWriterTest() override { std::remove(path.c_str()); }
};

TEST_F(PcapWriterTest, APacketGoesOutDewhitenedWithItsChannelRssiAndTime) {
    {
        PcapWriter writer(path, kClock);
        writer.write(advertising_packet(), -57);
        EXPECT_EQ(writer.written(), 1u);
        EXPECT_TRUE(writer.error().empty());
    }
    const std::vector<uint8_t> file = read_all(path);
    ASSERT_EQ(file.size(), 24u + 16 + 10 + 4 + kAdvPdu.size() + 3);
    EXPECT_EQ(le(file, 0, 4), 0xA1B23C4Du) << "pcap with nanosecond timestamps";
    EXPECT_EQ(le(file, 20, 4), 256u) << "LINKTYPE_BLUETOOTH_LE_LL_WITH_PHDR";
    EXPECT_EQ(le(file, 24, 4), 1u) << "seconds";
    EXPECT_EQ(le(file, 28, 4), 1000u) << "nanoseconds";
    EXPECT_EQ(le(file, 32, 4), file.size() - 40);
    EXPECT_EQ(file[40], 0) << "RF channel 0: advertising channel 37";
    EXPECT_EQ(int8_t(file[41]), -57);
    EXPECT_EQ(le(file, 48, 2), 0x0003u) << "de-whitened, signal power valid; CRC-checked clear";
    EXPECT_EQ(le(file, 50, 4), 0x8E89BED6u) << "access address";
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 54, file.begin() + 54 + long(kAdvPdu.size())), kAdvPdu);
}

TEST_F(PcapWriterTest, OnlyBlePacketsOnBleChannelsAreWritten) {
    PcapWriter writer(path, kClock);
    writer.write(advertising_packet(/*mode=*/1), -50);  // proprietary 2 Mbit
    AirPacket off_channel = advertising_packet();
    off_channel.frequency = 2403;
    writer.write(off_channel, -50);
    EXPECT_EQ(writer.written(), 0u);
    EXPECT_EQ(writer.skipped(), 2u);
    EXPECT_EQ(read_all(path).size(), 24u) << "the file's header alone";
}

TEST(PcapWriter, AFileThatCannotBeMadeIsAnError) {
    EXPECT_THROW(PcapWriter("/nonexistent-directory/air.pcap", kClock), PcapError);
}

TEST(PcapWriter, BleChannelIndices) {
    const std::pair<unsigned, int> cases[] = {{2402, 37}, {2404, 0},  {2424, 10}, {2426, 38}, {2428, 11},
                                              {2478, 36}, {2480, 39}, {2403, -1}, {2400, -1}, {2482, -1}};
    for (auto [mhz, index] : cases) EXPECT_EQ(ble_channel_index(mhz), index) << mhz << " MHz";
}

}  // namespace
}  // namespace sim::test
