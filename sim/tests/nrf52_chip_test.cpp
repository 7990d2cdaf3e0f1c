// The nRF52832 as a whole: reset values across the chip, the identification
// words per selectable revision, the address map (decoded, unmodelled and
// undecoded slots), access rules and the state dump.
#include "nrf52/ficr.h"
#include "nrf52_test_board.h"

#include <gtest/gtest.h>

namespace sim::test {
namespace {

// Absolute addresses are read and written through a TestBoard, and the results are checked
// together with the board's list of warnings, which is how the model reports accesses it does not
// implement. Every test builds its own board, so register values, time and warnings do not leak
// from one to another. The revision test gives each selectable revision to a fresh board and runs
// first_failing_test on it, which repeats a firmware check on the identification words.
struct ResetValue {
    uint32_t addr;
    uint32_t value;
    const char* what;
};

TEST(Nrf52832, ResetValues) {
    const ResetValue table[] = {
        {0x10000010, 4096, "FICR CODEPAGESIZE"},
        {0x10000014, 128, "FICR CODESIZE"},
        {0x10000100, 0x52832, "FICR INFO.PART"},
        {0x10000104, 0x41414530, "FICR INFO.VARIANT (AAE0)"},
        {0x1000010C, 64, "FICR INFO.RAM"},
        {0x10000110, 512, "FICR INFO.FLASH"},
        {0x10000200, 0xFFFFFFFF, "FICR unwritten word"},
        {0x10001080, 0xFFFFFFFF, "UICR CUSTOMER[0]"},
        {0x10001200, 0xFFFFFFFF, "UICR PSELRESET[0]"},
        {0x40000100, 0, "CLOCK EVENTS_HFCLKSTARTED"},
        {0x40000304, 0, "CLOCK INTENSET"},
        {0x4000040C, 0, "CLOCK HFCLKSTAT"},
        {0x40000418, 0, "CLOCK LFCLKSTAT"},
        {0x40000518, 0, "CLOCK LFCLKSRC"},
        {0x40000400, 0, "POWER RESETREAS"},
        {0x40000578, 0, "POWER DCDCEN"},
        {0x400005A0, 0, "undocumented register"},
        {0x40002500, 0, "UART0 ENABLE"},
        {0x40002508, 0xFFFFFFFF, "UART0 PSELRTS"},
        {0x4000250C, 0xFFFFFFFF, "UART0 PSELTXD"},
        {0x40002510, 0xFFFFFFFF, "UART0 PSELCTS"},
        {0x40002514, 0xFFFFFFFF, "UART0 PSELRXD"},
        {0x40002524, 0x04000000, "UART0 BAUDRATE"},
        {0x4000256C, 0, "UART0 CONFIG"},
        {0x40002480, 0, "UART0 ERRORSRC"},
        {0x50000504, 0, "P0 OUT"},
        {0x50000514, 0, "P0 DIR"},
        {0x50000510, 0, "P0 IN"},
        {0x50000700, 2, "P0 PIN_CNF[0]"},
        {0x5000077C, 2, "P0 PIN_CNF[31]"},
    };
    TestBoard board;
    for (const ResetValue& r : table) EXPECT_EQ(board.read(r.addr), r.value) << r.what;
    // Unimplemented offsets also read as zero, so the rows expecting 0 prove little without this:
    // an empty list shows that the registers are really modelled.
    EXPECT_TRUE(board.warnings.empty());
}

// The firmware's errata condition, test by test; returns the number of the
// first failing test, or 0 when all four hold.
int first_failing_test(TestBoard& board) {
    // The order of the tests is part of the result, as a later one is reached only when those
    // before it hold. On rev2 the word at 0xF0000FE8 reads 0x60, whose high nibble is not 0x30, so
    // the answer is 3.
    if ((board.read(0xF0000FE0, 1) & 0xFF) != 0x06) return 1;
    if ((board.read(0xF0000FE4) & 0x0F) != 0) return 2;
    if ((board.read(0xF0000FE8) & 0xF0) != 0x30) return 3;
    if ((board.read(0xF0000FEC) & 0xF0) != 0) return 4;
    return 0;
}

TEST(Nrf52832, ChipRevisionsAgainstTheErrataCondition) {
    const struct {
        const char* name;
        int first_failing;
        uint32_t variant;
    } table[] = {
        {"engineering-a", 0, 0x41414141}, {"engineering-a-fec-mismatch", 4, 0x41414141},
        {"engineering-b", 3, 0x41414142}, {"rev1", 3, 0x41414230},
        {"rev2", 3, 0x41414530},
    };
    // Adding a revision to the model fails here until it gets a row in the table.
    ASSERT_EQ(chip_revisions().size(), std::size(table));
    for (const auto& row : table) {
        auto revision = find_chip_revision(row.name);
        // Must be an ASSERT, since the next line dereferences the result.
        ASSERT_TRUE(revision) << row.name;
        TestBoard board({&revision->get()});
        EXPECT_EQ(first_failing_test(board), row.first_failing) << row.name;
        EXPECT_EQ(board.read(0x10000000 + ficr::kInfoVariant), row.variant) << row.name;
    }
    EXPECT_FALSE(find_chip_revision("rev9"));
    EXPECT_STREQ(default_chip_revision().name, "rev2");
    TestBoard production;
    // A board built without a configuration is a rev2, so the condition must not hold on it.
    EXPECT_NE(first_failing_test(production), 0);
    EXPECT_NE(chip_revision_table().find("rev2 "), std::string::npos);
}

TEST(Nrf52832, UndecodedAddressesAreBusErrors) {
    TestBoard board;
    // Several of these sit right at an edge: 0x40027000 follows the last peripheral slot,
    // 0x0FFFFFFC is the word below the FICR, and 0xF0000FDC and 0xF0000FF0 lie on either side of
    // the identification words.
    for (uint32_t addr :
         {0x40100000u, 0x40027000u, 0x4FFFFFFCu, 0x50001000u, 0x10002000u, 0xF0000FDCu, 0xF0000FF0u, 0x0FFFFFFCu}) {
        uint32_t value;
        EXPECT_FALSE(board.bus.read(addr, 4, value)) << std::hex << addr;
        EXPECT_FALSE(board.bus.write(addr, 4, 0)) << std::hex << addr;
    }
}

TEST(Nrf52832, UnmodelledSlotsReadZeroAndWarnOncePerPeripheral) {
    TestBoard board;
    board.write(0x40005000, 1);  // NFCT TASKS_ACTIVATE
    EXPECT_EQ(board.read(0x40005400), 0u);
    EXPECT_EQ(board.read(0x40026000), 0u);  // FPU, the last slot
    // Three accesses but two warnings: the read of NFCT stays silent because the write before it
    // has already warned.
    ASSERT_EQ(board.warnings.size(), 2u);
    EXPECT_NE(board.warnings[0].find("NFCT"), std::string::npos);
    EXPECT_NE(board.warnings[1].find("FPU"), std::string::npos);
}

TEST(Nrf52832, AccessRules) {
    TestBoard board;
    // Narrow reads take the register's byte lanes; misaligned ones fault.
    EXPECT_EQ(board.read(0x40002527, 1), 0x04u);
    // BAUDRATE resets to 0x04000000 and is little-endian, so its top byte is at offset 3 and its
    // upper halfword, 0x0400, at offset 2.
    EXPECT_EQ(board.read(0x40002526, 2), 0x0400u);
    uint32_t value;
    EXPECT_FALSE(board.bus.read(0x40002525, 2, value));
    EXPECT_FALSE(board.bus.write(0x40002522, 4, 0));
    // FICR and the identification words ignore writes, with one warning.
    board.write(0x10000014, 0);
    board.write(0xF0000FE8, 0x30);
    EXPECT_EQ(board.read(0x10000014), 128u);
    EXPECT_EQ(board.read(0xF0000FE8), 0x60u);
    // One for the FICR and one for the identification words; the misaligned accesses above failed
    // without adding any.
    EXPECT_EQ(board.warnings.size(), 2u);
    // An unimplemented offset inside a modelled peripheral: zero, one warning.
    board.warnings.clear();
    EXPECT_EQ(board.read(0x40002600), 0u);
    EXPECT_EQ(board.read(0x40002600), 0u);
    EXPECT_EQ(board.warnings.size(), 1u);
}

TEST(Nrf52832, DumpShowsRecordedWritesAndUart) {
    TestBoard board({&find_chip_revision("engineering-a")->get()});
    // Fixes the time of the writes, since the dump prints the cycle of each recorded one.
    board.run_to(1000);
    board.write(0x400005A0, 3);
    board.write(0x40002524, 0x01D7E000);
    std::string dump;
    board.chip.dump(dump);
    EXPECT_NE(dump.find("engineering-a"), std::string::npos) << dump;
    // The searches are case-sensitive: the dump prints this address in capitals but the BAUDRATE
    // value in lower case.
    EXPECT_NE(dump.find("0x400005A0: 1 write(s) 0x3 (cycle 1000)"), std::string::npos) << dump;
    EXPECT_NE(dump.find("BAUDRATE=0x01d7e000"), std::string::npos) << dump;
}

TEST(Nrf52832, ResetRestoresRegistersAndCancelsEvents) {
    TestBoard board;
    board.write(0x40000000, 1);  // HFCLKSTART
    board.write(0x40002524, 0x01D7E000);
    board.write(0x400005A0, 3);
    // Shows that the oscillator start is pending, so that the same check after the reset proves it
    // was cancelled.
    EXPECT_TRUE(board.chip.busy());
    board.bus.reset_devices();
    EXPECT_FALSE(board.chip.busy());
    EXPECT_EQ(board.read(0x40002524), 0x04000000u);
    EXPECT_EQ(board.read(0x400005A0), 0u);
    // The reset empties the log of writes as well as the register's value.
    EXPECT_TRUE(board.chip.clock_power().undocumented_writes().empty());
}

}  // namespace
}  // namespace sim::test
