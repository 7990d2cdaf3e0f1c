// A switched-out thread's saved context as the debugger reads it: core
// registers from the switch's words and the hardware frame, with and
// without the FP registers the switch keeps for a thread with FP state.
#include "host/kernel_threads.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using sim::KernelThreads;

struct Case {
    const char* what;
    uint32_t exc_return;
    uint32_t frame_offset;  // of r0 from the saved stack pointer
    uint32_t frame_bytes;
};

TEST(KernelThreads, SavedContextWithAndWithoutFpState) {
    const Case cases[] = {
        {"integer thread", 0xFFFFFFFD, 36, 32},
        {"thread with FP state: S16-S31 below an extended frame", 0xFFFFFFED, 36 + 64, 104},
    };
    for (const Case& c : cases) {
        const uint32_t base = 0x20004000;
        std::map<uint32_t, uint32_t> memory;
        memory[base] = c.exc_return;
        for (unsigned r = 4; r <= 11; ++r) memory[base + 4 + 4 * (r - 4)] = 0x40 + r;
        const uint32_t frame = base + c.frame_offset;
        const uint32_t stacked[8] = {0x10, 0x11, 0x12, 0x13, 0x1C, 0x0001F123, 0x0001F456, 0x01000000};
        for (unsigned i = 0; i < 8; ++i) memory[frame + 4 * i] = stacked[i];
        KernelThreads::ReadMemory read = [&memory](uint32_t addr, uint8_t* data, size_t length) {
            for (size_t i = 0; i < length; ++i) {
                const uint32_t word = memory.count((addr + i) & ~3u) ? memory[(addr + i) & ~3u] : 0;
                data[i] = uint8_t(word >> (8 * ((addr + i) & 3)));
            }
            return true;
        };
        KernelThreads::Thread thread;
        thread.saved_sp = base;
        sim::KernelDebugInfo info;
        info.frame = {0, 4, 36, 64};  // as context_switch.S saves it
        const auto context = KernelThreads(info).saved_context(read, thread);
        ASSERT_TRUE(context) << c.what;
        uint8_t b[4];
        auto word_at = [&](uint32_t addr) {
            read(addr, b, 4);
            return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        };
        EXPECT_EQ(word_at(context->slot(0)), 0x10u) << c.what;
        EXPECT_EQ(word_at(context->slot(7)), 0x47u) << c.what;
        EXPECT_EQ(word_at(context->slot(15)), 0x0001F456u) << c.what;
        EXPECT_EQ(context->xpsr, 0x01000000u) << c.what;
        EXPECT_EQ(context->stack_pointer(), frame + c.frame_bytes) << c.what;
    }
}

}  // namespace
