// What every bare-core fixture shares: a bus, the event queue and a core on
// them, and the helpers their tests use, each under one name. Maps nothing:
// the fixtures built on it (cpu_fixture.h, isa_fixture.h) lay out memory.
#pragma once

#include "bus/bus.h"
#include "cpu/cpu.h"
#include "time/event_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace sim::test {

class CoreFixture : public ::testing::Test {
protected:
    // A word of memory as a loader or debugger sees it (also read-only memory).
    void poke(uint32_t addr, uint32_t value) {
        ASSERT_TRUE(bus.load(addr, reinterpret_cast<const uint8_t*>(&value), 4));
    }
    uint32_t peek(uint32_t addr) const {
        uint32_t value = 0;
        EXPECT_TRUE(bus.peek(addr, reinterpret_cast<uint8_t*>(&value), 4));
        return value;
    }
    // A word access as the program makes it: devices answer too.
    void write(uint32_t addr, uint32_t value) { EXPECT_TRUE(bus.write(addr, 4, value)) << std::hex << addr; }
    uint32_t read(uint32_t addr) {
        uint32_t value = 0;
        EXPECT_TRUE(bus.read(addr, 4, value)) << std::hex << addr;
        return value;
    }
    // Thumb halfwords from `addr` on, a 32-bit instruction as two, first first.
    void code(uint32_t addr, const std::vector<uint16_t>& halfwords) {
        for (uint16_t h : halfwords) {
            ASSERT_TRUE(bus.load(addr, reinterpret_cast<const uint8_t*>(&h), 2));
            addr += 2;
        }
    }
    // Up to `steps` steps; the first reason to stop, or Halt::None.
    Halt run(unsigned steps = 1) {
        for (unsigned i = 0; i < steps; ++i)
            if (Halt h = cpu.step(); h != Halt::None) return h;
        return Halt::None;
    }

    Bus bus;
    EventQueue events;
    Cpu cpu{bus, events};
};

}  // namespace sim::test
