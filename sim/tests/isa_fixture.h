// A bare core for instruction tests: code memory at 0 with a vector table
// whose handlers all spin, data memory at 0x20000000, and helpers to place
// instructions, set registers and flags, step and compare.
#pragma once

#include "core_fixture.h"
#include "cpu/scs.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace sim::test {

class IsaTest : public CoreFixture {
public:
    static constexpr uint32_t kCode = 0x1000;
    static constexpr uint32_t kHandler = 0x800;  // "B ." for every exception
    static constexpr uint32_t kData = 0x20000000;
    static constexpr uint32_t kStackTop = kData + 0x8000;

protected:
    IsaTest() {
        bus.map_memory("code", 0, 0x10000, true);
        bus.map_memory("data", kData, 0x10000, true);
        cpu.map_private_peripherals();
        poke(0, kStackTop);
        poke(4, kCode | 1);
        for (uint32_t v = 2; v < 48; ++v) poke(4 * v, kHandler | 1);
        CoreFixture::code(kHandler, {0xE7FE});
        cpu.reset();
    }

    // Instructions at the reset PC.
    using CoreFixture::code;
    void code(const std::vector<uint16_t>& halfwords) { code(kCode, halfwords); }

    // Flags as letters: upper case set, lower case clear, absent untouched
    // ("nZCv", "Q").
    void set_flags(const std::string& flags) {
        for (char f : flags) flag(f) = std::isupper(static_cast<unsigned char>(f));
    }
    void expect_flags(const std::string& flags) {
        for (char f : flags) EXPECT_EQ(flag(f), bool(std::isupper(static_cast<unsigned char>(f)))) << "flag " << f;
    }

    uint32_t cfsr() const { return const_cast<Cpu&>(cpu).scs().scb.cfsr; }

private:
    bool& flag(char f) {
        switch (std::toupper(static_cast<unsigned char>(f))) {
        case 'N': return cpu.n;
        case 'Z': return cpu.z;
        case 'C': return cpu.c;
        case 'V': return cpu.v;
        default: return cpu.q;
        }
    }
};

// One row of an instruction table: the code, registers and flags before,
// and what must hold after `steps` instructions.
struct RegisterCase {
    const char* what;
    std::vector<uint16_t> code;
    std::vector<std::pair<unsigned, uint32_t>> before;
    std::string flags_before;
    std::vector<std::pair<unsigned, uint32_t>> after;
    std::string flags_after;
    unsigned steps = 1;
    uint8_t ge_before = 0;
    int ge_after = -1;  // -1: not checked
};

class IsaTableTest : public IsaTest, public ::testing::WithParamInterface<RegisterCase> {
protected:
    void run_case(const RegisterCase& c) {
        code(c.code);
        for (auto [reg, value] : c.before) cpu.r[reg] = value;
        set_flags(c.flags_before);
        cpu.ge = c.ge_before;
        run(c.steps);
        EXPECT_EQ(cfsr(), 0u) << "fault";
        for (auto [reg, value] : c.after) EXPECT_EQ(cpu.r[reg], value) << "r" << reg;
        expect_flags(c.flags_after);
        if (c.ge_after >= 0) {
            EXPECT_EQ(cpu.ge, c.ge_after) << "GE";
        }
    }
};

inline void PrintTo(const RegisterCase& c, std::ostream* os) { *os << c.what; }

inline std::string case_name(const ::testing::TestParamInfo<RegisterCase>& info) {
    std::string name;
    for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name + "_" + std::to_string(info.index);
}

}  // namespace sim::test
