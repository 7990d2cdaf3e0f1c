// Loads and stores: every addressing mode with its write-back, literals,
// LDRD/STRD, LDM/STM/PUSH/POP, the exclusive monitor, table branches, and
// the faults that abandon an instruction without side effects.
#include "isa_fixture.h"

namespace sim::test {
namespace {

// Runs hand-encoded Thumb instructions on the fixture's core and checks registers, memory, fault
// status and cycle counts. Single instructions are rows of tables: a parameterized test places the
// code at kCode, loads registers and memory, steps once and compares. Sequences whose steps depend
// on each other, through the stack or the exclusive monitor, are written out, with a check after
// the steps that matter. The timing tests step likewise but record how many cycles each
// instruction took.
constexpr uint32_t D = IsaTest::kData;

// Pairs are register number and value, or address and word. The check covers just what a row
// lists, so a row has to name its base register when write-back, or its absence, matters.
struct MemoryCase {
    const char* what;
    std::vector<uint16_t> code;
    std::vector<std::pair<unsigned, uint32_t>> before;
    std::vector<std::pair<uint32_t, uint32_t>> memory_before;  // words
    std::vector<std::pair<unsigned, uint32_t>> after;
    std::vector<std::pair<uint32_t, uint32_t>> memory_after;
};

// GoogleTest finds this by argument type and prints the description in place of the struct's raw
// bytes.
void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.what; }

// Memory is compared in whole little-endian words, so byte positions show: "strb imm12" writes
// 0x34 to D + 255, the top byte of the word at D + 252, and expects the other bytes still zero.
// The backwards literal starts from the aligned PC, 0x1004, less 4, and so loads its own encoding,
// 0x0004F85F. In "ldmia base in list" the loaded value replaces the base and no write-back
// follows. The "pld" row points outside the mapped memories and must not fault.
const MemoryCase kAddressing[] = {
    {"ldrd pre-indexed write-back",
     {0xE9F2, 0x0102},
     {{2, D}},
     {{D + 8, 0x11}, {D + 12, 0x22}},
     {{0, 0x11}, {1, 0x22}, {2, D + 8}},
     {}},
    {"strd post-indexed negative",
     {0xE862, 0x0102},
     {{0, 0xA}, {1, 0xB}, {2, D + 16}},
     {},
     {{2, D + 8}},
     {{D + 16, 0xA}, {D + 20, 0xB}}},
    {"ldr pre-indexed write-back", {0xF851, 0x0F04}, {{1, D}}, {{D + 4, 0x44}}, {{0, 0x44}, {1, D + 4}}, {}},
    {"ldr post-indexed", {0xF851, 0x0904}, {{1, D + 4}}, {{D + 4, 0x55}}, {{0, 0x55}, {1, D}}, {}},
    {"ldrsb register lsl 2", {0xF911, 0x0022}, {{1, D}, {2, 1}}, {{D + 4, 0x80}}, {{0, 0xFFFFFF80}}, {}},
    {"ldrsh negative offset", {0xF931, 0x0C02}, {{1, D + 4}}, {{D, 0x80010000}}, {{0, 0xFFFF8001}, {1, D + 4}}, {}},
    {"strb imm12", {0xF881, 0x00FF}, {{0, 0x1234}, {1, D}}, {}, {}, {{D + 252, 0x34000000}}},
    {"strh post-indexed", {0xF821, 0x0B02}, {{0, 0xABCD1234}, {1, D}}, {}, {{1, D + 2}}, {{D, 0x1234}}},
    {"ldr literal backwards", {0xF85F, 0x0004}, {}, {}, {{0, 0x0004F85F}}, {}},
    {"ldr literal aligned", {0x4801, 0xBF00, 0xBF00, 0xBF00, 0x5678, 0x1234}, {}, {}, {{0, 0x12345678}}, {}},
    {"ldrh imm5", {0x8848}, {{1, D}}, {{D, 0xBEEF0000}}, {{0, 0xBEEF}}, {}},
    {"ldrsb register", {0x5688}, {{1, D}, {2, 3}}, {{D, 0xFF000000}}, {{0, 0xFFFFFFFF}}, {}},
    {"str sp-relative", {0x9001}, {{0, 7}, {13, D + 0x100}}, {}, {}, {{D + 0x104, 7}}},
    {"ldrbt", {0xF811, 0x0E01}, {{1, D}}, {{D, 0x0000AB00}}, {{0, 0xAB}, {1, D}}, {}},
    {"ldr unaligned allowed",
     {0xF8D1, 0x0001},
     {{1, D}},
     {{D, 0x33221100}, {D + 4, 0x77665544}},
     {{0, 0x44332211}},
     {}},
    {"stmia write-back", {0xC006}, {{0, D}, {1, 1}, {2, 2}}, {}, {{0, D + 8}}, {{D, 1}, {D + 4, 2}}},
    {"ldmia base in list", {0xC803}, {{0, D}}, {{D, 5}, {D + 4, 6}}, {{0, 5}, {1, 6}}, {}},
    {"ldmia write-back", {0xC806}, {{0, D}}, {{D, 5}, {D + 4, 6}}, {{0, D + 8}, {1, 5}, {2, 6}}, {}},
    {"stmdb write-back", {0xE920, 0x0006}, {{0, D + 8}, {1, 1}, {2, 2}}, {}, {{0, D}}, {{D, 1}, {D + 4, 2}}},
    {"ldmdb", {0xE910, 0x0006}, {{0, D + 8}}, {{D, 5}, {D + 4, 6}}, {{0, D + 8}, {1, 5}, {2, 6}}, {}},
    {"pld is a hint", {0xF891, 0xF004}, {{1, 0xFFFFFFF0}}, {}, {{1, 0xFFFFFFF0}}, {}},
};

// Each row gets a new fixture object, so core and memories are built afresh and no state carries
// over between rows.
class LoadStore : public IsaTest, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(LoadStore, Executes) {
    const MemoryCase& c = GetParam();
    code(c.code);
    for (auto [reg, value] : c.before) cpu.r[reg] = value;
    for (auto [addr, value] : c.memory_before) write(addr, value);
    run();
    // Checked first, because an instruction that faults leaves its registers unchanged and would
    // otherwise show up as a puzzling value mismatch.
    EXPECT_EQ(cfsr(), 0u);
    for (auto [reg, value] : c.after) EXPECT_EQ(cpu.r[reg], value) << "r" << reg;
    for (auto [addr, value] : c.memory_after) EXPECT_EQ(read(addr), value) << std::hex << addr;
}

// Names come from the index because GoogleTest accepts just letters, digits and underscores in
// them, which the descriptions do not keep to.
INSTANTIATE_TEST_SUITE_P(Modes, LoadStore, ::testing::ValuesIn(kAddressing),
                         [](const auto& info) { return "case_" + std::to_string(info.index); });

// Faulting accesses leave registers, write-back and PC as they were.
struct FaultCase {
    const char* what;
    std::vector<uint16_t> code;
    // Loaded into r2, the base register of the instruction in each row.
    uint32_t base;
    uint32_t status;
    bool trap_unaligned = false;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.what; }

// The data memory is 0x10000 bytes long, so the LDM at D + 0xFFFC can read its first word but not
// the second at D + 0x10000; r0 must still keep its old value. A plain LDR may be unaligned, as
// the addressing table shows, so its row turns the trap on, while LDRD and LDREX fault without it.
const FaultCase kFaults[] = {
    {"ldrd unaligned", {0xE9F2, 0x0102}, D + 2, cfsr::kUnaligned},                             // ldrd r0, r1, [r2, #8]!
    {"ldm second word unmapped", {0xCA03}, D + 0xFFFC, cfsr::kPreciseErr | cfsr::kBfarValid},  // ldmia r2!, {r0, r1}
    {"ldr unaligned with trap", {0xF852, 0x0F01}, D, cfsr::kUnaligned, true},                  // ldr r0, [r2, #1]!
    {"ldrex unaligned", {0xE852, 0x0F00}, D + 2, cfsr::kUnaligned},                            // ldrex r0, [r2]
};

class LoadStoreFault : public IsaTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(LoadStoreFault, AbandonsTheInstruction) {
    const FaultCase& c = GetParam();
    if (c.trap_unaligned) cpu.scs().scb.ccr |= Scb::kUnalignTrp;
    code(c.code);
    // Markers that no load in the table would produce from the zeroed memory, so a partly
    // completed load is noticed.
    cpu.r[0] = 0xA0;
    cpu.r[1] = 0xA1;
    cpu.r[2] = c.base;
    run();
    // Requires the row's bits to be set without ruling out others in the register.
    EXPECT_EQ(cfsr() & c.status, c.status);
    EXPECT_EQ(cpu.r[0], 0xA0u);
    EXPECT_EQ(cpu.r[1], 0xA1u);
    EXPECT_EQ(cpu.r[2], c.base);
    // After the step PC is still at the faulting instruction, not past it and not yet in the
    // handler.
    EXPECT_EQ(cpu.r[15], kCode);
}

INSTANTIATE_TEST_SUITE_P(Faults, LoadStoreFault, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return "case_" + std::to_string(info.index); });

