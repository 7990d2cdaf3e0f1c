// Semihosting calls as the guest makes them: parameters in memory, text on
// the console, the r0 results QEMU gives, exit reasons and statuses.
#include "host/semihosting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace sim {
namespace {

// Calls the semihosting handler directly with an operation number and a parameter, without a
// processor. The put helpers lay out strings and parameter blocks in a small RAM, sh reads them
// over the same bus, and its text collects in console. The bus and console are declared before sh,
// and should stay so, because sh is built from the bus and its callback appends to console.
class SemihostingTest : public ::testing::Test {
protected:
    static constexpr uint32_t kRam = 0x20000000;
    SemihostingTest() : sh(bus, [this](std::string_view text) { console += text; }) {
        bus.map_memory("ram", kRam, 0x1000, true);
    }
    void put(uint32_t addr, const void* data, size_t size) {
        ASSERT_TRUE(bus.load(addr, static_cast<const uint8_t*>(data), size));
    }
    void put_words(uint32_t addr, std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) {
            bus.write(addr, 4, w);
            addr += 4;
        }
    }
    Bus bus;
    std::string console;
    Semihosting sh;
};

TEST_F(SemihostingTest, ConsoleCalls) {
    put(kRam, "Hi there\0", 9);
    auto r = sh.call(Semihosting::kSysWriteC, kRam + 1);
    EXPECT_EQ(r.r0, 0xDEADBEEFu);
    r = sh.call(Semihosting::kSysWrite0, kRam);
    EXPECT_EQ(r.r0, 0xDEADBEEFu);
    // Handle 1, text address, length 4: the four bytes from offset 2 are a space and "the".
    put_words(kRam + 0x100, {1, kRam + 2, 4});
    r = sh.call(Semihosting::kSysWrite, kRam + 0x100);
    EXPECT_EQ(r.r0, 0u);  // nothing left unwritten
    EXPECT_FALSE(r.exit);
    EXPECT_EQ(console, "iHi there the");
}

TEST_F(SemihostingTest, UnreadableParametersAndUnknownCallsGiveMinusOne) {
    EXPECT_EQ(sh.call(Semihosting::kSysWriteC, 0x10).r0, 0xFFFFFFFFu);
    // Fills the last two bytes of the 0x1000-byte RAM, so the string has no terminator before
    // memory ends.
    put(kRam + 0xFFE, "ab", 2);
    EXPECT_EQ(sh.call(Semihosting::kSysWrite0, kRam + 0xFFE).r0, 0xFFFFFFFFu);  // runs off memory unterminated
    // Only the first word of the three-word block lies in RAM.
    EXPECT_EQ(sh.call(Semihosting::kSysWrite, kRam + 0xFFC).r0, 0xFFFFFFFFu);
    // The block is readable but its text is not: the result is the count left unwritten, not -1.
    put_words(kRam, {1, 0x10, 5});
    EXPECT_EQ(sh.call(Semihosting::kSysWrite, kRam).r0, 5u);  // none of the 5 bytes written
    EXPECT_EQ(sh.call(0x01 /* SYS_OPEN */, kRam).r0, 0xFFFFFFFFu);
    EXPECT_EQ(sh.call(0x16 /* SYS_HEAPINFO */, kRam).r0, 0xFFFFFFFFu);
    EXPECT_EQ(console, "");
}

TEST_F(SemihostingTest, ExitReasonsAndStatuses) {
    struct Case {
        uint32_t op;
        uint32_t reason;
        uint32_t subcode;
        uint32_t status;
    } cases[] = {
        {Semihosting::kSysExit, Semihosting::kApplicationExit, 0, 0},
        {Semihosting::kSysExit, 0x20023 /* ADP_Stopped_RunTimeError */, 0, 1},
        {Semihosting::kSysExitExtended, Semihosting::kApplicationExit, 0, 0},
        {Semihosting::kSysExitExtended, Semihosting::kApplicationExit, 42, 42},
        {Semihosting::kSysExitExtended, Semihosting::kApplicationExit, 0xFFFFFFFF, 0xFFFFFFFF},
        {Semihosting::kSysExitExtended, 0x20023, 42, 1},
    };
    for (const Case& c : cases) {
        put_words(kRam, {c.reason, c.subcode});
        // The plain exit takes the reason as the parameter itself; the extended one takes the
        // address of the reason and subcode. An application exit gives the subcode as status,
        // while the run-time error gives 1 even with subcode 42.
        auto r = sh.call(c.op, c.op == Semihosting::kSysExit ? c.reason : kRam);
        ASSERT_TRUE(r.exit) << std::hex << c.op << " " << c.reason;
        EXPECT_EQ(*r.exit, c.status) << std::hex << c.op << " " << c.reason;
    }
    EXPECT_FALSE(sh.call(Semihosting::kSysExitExtended, 0x10).exit);
}

}  // namespace
}  // namespace sim
