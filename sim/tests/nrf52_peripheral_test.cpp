// The register file every model is built on: each access kind of a small
// table, the hooks, reset, the dump, and the debugger's peek, which must
// leave the model as it was (checked on the UART's FIFO and events).
#include "nrf52/chip.h"
#include "nrf52_test_board.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace sim::test {
namespace {

// The event offsets fix the event numbers used below: (0x10C - 0x100) / 4 = 3, so EVENT3 is what
// raise(3) sets and what bit 3 of INTENSET enables. Numbers 1 and 2 are left out of the table on
// purpose of the enable test, which expects gaps.
constexpr uint32_t TASK = 0x000, EVENT0 = 0x100, EVENT3 = 0x10C, SHORTS = 0x200, INTENSET = 0x304, INTENCLR = 0x308,
                   PLAIN = 0x500, STATUS = 0x504, FLAGS = 0x508, OUT = 0x50C, OUTSET = 0x510, OUTCLR = 0x514,
                   COUNT = 0x518, HOOKED = 0x51C, ARRAY = 0x600;

// The shortcut sits at bit 1 of SHORTS, not bit 0, so a test can set a wrong bit and see that
// nothing runs.
constexpr Short kShorts[] = {{"A_GO", 1, EVENT0, TASK}};

using enum Access;
// clang-format off
constexpr Register kTable[] = {
    {.offset = TASK, .name = "TASKS_GO", .access = Task},
    {.offset = EVENT0, .name = "EVENTS_A", .access = Event},
    {.offset = EVENT3, .name = "EVENTS_B", .access = Event},
    {.offset = SHORTS, .name = "SHORTS", .access = ReadWrite, .shorts = kShorts},
    intenset(),
    intenclr(),
    {.offset = PLAIN, .name = "PLAIN", .access = ReadWrite, .reset = 0x11, .write_mask = 0xFF},
    {.offset = STATUS, .name = "STATUS", .access = ReadOnly, .reset = 0x22},
    {.offset = FLAGS, .name = "FLAGS", .access = WriteOneToClear},
    {.offset = OUT, .name = "OUT", .access = ReadWrite},
    {.offset = OUTSET, .name = "OUTSET", .access = Set, .target = OUT},
    {.offset = OUTCLR, .name = "OUTCLR", .access = Clear, .target = OUT},
    {.offset = COUNT, .name = "COUNT", .access = ReadOnly, .hooks = hook::kComputed},
    {.offset = HOOKED, .name = "HOOKED", .access = ReadWrite, .write_mask = 0xF0, .hooks = hook::kOnWrite},
    {.offset = ARRAY, .name = "ARRAY", .access = ReadWrite, .reset = 7, .count = kPerChannel},
};
// clang-format on

struct Demo : Peripheral {
    // The table is a parameter so that a test can hand in a faulty one; the base constructor
    // receives it before any member of Demo exists.
    explicit Demo(const ModelContext& context, RegisterTable table = kTable) : Peripheral(context, table) {}
    // These record what the hooks were called with, in call order. reset_state() leaves them
    // alone, so they hold calls from the whole test.
    std::vector<uint32_t> tasks, hooked;
    uint32_t reads = 0;
    void on_task(uint32_t offset) override { tasks.push_back(offset); }
    // The value arrives already cut to the write mask. Storing it with bit 0 added, which lies
    // outside the mask 0xF0, shows that the hook has the last word: writing 0x3F passes 0x30 and
    // leaves 0x31.
    void on_write(uint32_t offset, uint32_t value) override {
        hooked.push_back(value);
        store(offset, value | 1);
    }
    // This is the const half, which peek uses: it works out the value from the current state and
    // changes nothing.
    uint32_t computed(uint32_t) const override { return 1000 + reads; }
    // This is the firmware's half. It takes the value before counting, so the first read gives
    // 1000 and only later accesses see 1001.
    uint32_t read_computed(uint32_t offset) override {
        const uint32_t value = computed(offset);
        ++reads;
        return value;
    }
    // The table resets the registers; state that a model keeps in its own members has to be reset
    // here.
    void reset_state() override { reads = 0; }
    void raise(unsigned event) { lines().raise(event); }
};

// Members are initialised in the order they are declared, so the queue, the lines and the sink
// must stay above the context that takes them, and the context above demo.
struct PeripheralTest : ::testing::Test {
    EventQueue events;
    IrqLines irq;
    std::vector<std::string> warnings;
    WarningSink warn = [this](const std::string& text) { warnings.push_back(text); };
    // The 5 is the interrupt line that the tests look up in irq.level, and the 2 is the channel
    // count that sizes ARRAY.
    ModelContext context{"DEMO", events, irq, 5, 2, warn, nrf52832_chip(), default_chip_revision()};
    Demo demo{context};