// Three registers take 12 bytes with the lowest-numbered at the lowest address, so LR ends up at
// kStackTop - 4. Popping that word into PC returns: bit 0 of 0x3001 selects Thumb state and is
// removed from the address, leaving 0x3000.
TEST_F(IsaTest, PushThenPopRestoresAndReturns) {
    code({0xB503, 0xBD03});  // push {r0, r1, lr}; pop {r0, r1, pc}
    cpu.r[0] = 1;
    cpu.r[1] = 2;
    cpu.r[14] = 0x3001;
    run();
    EXPECT_EQ(cpu.r[13], kStackTop - 12);
    EXPECT_EQ(read(kStackTop - 4), 0x3001u);
    // Cleared so that the values checked below can come from the stack alone.
    cpu.r[0] = cpu.r[1] = 0;
    run();
    EXPECT_EQ(cpu.r[0], 1u);
    EXPECT_EQ(cpu.r[1], 2u);
    EXPECT_EQ(cpu.r[13], kStackTop);
    EXPECT_EQ(cpu.r[15], 0x3000u);
    EXPECT_TRUE(cpu.thumb());
}

// Eight registers take 32 bytes, and r4, the lowest-numbered, lies at the new stack pointer.
TEST_F(IsaTest, WidePushAndPop) {
    code({0xE92D, 0x0FF0, 0xE8BD, 0x0FF0});  // push.w {r4-r11}; pop.w {r4-r11}
    for (unsigned i = 4; i <= 11; ++i) cpu.r[i] = i;
    run();
    EXPECT_EQ(cpu.r[13], kStackTop - 32);
    EXPECT_EQ(read(kStackTop - 32), 4u);
    for (unsigned i = 4; i <= 11; ++i) cpu.r[i] = 0;
    run();
    for (unsigned i = 4; i <= 11; ++i) EXPECT_EQ(cpu.r[i], i);
    EXPECT_EQ(cpu.r[13], kStackTop);
}

