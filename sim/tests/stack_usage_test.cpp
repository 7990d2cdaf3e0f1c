// Stack high-water marks: which symbols count as stacks, stack pointers at
// the edges of adjacent stacks, contexts saved below the process stack, and
// the marks a real exception entry leaves on the core.
#include "host/stack_usage.h"

#include "cpu_fixture.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

constexpr uint32_t kIsr = 0x20002800, kMain = 0x20002a88, kIdle = 0x20003088;  // main's top is idle's base

Image image_with(std::vector<Symbol> symbols) {
    Image image;
    image.symbols = std::move(symbols);
    return image;
}

Image firmware() {
    return image_with({{"isr_stack", kIsr, 512, false},
                       {"_ZN12_GLOBAL__N_110main_stackE", kMain, 0x600, false},
                       {"_ZN12_GLOBAL__N_110idle_stackE", kIdle, 0x100, false},
                       {"_sstack", kIsr, 0, false},
                       {"thread_arch_stack_init", 0x1f434, 100, true},
                       {"counter", 0x20003300, 4, false}});
}

TEST(StackUsage, TakesDataObjectsNamedStackOnceEachInAddressOrder) {
    StackUsage usage({image_with({{"idle_stack", kIdle, 0x100, false}}), firmware()});
    ASSERT_EQ(usage.stacks().size(), 3u);
    EXPECT_EQ(usage.stacks()[0].name, "isr_stack");
    EXPECT_EQ(usage.stacks()[1].name, "(anonymous namespace)::main_stack");
    EXPECT_EQ(usage.stacks()[2].base, kIdle);
    for (const StackUsage::Stack& s : usage.stacks()) {
        EXPECT_EQ(s.used(), 0u) << s.name;
        EXPECT_EQ(s.margin(), s.size) << s.name;
    }
}

TEST(StackUsage, KeepsTheDeepestStackPointerOfEachStack) {
    StackUsage usage({firmware()});
    usage.observe_sp(kIsr + 0x180);
    usage.observe_sp(kIsr + 0x100);
    usage.observe_sp(kIsr + 0x1f0);   // shallower again: the mark stays
    usage.observe_sp(kMain + 0x600);  // main's top, idle's base: main empty, idle untouched
    usage.observe_sp(kMain + 0x5c0);
    usage.observe_sp(0);           // PSP before threading
    usage.observe_sp(0x20003300);  // inside no stack object
    const auto& s = usage.stacks();
    EXPECT_EQ(s[0].used(), 0x100u);
    EXPECT_EQ(s[0].margin(), 0x100u);
    EXPECT_EQ(s[1].used(), 0x40u);
    EXPECT_EQ(s[2].used(), 0u);

    usage.observe_sp(kIsr);  // the very bottom: no margin left
    EXPECT_EQ(s[0].margin(), 0u);
}

TEST(StackUsage, CountsHandlerWritesOnlyIntoTheInterruptedThreadsStack) {
    StackUsage usage({firmware()});
    const uint32_t psp = kMain + 0x580;
    usage.observe_handler_write(psp - 36, psp);  // context saved below the thread's frame
    usage.observe_handler_write(kIdle, psp);     // a stack the thread does not run on
    EXPECT_EQ(usage.stacks()[1].used(), 0x600u - 0x580u + 36u);
    EXPECT_EQ(usage.stacks()[2].used(), 0u);
}

class StackUsageOnCore : public test::CoreTest {};

TEST_F(StackUsageOnCore, SeesTheExceptionFrameAndKeepsEarlierHooks) {
    // The whole main stack of the fixture is one object; an interrupt stacks
    // its 8-word frame below the thread's stack pointer.
    StackUsage usage({image_with({{"main_stack", test::kStackTop - 0x100, 0x100, false}})});
    unsigned traced = 0;
    cpu.on_instruction = [&](const Cpu&) { ++traced; };
    usage.attach(cpu);

    ASSERT_EQ(run(2), Halt::None);
    EXPECT_EQ(usage.stacks()[0].used(), 0u);
    pend_irq(0);
    run_to_handler(exc::kIrq0);
    ASSERT_EQ(run(1), Halt::None);  // the handler's first instruction
    EXPECT_EQ(usage.stacks()[0].used(), 32u);
    EXPECT_GE(traced, 3u);
}

}  // namespace
}  // namespace sim