    // The odd start value keeps an access that never fills in its result from passing as a
    // register that reads 0.
    uint32_t read(uint32_t offset) {
        uint32_t value = 0xDEADBEEF;
        EXPECT_TRUE(demo.read(offset, 4, value));
        return value;
    }
    uint32_t peek(uint32_t offset) {
        uint32_t value = 0xDEADBEEF;
        EXPECT_TRUE(demo.peek(offset, 4, value));
        return value;
    }
    void write(uint32_t offset, uint32_t value) { EXPECT_TRUE(demo.write(offset, 4, value)); }
};

TEST_F(PeripheralTest, EachAccessKind) {
    // The rows share one model and run in order, so they depend on each other: OUTSET leaves 0x0C,
    // and OUTCLR with 0x04 then leaves 0x08.
    const struct {
        uint32_t offset, written, reads;
        const char* what;
    } table[] = {
        {PLAIN, 0x1234, 0x34, "read-write keeps the bits of its write mask"},
        {STATUS, 0xFF, 0x22, "read-only ignores writes"},
        {OUTSET, 0x0C, 0x0C, "set sets its target's bits"},
        {OUTCLR, 0x04, 0x08, "clear clears them"},
        {OUT, 0x08, 0x08, "and the target shows what they did"},
        {HOOKED, 0x3F, 0x31, "on_write gets the masked value and stores what it keeps"},
        {TASK, 1, 0, "a task reads 0"},
        {ARRAY + 4, 9, 9, "an array element of the instance's channels"},
    };
    for (const auto& row : table) {
        write(row.offset, row.written);
        EXPECT_EQ(read(row.offset), row.reads) << row.what;
    }
    EXPECT_EQ(demo.tasks, std::vector<uint32_t>{TASK});
    // One write reached the hook, with 0x3F & 0xF0 = 0x30; the bit the hook adds itself is not in
    // the record.
    EXPECT_EQ(demo.hooked, std::vector<uint32_t>{0x30});
    write(TASK, 2);  // bit 0 clear: no task
    EXPECT_EQ(demo.tasks.size(), 1u);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(PeripheralTest, WriteOneToClearAndEventsDriveTheLine) {
    write(FLAGS, 0xFF);  // nothing set: nothing to clear
    EXPECT_EQ(read(FLAGS), 0u);
    write(INTENSET, 0xFFFFFFFF);
    // INTENSET was given all ones, and INTENCLR reads back the same enable mask: bits 0 and 3, or
    // 0x9.
    EXPECT_EQ(read(INTENCLR), (1u << 0) | (1u << 3)) << "only the table's events can be enabled";
    demo.raise(3);
    EXPECT_EQ(read(EVENT3), 1u);
    EXPECT_TRUE(irq.level[5]);
    write(EVENT3, 0);
    // The line has to be checked before the next register read, because that read completes the
    // clear and drops it.
    EXPECT_TRUE(irq.level[5]) << "the clear is on its way";
    EXPECT_EQ(read(EVENT3), 0u);
    EXPECT_FALSE(irq.level[5]) << "the read-back landed it";
}

TEST_F(PeripheralTest, ShortcutsRunTheirTaskWhileTheirBitIsSet) {
    demo.raise(0);
    write(SHORTS, 1u << 0);  // not the shortcut's bit
    demo.raise(0);
    write(SHORTS, 1u << 1);
    demo.raise(3);  // not its event
    EXPECT_TRUE(demo.tasks.empty());
    // EVENT0 is still set from the earlier raises, as nothing cleared it. The shortcut runs on
    // each raise, not on the event going from 0 to 1.
    demo.raise(0);
    EXPECT_EQ(demo.tasks, std::vector<uint32_t>{TASK});
    EXPECT_EQ(read(EVENT0), 1u) << "the event is set as well";
}

TEST_F(PeripheralTest, UnknownOffsetsWarnOncePeekWarnsApart) {
    EXPECT_EQ(peek(0x700), 0u);
    EXPECT_EQ(peek(0x700), 0u);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("debugger"), std::string::npos) << warnings[0];
    // The firmware's own first access still gets its warning.
    EXPECT_EQ(read(0x700), 0u);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[1].find("read of unmodelled register at offset 0x700 returns 0"), std::string::npos);
    // ARRAY + 8 would be element 2, while the instance has 0 and 1. This access brings the third
    // warning; the write to 0x700 below adds none.
    EXPECT_EQ(read(ARRAY + 8), 0u) << "past the instance's two channels";
    write(0x700, 1);
    EXPECT_EQ(warnings.size(), 3u) << "once per offset, read or write";
}

