// The nRF52840 as its table builds it: its own memory sizes in the FICR,
// the peripherals it shares with the nRF52832 where they are on that chip,
// port P1 beside P0 in the same slot, and what it leaves undecoded.
#include "nrf52_test_board.h"

#include <gtest/gtest.h>

namespace sim::test {
namespace {

ChipConfig nrf52840() { return {.chip = &nrf52840_chip()}; }

TEST(Nrf52840, ResetValues) {
    const struct {
        uint32_t addr, value;
        const char* what;
    } table[] = {
        {0x10000014, 256, "FICR CODESIZE (4 KiB pages)"},
        {0x10000100, 0x52840, "FICR INFO.PART"},
        {0x10000104, 0xFFFFFFFF, "FICR INFO.VARIANT: not modelled"},
        {0x10000108, 0xFFFFFFFF, "FICR INFO.PACKAGE: not modelled"},
        {0x1000010C, 256, "FICR INFO.RAM"},
        {0x10000110, 1024, "FICR INFO.FLASH"},
        {0x40002524, 0x04000000, "UART0 BAUDRATE"},
        {0x4000B508, 0, "RTC0 PRESCALER"},
        {0x50000700, 2, "P0 PIN_CNF[0]"},
        {0x5000077C, 2, "P0 PIN_CNF[31]"},
        {0x50000804, 0, "P1 OUT"},
        {0x50000A00, 2, "P1 PIN_CNF[0]"},
        {0x50000A3C, 2, "P1 PIN_CNF[15]"},
    };
    TestBoard board{nrf52840()};
    for (const auto& r : table) EXPECT_EQ(board.read(r.addr), r.value) << r.what;
    EXPECT_TRUE(board.warnings.empty());
}

TEST(Nrf52840, PortsAreIndependent) {
    TestBoard board{nrf52840()};
    board.write(0x50000808, 1u << 3);  // P1 OUTSET
    board.write(0x50000518, 1u << 5);  // P0 DIRSET
    EXPECT_EQ(board.read(0x50000804), 1u << 3) << "P1 OUT";
    EXPECT_EQ(board.read(0x50000504), 0u) << "P0 OUT";
    EXPECT_EQ(board.read(0x50000514), 1u << 5) << "P0 DIR";
    EXPECT_EQ(board.read(0x50000814), 0u) << "P1 DIR";
    EXPECT_EQ(board.read(0x50000A14) & 1, 0u) << "P1 PIN_CNF[5].DIR";
    EXPECT_EQ(board.read(0x50000714) & 1, 1u) << "P0 PIN_CNF[5].DIR";
}

TEST(Nrf52840, UndecodedAddressesAreBusErrors) {
    TestBoard board{nrf52840()};
    // The identification words, the first slot past the shared ones, past
    // the ports' slot.
    for (uint32_t addr : {0xF0000FE0u, 0x40027000u, 0x50001000u}) {
        uint32_t value;
        EXPECT_FALSE(board.bus.read(addr, 4, value)) << std::hex << addr;
    }
}

}  // namespace
}  // namespace sim::test
