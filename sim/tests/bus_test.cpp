// The bus: memory regions, read-only flash, devices by offset, and the
// undecoded accesses the core turns into bus faults.
#include "bus/bus.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace sim {
namespace {

// Records every access; offsets >= 8 answer with a bus error.
class Probe : public Device {
public:
    Probe() : Device("probe", 16) {}
    struct Access {
        bool write;
        uint32_t offset;
        unsigned size;
        uint32_t value;
        bool operator==(const Access&) const = default;
    };
    std::vector<Access> log;
    int resets = 0;

    bool read(uint32_t offset, unsigned size, uint32_t& value) override {
        log.push_back({false, offset, size, 0});
        value = 0xA0 + offset;
        return offset < 8;
    }
    bool write(uint32_t offset, unsigned size, uint32_t value) override {
        log.push_back({true, offset, size, value});
        return offset < 8;
    }
    void reset() override { ++resets; }
    void dump(std::string& out) const override { out += "probe\n"; }
};

class BusTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus.map_memory("flash", 0x0, 0x1000, false);
        bus.map_memory("ram", 0x20000000, 0x1000, true);
        bus.map_device(0x40000000, probe);
    }
    Bus bus;
    Probe probe;
};

TEST_F(BusTest, MemoryIsLittleEndianAtEverySize) {
    ASSERT_TRUE(bus.write(0x20000010, 4, 0x11223344));
    uint32_t v = 0;
    ASSERT_TRUE(bus.read(0x20000010, 1, v));
    EXPECT_EQ(v, 0x44u);
    ASSERT_TRUE(bus.read(0x20000012, 2, v));
    EXPECT_EQ(v, 0x1122u);
    ASSERT_TRUE(bus.read(0x20000011, 4, v));  // unaligned is the core's business
    EXPECT_EQ(v, 0x00112233u);
    ASSERT_TRUE(bus.write(0x20000013, 2, 0xBEEF));
    ASSERT_TRUE(bus.read(0x20000010, 4, v));
    EXPECT_EQ(v, 0xEF223344u);
}

TEST_F(BusTest, FlashIgnoresCoreWritesButTakesTheLoaders) {
    const uint8_t image[] = {0x78, 0x56, 0x34, 0x12};
    ASSERT_TRUE(bus.load(0x100, image, sizeof image));
    EXPECT_TRUE(bus.write(0x100, 4, 0xFFFFFFFF));
    uint32_t v = 0;
    ASSERT_TRUE(bus.read(0x100, 4, v));
    EXPECT_EQ(v, 0x12345678u);
    EXPECT_NE(bus.host_pointer(0x100, 4), nullptr);
    EXPECT_EQ(bus.host_pointer(0x100, 4, true), nullptr);
    EXPECT_NE(bus.host_pointer(0x20000000, 4, true), nullptr);
}

TEST_F(BusTest, UndecodedAndStraddlingAccessesFail) {
    uint32_t v = 0;
    EXPECT_FALSE(bus.read(0x10000000, 4, v));
    EXPECT_FALSE(bus.write(0x10000000, 1, 0));
    EXPECT_FALSE(bus.read(0x20000FFE, 4, v));  // runs off the end of RAM
    EXPECT_FALSE(bus.read(0x4000000E, 4, v));  // runs off the end of the device
    EXPECT_FALSE(bus.read(0x20000000, 3, v));  // no such access size
    EXPECT_TRUE(bus.read(0x20000FFC, 4, v));
    EXPECT_EQ(bus.host_pointer(0x20000FFC, 8), nullptr);

    uint8_t buf[8] = {};
    EXPECT_FALSE(bus.peek(0x20000FFC, buf, 8));
    EXPECT_FALSE(bus.load(0x40000000, buf, 4));  // the loader writes memory only
    EXPECT_FALSE(bus.peek(0x40000000, buf, 4));
}

TEST_F(BusTest, DevicesSeeOffsetsAndCanRefuse) {
    uint32_t v = 0;
    ASSERT_TRUE(bus.read(0x40000004, 2, v));
    EXPECT_EQ(v, 0xA4u);
    ASSERT_TRUE(bus.write(0x40000006, 1, 0x5A));
    EXPECT_FALSE(bus.write(0x40000008, 4, 1));
    EXPECT_FALSE(bus.read(0x4000000C, 4, v));
    std::vector<Probe::Access> expected = {{false, 4, 2, 0}, {true, 6, 1, 0x5A}, {true, 8, 4, 1}, {false, 12, 4, 0}};
    EXPECT_EQ(probe.log, expected);
    EXPECT_EQ(bus.host_pointer(0x40000000, 4), nullptr);
}

// The bus looks at the last device first: accesses that alternate
// between devices, memory and unmapped space each still reach their own.
TEST_F(BusTest, AlternatingAccessesReachTheirOwnDevice) {
    Probe next;
    bus.map_device(0x40000010, next);  // right after the first probe
    uint32_t v = 0;
    ASSERT_TRUE(bus.read(0x40000004, 4, v));
    ASSERT_TRUE(bus.read(0x40000014, 4, v));
    EXPECT_EQ(v, 0xA4u);
    EXPECT_FALSE(bus.read(0x4000000E, 4, v));  // straddles the two devices
    ASSERT_TRUE(bus.write(0x20000000, 4, 0x12345678));
    EXPECT_FALSE(bus.read(0x40000020, 4, v));  // just past the second
    ASSERT_TRUE(bus.write(0x40000000, 4, 7));
    ASSERT_TRUE(bus.read(0x20000000, 4, v));
    EXPECT_EQ(v, 0x12345678u);
    EXPECT_EQ(probe.log, (std::vector<Probe::Access>{{false, 4, 4, 0}, {true, 0, 4, 7}}));
    EXPECT_EQ(next.log, (std::vector<Probe::Access>{{false, 4, 4, 0}}));
}

TEST_F(BusTest, ResetAndDumpReachEveryDevice) {
    Probe second;
    bus.map_device(0x30000000, second);
    bus.reset_devices();
    EXPECT_EQ(probe.resets, 1);
    EXPECT_EQ(second.resets, 1);
    std::string out;
    bus.dump_devices(out);
    EXPECT_EQ(out, "probe\nprobe\n");
}

TEST_F(BusTest, OverlappingMappingsAreRejected) {
    Probe other;
    EXPECT_THROW(bus.map_memory("alias", 0x800, 0x1000, true), std::logic_error);
    EXPECT_THROW(bus.map_device(0x20000FF8, other), std::logic_error);
    EXPECT_THROW(bus.map_device(0x4000000C, other), std::logic_error);
    EXPECT_THROW(bus.map_memory("wrap", 0xFFFFF000, 0x2000, true), std::logic_error);
    EXPECT_NO_THROW(bus.map_device(0x40000010, other));
}

}  // namespace
}  // namespace sim