TEST_F(PeripheralTest, PeekHasNoSideEffectReadDoes) {
    EXPECT_EQ(peek(COUNT), 1000u);
    EXPECT_EQ(peek(COUNT), 1000u);
    EXPECT_EQ(read(COUNT), 1000u);
    EXPECT_EQ(peek(COUNT), 1001u);
    uint32_t value;
    EXPECT_FALSE(demo.peek(PLAIN + 1, 2, value)) << "misaligned, as a read";
    // A single byte is allowed where the misaligned halfword was not, and gives the low byte of
    // the reset value.
    EXPECT_TRUE(demo.peek(PLAIN + 0, 1, value));
    EXPECT_EQ(value, 0x11u);
}

TEST_F(PeripheralTest, ResetAndDumpFollowTheTable) {
    write(PLAIN, 0x99);
    write(ARRAY, 1);
    write(INTENSET, 1);
    demo.raise(0);
    std::string dump;
    demo.dump(dump);
    EXPECT_NE(dump.find("DEMO: SHORTS=0x00000000 PLAIN=0x00000099 STATUS=0x00000022"), std::string::npos) << dump;
    EXPECT_NE(dump.find(" ARRAY[0]=0x00000001 events=0x00000001 INTEN=0x00000001 line=1"), std::string::npos)
        << "array elements only where they differ from reset: " << dump;
    // ARRAY[1] still holds its reset value 7, so the dump leaves it out.
    EXPECT_EQ(dump.find("ARRAY[1]"), std::string::npos) << dump;
    demo.reset();
    EXPECT_EQ(read(PLAIN), 0x11u);
    EXPECT_EQ(read(ARRAY), 7u);
    EXPECT_EQ(read(EVENT0), 0u);
    EXPECT_FALSE(irq.level[5]);
    EXPECT_EQ(demo.reads, 0u);
}

// A has two elements, at 0x500 and 0x504, so its second one collides with B. The table is refused
// at construction, before any access.
TEST_F(PeripheralTest, OverlappingTableIsRefused) {
    // clang-format off
    constexpr Register overlapping[] = {
        {.offset = 0x500, .name = "A", .access = ReadWrite, .count = 2},
        {.offset = 0x504, .name = "B", .access = ReadWrite},
    };
    // clang-format on
    EXPECT_THROW(Demo(context, overlapping), std::logic_error);
}