// Bit 0 of the loaded word goes to the Thumb state and not into PC, so 0x2001 continues at 0x2000.
TEST_F(IsaTest, LoadIntoPcInterworks) {
    code({0xF8D1, 0xF000});  // ldr pc, [r1]
    cpu.r[1] = D;
    write(D, 0x2001);
    run();
    EXPECT_EQ(cpu.r[15], 0x2000u);
    EXPECT_TRUE(cpu.thumb());
}

// SP drops bits 1 and 0 on both ways of writing it. The loaded 0x20001003 becomes 0x20001000; the
// second instruction then reads at 0x20001001, and writing that address back gives 0x20001000
// again.
TEST_F(IsaTest, LoadsAndWriteBackIntoSpKeepItsLowBitsZero) {
    code({0xF8D0, 0xD000, 0xF85D, 0x1F01});  // ldr.w sp, [r0]; ldr r1, [sp, #1]!
    write(kData, 0x20001003);
    cpu.r[0] = kData;
    run();
    EXPECT_EQ(cpu.r[13], 0x20001000u);
    run();
    EXPECT_EQ(cpu.r[13], 0x20001000u);
    EXPECT_EQ(cfsr(), 0u);
}

// STREX reports 0 in r2 when it stored and 1 when it did not. The first store uses up the
// reservation made by LDREX, so the second must fail; r0 changes before each store so that memory
// shows which one took effect.
TEST_F(IsaTest, ExclusivePairSucceedsOnce) {
    // ldrex r0, [r1, #4]; strex r2, r0, [r1, #4]; strex r2, r0, [r1, #4]
    code({0xE851, 0x0F01, 0xE841, 0x0201, 0xE841, 0x0201});
    cpu.r[1] = D;
    write(D + 4, 9);
    run();
    EXPECT_EQ(cpu.r[0], 9u);
    cpu.r[0] = 10;
    run();
    EXPECT_EQ(cpu.r[2], 0u);
    EXPECT_EQ(read(D + 4), 10u);
    cpu.r[0] = 11;
    run();
    EXPECT_EQ(cpu.r[2], 1u);
    EXPECT_EQ(read(D + 4), 10u);
}

