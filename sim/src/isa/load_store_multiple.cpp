// LDM, STM, PUSH and POP in their 16- and 32-bit forms. Every word is read
// before any register changes, so a fault part-way leaves the registers as
// they were; the list always goes from the lowest register at the lowest
// address.
#include "isa/alu.h"
#include "isa/handlers.h"
#include "isa/registers.h"
#include "isa/timing.h"

#include <bit>
#include <cstring>

namespace sim::isa {
using enum Result;

namespace {

// The number of registers in a list (std::popcount would call the library
// on hosts built without a popcount instruction).
constexpr unsigned register_count(uint16_t list) {
    uint32_t x = list - ((list >> 1) & 0x5555u);
    x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
    x = (x + (x >> 4)) & 0x0F0Fu;
    return (x + (x >> 8)) & 0x1Fu;
}

// A transfer's operands, small enough to pass in two registers.
struct Multiple {
    uint32_t start, new_base;
    uint16_t list;
    uint8_t n;
    bool writeback;
};

// kPlain: the words lie at `plain` in memory that Cpu::plain_words admits,
// so they move without a check or a call each, waiting the memory's wait
// states (Cpu::plain_wait_states); this instance then saves no registers.
// Otherwise through read().
template <bool kPlain>
[[gnu::noinline]] Result load_words(Cpu& cpu, const uint8_t* plain, Multiple m) {
    std::array<uint32_t, 16> values;
    uint32_t addr = m.start;
    for (unsigned rest = m.list; rest != 0; rest &= rest - 1) {
        uint32_t& value = values[std::countr_zero(rest)];
        if constexpr (kPlain)
            std::memcpy(&value, plain + (addr - m.start), 4);
        else if (!cpu.read(addr, 4, value, Align::Strict))
            return Fault;
        addr += 4;
    }
    for (unsigned rest = m.list & 0x7FFFu; rest != 0; rest &= rest - 1)
        cpu.r[std::countr_zero(rest)] = values[std::countr_zero(rest)];
    if (m.writeback) cpu.r[m.n] = m.new_base;
    const bool loads_pc = (m.list >> 15) & 1;
    const unsigned count = register_count(m.list);
    cpu.add_cycles(timing::multiple(count, loads_pc) +
                   count * (kPlain ? cpu.plain_wait_states() : cpu.data_wait_states(m.start)));
    if (loads_pc) bx_to(cpu, values[15]);
    return Ok;
}

template <bool kPlain>
[[gnu::noinline]] Result store_words(Cpu& cpu, uint8_t* plain, Multiple m) {
    const auto stored = static_cast<uint16_t>(m.list & 0x7FFFu);
    uint32_t addr = m.start;
    for (unsigned rest = stored; rest != 0; rest &= rest - 1) {
        const uint32_t value = cpu.r[std::countr_zero(rest)];
        if constexpr (kPlain)
            std::memcpy(plain + (addr - m.start), &value, 4);
        else if (!cpu.write(addr, 4, value, Align::Strict))
            return Fault;
        addr += 4;
    }
    if constexpr (kPlain) cpu.plain_words_stored(m.start, register_count(stored));
    if (m.writeback) cpu.r[m.n] = m.new_base;
    const unsigned count = register_count(m.list);
    cpu.add_cycles(timing::multiple(count, false) +
                   count * (kPlain ? cpu.plain_wait_states() : cpu.data_wait_states(m.start)));
    return Ok;
}

Result load_multiple(Cpu& cpu, uint32_t start, uint16_t list, bool writeback, unsigned n, uint32_t new_base) {
    const Multiple m{start, new_base, list, uint8_t(n), writeback};
    if (const uint8_t* plain = cpu.plain_words(start, register_count(list), false))
        return load_words<true>(cpu, plain, m);
    return load_words<false>(cpu, nullptr, m);
}

Result store_multiple(Cpu& cpu, uint32_t start, uint16_t list, bool writeback, unsigned n, uint32_t new_base) {
    const Multiple m{start, new_base, list, uint8_t(n), writeback};
    const auto stored = static_cast<uint16_t>(list & 0x7FFFu);
    if (uint8_t* plain = stored ? cpu.plain_words(start, register_count(stored), true) : nullptr)
        return store_words<true>(cpu, plain, m);
    return store_words<false>(cpu, nullptr, m);
}

uint32_t list_bytes(uint16_t list) { return 4 * static_cast<uint32_t>(register_count(list)); }

}  // namespace

Result t16_push(Cpu& cpu, const Fields& f) {
    const auto list = static_cast<uint16_t>(f.list | f.lr << 14);
    if (list == 0) return Undefined;
    const uint32_t start = cpu.r[13] - list_bytes(list);
    return store_multiple(cpu, start, list, true, 13, start);
}

Result t16_pop(Cpu& cpu, const Fields& f) {
    const auto list = static_cast<uint16_t>(f.list | f.pc << 15);
    if (list == 0) return Undefined;
    return load_multiple(cpu, cpu.r[13], list, true, 13, cpu.r[13] + list_bytes(list));
}

// STMIA Rn!: with Rn in the list (UNPREDICTABLE unless it is the lowest) the
// original value is stored.
Result t16_stm(Cpu& cpu, const Fields& f) {
    if (f.list == 0) return Undefined;
    return store_multiple(cpu, cpu.r[f.rn], f.list, true, f.rn, cpu.r[f.rn] + list_bytes(f.list));
}

// LDMIA Rn, with write-back unless Rn is in the list.
Result t16_ldm(Cpu& cpu, const Fields& f) {
    if (f.list == 0) return Undefined;
    const bool writeback = !((f.list >> f.rn) & 1);
    return load_multiple(cpu, cpu.r[f.rn], f.list, writeback, f.rn, cpu.r[f.rn] + list_bytes(f.list));
}

namespace {

struct WideMultiple {
    uint16_t list;
    uint32_t start, new_base;
};

// The 32-bit forms: at least two registers, no SP (the pattern fixes it
// to 0), and no write-back to a listed base.
bool wide_multiple(const Cpu& cpu, const Fields& f, WideMultiple& out) {
    const auto list = static_cast<uint16_t>(f.list | f.lr << 14 | f.pc << 15);
    if (f.rn == 15 || register_count(list) < 2 || (f.writeback && ((list >> f.rn) & 1))) return false;
    const uint32_t bytes = list_bytes(list);
    const bool decrement = static_cast<Order>(f.op) == Order::DecrementBefore;
    const uint32_t start = decrement ? cpu.r[f.rn] - bytes : cpu.r[f.rn];
    out = {list, start, decrement ? start : cpu.r[f.rn] + bytes};
    return true;
}

}  // namespace

Result t32_stm(Cpu& cpu, const Fields& f) {
    WideMultiple m;
    if (!wide_multiple(cpu, f, m)) return Undefined;
    return store_multiple(cpu, m.start, m.list, f.writeback, f.rn, m.new_base);
}

Result t32_ldm(Cpu& cpu, const Fields& f) {
    WideMultiple m;
    if (!wide_multiple(cpu, f, m) || (f.pc && f.lr)) return Undefined;  // PC and LR together
    return load_multiple(cpu, m.start, m.list, f.writeback, f.rn, m.new_base);
}

}  // namespace sim::isa
