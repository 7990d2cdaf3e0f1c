// A bare nRF52832 on a bus for register-level tests: no processor, time
// advanced by hand, interrupt lines and warnings recorded.
#pragma once

#include "bus/bus.h"
#include "bus/irq.h"
#include "nrf52/chip.h"
#include "time/event_queue.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace sim::test {

struct IrqLines : IrqSink {
    std::array<bool, 48> level{};
    void set_irq_line(unsigned irq, bool high) override { level.at(irq) = high; }
};

struct TestBoard {
    EventQueue events;
    IrqLines irq;
    std::vector<std::string> warnings;
    Nrf52Chip chip;
    Bus bus;

    explicit TestBoard(ChipConfig config = {}) : chip(events, irq, config) {
        chip.on_warning = [this](const std::string& text) { warnings.push_back(text); };
        chip.map(bus);
    }

    uint32_t read(uint32_t addr, unsigned size = 4) {
        uint32_t value = 0xDEADBEEF;
        EXPECT_TRUE(bus.read(addr, size, value)) << std::hex << "read of 0x" << addr;
        return value;
    }
    void write(uint32_t addr, uint32_t value, unsigned size = 4) {
        EXPECT_TRUE(bus.write(addr, size, value)) << std::hex << "write of 0x" << addr;
    }
    // Each event runs at its own cycle, as on the machine, so that one
    // event's callback sees the time it was due at, not `cycle`.
    void run_to(uint64_t cycle) {
        while (events.next_due() <= cycle) {
            events.advance_to(events.next_due());
            events.run_due();
        }
        events.advance_to(cycle);
    }
    void run_for(uint64_t cycles) { run_to(events.now() + cycles); }
};

}  // namespace sim::test