TEST_F(IsaTest, ClrexMakesStoreExclusiveFail) {
    // ldrexb r0, [r1]; clrex; strexh r2, r0, [r1]
    code({0xE8D1, 0x0F4F, 0xF3BF, 0x8F2F, 0xE8C1, 0x0F52});
    // The load takes the low byte, 0x34. Had the STREXH stored it, the word would read 0x0034, so
    // finding 0x1234 shows that memory was left alone.
    cpu.r[1] = D;
    write(D, 0x1234);
    run(3);
    EXPECT_EQ(cpu.r[0], 0x34u);
    EXPECT_EQ(cpu.r[2], 1u);
    EXPECT_EQ(read(D), 0x1234u);
}

// PC reads as kCode + 4, which is where the table starts. Index 1 picks the high byte of 0x0502,
// and its value 5 counts halfwords: the target is kCode + 4 + 10.
TEST_F(IsaTest, TableBranchByte) {
    // tbb [pc, r0], then the table: entries 2 and 5
    code({0xE8DF, 0xF000, 0x0502});
    cpu.r[0] = 1;
    const uint64_t start = cpu.cycles();
    run();
    EXPECT_EQ(cpu.r[15], kCode + 4 + 2 * 5);
    EXPECT_EQ(cpu.cycles() - start, 6u);
}

// The index is scaled by 2, so entry 1 is the upper halfword at D. The branch still counts from PC
// and not from the table: 0x100 halfwords are 0x200 bytes.
TEST_F(IsaTest, TableBranchHalfword) {
    code({0xE8D1, 0xF010});  // tbh [r1, r0, lsl #1]
    cpu.r[0] = 1;
    cpu.r[1] = D;
    write(D, 0x01000000);  // entry 1 = 0x100
    run();
    EXPECT_EQ(cpu.r[15], kCode + 4 + 0x200);
}

// Cycles of each instruction of a sequence, after the TRM's load/store
// timings (the first rows are the TRM's own examples, its totals 3, 3, 3, 4).
struct AccessTimingCase {
    const char* what;
    std::vector<uint16_t> code;
    // One entry per instruction; its length also sets how many steps the test runs.
    std::vector<uint64_t> costs;
    uint32_t r1 = 0;  // 0: the data word D
};

void PrintTo(const AccessTimingCase& c, std::ostream* os) { *os << c.what; }