// The case the debugger must not disturb: a byte waiting in the UART's FIFO.
TEST(PeripheralPeek, UartFifoAndEventsStayAsTheyWere) {
    TestBoard board;
    constexpr uint32_t kUart = 0x40002000, ENABLE = 0x500, TASKS_STARTRX = 0x000, EVENTS_RXDRDY = 0x108, RXD = 0x518;
    board.write(kUart + ENABLE, 4);
    board.write(kUart + TASKS_STARTRX, 1);
    board.chip.uart().receive('a');
    // With a second byte waiting, a peek that took one from the FIFO would show 'b' on the next
    // round.
    board.chip.uart().receive('b');
    Peripheral& uart = board.chip.uart();
    uint32_t value = 0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(uart.peek(RXD, 4, value));
        EXPECT_EQ(value, uint32_t('a'));
        ASSERT_TRUE(uart.peek(EVENTS_RXDRDY, 4, value));
        EXPECT_EQ(value, 1u);
    }
    // These reads go through the bus as the firmware's do, and each takes one byte, in order of
    // arrival.
    EXPECT_EQ(board.read(kUart + RXD), uint32_t('a'));
    EXPECT_EQ(board.read(kUart + RXD), uint32_t('b'));
}

}  // namespace
}  // namespace sim::test

namespace sim::test {
namespace {

// The bus's debugger access over peripheral registers: any span of bytes,
// peeked; writes as the core's.
TEST(DebugAccess, ReadsSpansOfRegistersWritesAsTheCore) {
    TestBoard board;
    constexpr uint32_t kUart = 0x40002000, PSELRXD = 0x514, ENABLE = 0x500, TASKS_STARTRX = 0x000, RXD = 0x518;
    board.bus.map_memory("ram", 0x20000000, 0x100, true);
    // The span runs from 0x516 to 0x51B: two bytes from PSELRXD and four from RXD.
    uint8_t bytes[6] = {};
    // PSELRXD's top two bytes (0xFFFF), then RXD's four: misaligned, across two registers.
    ASSERT_TRUE(board.bus.debug_read(kUart + PSELRXD + 2, bytes, sizeof bytes));
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 6), (std::vector<uint8_t>{0xFF, 0xFF, 0, 0, 0, 0}));

    // Registers are little-endian here, so the low byte comes first: {4, 0, 0, 0} writes
    // 0x00000004.
    const uint8_t enable[4] = {4, 0, 0, 0}, start[4] = {1, 0, 0, 0};
    ASSERT_TRUE(board.bus.debug_write(kUart + ENABLE, enable, 4));
    ASSERT_TRUE(board.bus.debug_write(kUart + TASKS_STARTRX, start, 4));
    EXPECT_TRUE(board.chip.uart().receiving()) << "a task written by the debugger runs";
    board.chip.uart().receive('z');
    uint8_t rxd[4];
    ASSERT_TRUE(board.bus.debug_read(kUart + RXD, rxd, 4));
    // The second read matters: had the first one consumed the byte, 'z' would be gone.
    ASSERT_TRUE(board.bus.debug_read(kUart + RXD, rxd, 4));
    EXPECT_EQ(rxd[0], 'z');
    EXPECT_EQ(board.read(kUart + RXD), uint32_t('z')) << "the byte is still the firmware's";

    const uint8_t word[4] = {1, 2, 3, 4};
    ASSERT_TRUE(board.bus.debug_write(0x20000000, word, 4));
    uint8_t back[4];
    ASSERT_TRUE(board.bus.debug_read(0x20000000, back, 4));
    EXPECT_EQ(back[3], 4);
    // The RAM is 0x100 bytes long, so its last byte is at 0x200000FF and this read starts just
    // past it.
    EXPECT_FALSE(board.bus.debug_read(0x20000100, back, 4)) << "past the RAM, nothing is mapped";
    EXPECT_FALSE(board.bus.debug_read(0x40100000, back, 4));
}

}  // namespace
}  // namespace sim::test
