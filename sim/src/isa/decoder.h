// Decode tables: each entry is a bit pattern written as in the architecture's
// encoding diagrams ('0'/'1' fixed, any letter a field, spaces ignored),
// turned into mask and value at compile time. The first matching entry in
// table order wins, so more specific patterns come before general ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace sim {
class Cpu;
}

namespace sim::isa {

// What a handler did with its instruction. Undefined: the model refuses the
// encoding (UNDEFINED, or UNPREDICTABLE treated as such) and the executor
// raises UNDEFINSTR. Fault: a Cpu service raised an exception that returns
// to this instruction (memory fault, NOCP, DIVBYZERO); the instruction has
// no further effect and neither PC nor ITSTATE advance.
enum class Result : uint8_t { Ok, Undefined, Fault };

using Handler = Result (*)(Cpu& cpu, uint32_t insn);

struct Entry {
    std::string_view name;
    uint32_t mask;
    uint32_t value;
    Handler handler;

    constexpr bool matches(uint32_t insn) const { return (insn & mask) == value; }
};

template <size_t N>
consteval Entry entry(const char (&pattern)[N], std::string_view name, Handler handler) {
    uint32_t mask = 0, value = 0;
    unsigned width = 0;
    for (size_t i = 0; i + 1 < N; ++i) {
        const char ch = pattern[i];
        if (ch == ' ')
            continue;
        mask <<= 1;
        value <<= 1;
        if (ch == '0' || ch == '1') {
            mask |= 1;
            value |= ch == '1';
        }
        ++width;
    }
    if (width != 16 && width != 32)
        throw "a pattern has 16 or 32 bits";
    return Entry{name, mask, value, handler};
}

// The tables (thumb16.cpp, thumb32.cpp) and how often each entry executed.
std::span<const Entry> thumb16_table();
std::span<const Entry> thumb32_table();
std::span<const uint64_t> thumb16_hits();
std::span<const uint64_t> thumb32_hits();

// Index of the first entry matching a halfword below 0xE800 / a 32-bit
// word, or -1.
int decode16(uint16_t insn);
int decode32(uint32_t insn);

// What executing an encoding takes: its entry's handler and hit counter.
// A null handler: no entry matches (UNDEFINED).
struct Dispatch {
    Handler handler = nullptr;
    uint64_t* hits = nullptr;
};
Dispatch dispatch16(uint16_t insn);
Dispatch dispatch32(uint32_t insn);

// Lists every entry with the number of times it executed, for
// --decode-coverage.
void for_each_entry(const std::function<void(std::string_view table, std::string_view name, uint64_t hits)>& visit);

}  // namespace sim::isa