// A lone aligned LDR costs 2 cycles, 1 when it follows another load, and 3 when the instruction
// before computed its base or offset. Misalignment adds to the 2: one cycle for a word at D +
// 0x102 or a halfword at D + 0x101, two for a word at D + 0x101.
const AccessTimingCase kAccessTimings[] = {
    {"ldr r0,[r1]; ldr r1,[r2]", {0x6808, 0x6811}, {2, 1}},
    {"ldr r0,[r1,r2]; str r0,[r3,#20]", {0x5888, 0x6158}, {2, 1}},
    {"ldr r0,[r1,r2]; str r1,[r3,r2]", {0x5888, 0x5099}, {2, 1}},
    {"ldr r0,[r1,r5]; ldr r1,[r2]; ldr r2,[r3,#4]", {0x5948, 0x6811, 0x685A}, {2, 1, 1}},
    {"address from the load before: ldr r0,[r1]; ldr r2,[r0]", {0x6808, 0x6802}, {2, 2}},
    {"nothing pipelines after a store: str r0,[r1]; ldr r2,[r3]", {0x6008, 0x681A}, {1, 2}},
    {"register-offset store alone: str r0,[r1,r2]", {0x5088}, {2}},
    {"loads apart: ldr; adds; ldr", {0x6808, 0x1800, 0x6808}, {2, 1, 2}},
    {"ldrex pipelines as ldr: ldrex r0,[r1]; ldr r2,[r3]", {0xE851, 0x0F00, 0x681A}, {2, 1}},
    // The TRM's load timing: no forwarding path from a result to the next
    // load's address, which waits a cycle; stores and other registers do not.
    {"base computed just before: adds r1,r1,#0; ldr r2,[r1]", {0x1C09, 0x680A}, {1, 3}},
    {"offset computed just before: adds r2,r2,#0; ldr r0,[r1,r2]", {0x1C12, 0x5888}, {1, 3}},
    {"32-bit result: add.w r1,r1,#0; ldr r2,[r1]", {0xF101, 0x0100, 0x680A}, {1, 3}},
    {"another register: adds r2,r2,#0; ldr r0,[r1]", {0x1C12, 0x6808}, {1, 2}},
    {"a store does not wait: adds r1,r1,#0; str r0,[r1]", {0x1C09, 0x6008}, {1, 1}},
    {"one instruction apart: adds r1,r1,#0; nop; ldr r2,[r1]", {0x1C09, 0xBF00, 0x680A}, {1, 1, 2}},
    {"word at a halfword address", {0x6808}, {3}, IsaTest::kData + 0x102},
    {"word at an odd address", {0x6808}, {4}, IsaTest::kData + 0x101},
    {"halfword at an odd address", {0x8808}, {3}, IsaTest::kData + 0x101},
};

class AccessTiming : public IsaTest, public ::testing::WithParamInterface<AccessTimingCase> {};

TEST_P(AccessTiming, CostsWhatTheTrmGives) {
    const AccessTimingCase& c = GetParam();
    code(c.code);
    // The word at D holds its own address, so a load through r1 yields a pointer that the next
    // load can follow. The other registers keep every row's addresses mapped: r2 = 4 serves as an
    // offset and also as an address in code memory.
    write(D, D);
    cpu.r[1] = c.r1 ? c.r1 : D;
    cpu.r[2] = 4;
    cpu.r[3] = D + 0x40;
    cpu.r[5] = 8;
    std::vector<uint64_t> costs;
    for (size_t i = 0; i < c.costs.size(); ++i) {
        // Timed step by step, since a total could hide two errors that cancel and would not show
        // which instruction is off.
        const uint64_t before = cpu.cycles();
        run();
        costs.push_back(cpu.cycles() - before);
    }
    EXPECT_EQ(cfsr(), 0u);
    EXPECT_EQ(costs, c.costs);
}

INSTANTIATE_TEST_SUITE_P(Sequences, AccessTiming, ::testing::ValuesIn(kAccessTimings),
                         [](const auto& info) { return "case_" + std::to_string(info.index); });

}  // namespace
}  // namespace sim::test
