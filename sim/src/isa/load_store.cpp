// Single, dual and exclusive loads and stores in every addressing mode:
// immediate and register offsets, pre- and post-indexing with write-back,
// PC-relative literals and the unprivileged (T) forms.
#include "isa/alu.h"
#include "isa/handlers.h"
#include "isa/registers.h"
#include "isa/timing.h"

namespace sim::isa {
using enum Result;

namespace {

// Single loads and stores pipeline with a directly preceding one.
void add_access_cycles(Cpu& cpu, bool is_load, bool to_pc) {
    const bool pipelined = cpu.isa_load_store_end == cpu.cycles();
    if (to_pc)
        cpu.add_cycles(timing::kLoadToPc);
    else if (is_load)
        cpu.add_cycles(pipelined ? timing::kLoadPipelined : timing::kLoad);
    else
        cpu.add_cycles(timing::kStore);
    cpu.isa_load_store_end = cpu.cycles();
}

struct Access {
    unsigned size;     // 1, 2 or 4
    bool sign_extend;  // LDRSB, LDRSH
};

uint32_t extend(uint32_t value, Access a) {
    if (!a.sign_extend)
        return value;
    return static_cast<uint32_t>(sign_extend(value, a.size * 8));
}

// Loads into Rt (the PC: an interworking branch). When `writeback` is set
// the base register is updated after the load succeeded.
Result load(Cpu& cpu, Access a, unsigned t, uint32_t addr, bool writeback = false, unsigned n = 0,
            uint32_t new_base = 0) {
    uint32_t value;
    if (!cpu.read(addr, a.size, value))
        return Fault;
    if (writeback)
        cpu.r[n] = new_base;
    add_access_cycles(cpu, true, t == 15);
    load_write(cpu, t, extend(value, a));
    return Ok;
}

Result store(Cpu& cpu, Access a, unsigned t, uint32_t addr, bool writeback = false, unsigned n = 0,
             uint32_t new_base = 0) {
    if (!cpu.write(addr, a.size, cpu.r[t]))
        return Fault;
    if (writeback)
        cpu.r[n] = new_base;
    add_access_cycles(cpu, false, false);
    return Ok;
}

// The access of a 32-bit single load/store: size in bits 22..21, signed
// loads have bit 24 set.
Access wide_access(uint32_t insn) {
    return {1u << bits<22, 21>(insn), bit<24>(insn)};
}

struct Address {
    uint32_t addr;
    bool writeback;
    uint32_t new_base;
};

// Effective address of the 32-bit single load/store forms with a base
// register: imm12, register with LSL #0-3, and imm8 with P/U/W (1110 the
// unprivileged form, which behaves as the plain offset: no MPU is
// modelled). False for encodings outside these.
bool wide_address(const Cpu& cpu, uint32_t insn, Address& out) {
    const unsigned n = bits<19, 16>(insn);
    const uint32_t base = cpu.r[n];
    if (bit<23>(insn)) {
        out = {base + bits<11, 0>(insn), false, 0};
        return true;
    }
    if (bits<11, 6>(insn) == 0) {
        const unsigned m = bits<3, 0>(insn);
        if (bad_reg(m))
            return false;
        out = {base + (cpu.r[m] << bits<5, 4>(insn)), false, 0};
        return true;
    }
    if (!bit<11>(insn))
        return false;
    const bool index = bit<10>(insn), add = bit<9>(insn), wback = bit<8>(insn);
    if (!index && !wback)
        return false;
    const uint32_t imm = bits<7, 0>(insn);
    const uint32_t offset_addr = add ? base + imm : base - imm;
    out = {index ? offset_addr : base, wback, offset_addr};
    return true;
}

}  // namespace

Result t16_ldr_literal(Cpu& cpu, uint32_t insn) {
    return load(cpu, {4, false}, bits<10, 8>(insn), pc_aligned(cpu) + bits<7, 0>(insn) * 4);
}

Result t16_load_store_reg(Cpu& cpu, uint32_t insn) {
    const unsigned t = bits<2, 0>(insn);
    const uint32_t addr = cpu.r[bits<5, 3>(insn)] + cpu.r[bits<8, 6>(insn)];
    switch (bits<11, 9>(insn)) {
    case 0: return store(cpu, {4, false}, t, addr);
    case 1: return store(cpu, {2, false}, t, addr);
    case 2: return store(cpu, {1, false}, t, addr);
    case 3: return load(cpu, {1, true}, t, addr);
    case 4: return load(cpu, {4, false}, t, addr);
    case 5: return load(cpu, {2, false}, t, addr);
    case 6: return load(cpu, {1, false}, t, addr);
    default: return load(cpu, {2, true}, t, addr);
    }
}

Result t16_load_store_imm(Cpu& cpu, uint32_t insn) {
    const unsigned t = bits<2, 0>(insn), imm5 = bits<10, 6>(insn);
    const uint32_t base = cpu.r[bits<5, 3>(insn)];
    const bool is_load = bit<11>(insn);
    unsigned size;
    switch (bits<15, 12>(insn)) {
    case 0b0110: size = 4; break;
    case 0b0111: size = 1; break;
    default: size = 2; break;
    }
    const uint32_t addr = base + imm5 * size;
    return is_load ? load(cpu, {size, false}, t, addr) : store(cpu, {size, false}, t, addr);
}

Result t16_load_store_sp(Cpu& cpu, uint32_t insn) {
    const unsigned t = bits<10, 8>(insn);
    const uint32_t addr = cpu.r[13] + bits<7, 0>(insn) * 4;
    return bit<11>(insn) ? load(cpu, {4, false}, t, addr) : store(cpu, {4, false}, t, addr);
}

Result t32_load(Cpu& cpu, uint32_t insn) {
    const unsigned n = bits<19, 16>(insn), t = bits<15, 12>(insn);
    const Access access = wide_access(insn);
    if (n == 15) {
        const uint32_t imm = bits<11, 0>(insn);
        return load(cpu, access, t, bit<23>(insn) ? pc_aligned(cpu) + imm : pc_aligned(cpu) - imm);
    }
    Address a;
    if (!wide_address(cpu, insn, a) || (a.writeback && n == t))
        return Undefined;
    return load(cpu, access, t, a.addr, a.writeback, n, a.new_base);
}

Result t32_store(Cpu& cpu, uint32_t insn) {
    const unsigned n = bits<19, 16>(insn), t = bits<15, 12>(insn);
    Address a;
    if (n == 15 || t == 15 || !wide_address(cpu, insn, a) || (a.writeback && n == t))
        return Undefined;
    return store(cpu, wide_access(insn), t, a.addr, a.writeback, n, a.new_base);
}

// PLD, PLI and the unallocated hints (byte and halfword loads into the PC):
// no cache is modelled, so they only take their cycle. Their write-back
// forms are UNPREDICTABLE.
Result t32_memory_hint(Cpu& cpu, uint32_t insn) {
    const bool hint_form = bits<19, 16>(insn) == 15 || bit<23>(insn) || bits<11, 6>(insn) == 0 ||
                           bits<11, 8>(insn) == 0b1100;
    if (!hint_form)
        return Undefined;
    cpu.add_cycles(timing::kHint);
    return Ok;
}

// LDRD, STRD: word-aligned, pre- or post-indexed with write-back, or from a
// literal (LDRD only).
Result t32_load_store_dual(Cpu& cpu, uint32_t insn) {
    const bool index = bit<24>(insn), add = bit<23>(insn), wback = bit<21>(insn), is_load = bit<20>(insn);
    const unsigned n = bits<19, 16>(insn), t = bits<15, 12>(insn), t2 = bits<11, 8>(insn);
    if (!index && !wback)
        return Undefined;
    if (bad_reg(t) || bad_reg(t2) || (wback && (n == t || n == t2)) || (n == 15 && (wback || !is_load)) ||
        (is_load && t == t2))
        return Undefined;
    const uint32_t base = n == 15 ? pc_aligned(cpu) : cpu.r[n];
    const uint32_t imm = bits<7, 0>(insn) * 4;
    const uint32_t offset_addr = add ? base + imm : base - imm;
    const uint32_t addr = index ? offset_addr : base;
    if (is_load) {
        uint32_t first, second;
        if (!cpu.read(addr, 4, first, Align::Strict) || !cpu.read(addr + 4, 4, second, Align::Strict))
            return Fault;
        cpu.r[t] = first;
        cpu.r[t2] = second;
    } else if (!cpu.write(addr, 4, cpu.r[t], Align::Strict) || !cpu.write(addr + 4, 4, cpu.r[t2], Align::Strict)) {
        return Fault;
    }
    if (wback)
        cpu.r[n] = offset_addr;
    cpu.add_cycles(timing::multiple(2, false));
    return Ok;
}

Result t32_ldrex(Cpu& cpu, uint32_t insn) {
    const unsigned n = bits<19, 16>(insn), t = bits<15, 12>(insn);
    if (bad_reg(t) || n == 15)
        return Undefined;
    const uint32_t addr = cpu.r[n] + bits<7, 0>(insn) * 4;
    uint32_t value;
    if (!cpu.read(addr, 4, value, Align::Strict))
        return Fault;
    cpu.set_exclusive(addr);
    cpu.r[t] = value;
    cpu.add_cycles(timing::kExclusive);
    return Ok;
}

namespace {

// STREX*: stores only while the monitor holds the address; Rd gets 0 on
// success and 1 on failure; either way the monitor is cleared.
Result store_exclusive(Cpu& cpu, unsigned size, unsigned d, unsigned t, unsigned n, uint32_t addr) {
    if (bad_reg(d) || bad_reg(t) || n == 15 || d == n || d == t)
        return Undefined;
    uint32_t status = 1;
    if (cpu.exclusive_passes(addr)) {
        if (!cpu.write(addr, size, cpu.r[t], Align::Strict))
            return Fault;
        status = 0;
    }
    cpu.clear_exclusive();
    cpu.r[d] = status;
    cpu.add_cycles(timing::kExclusive);
    return Ok;
}

}  // namespace

Result t32_strex(Cpu& cpu, uint32_t insn) {
    const unsigned n = bits<19, 16>(insn);
    return store_exclusive(cpu, 4, bits<11, 8>(insn), bits<15, 12>(insn), n,
                           cpu.r[n] + bits<7, 0>(insn) * 4);
}

Result t32_ldrex_byte_half(Cpu& cpu, uint32_t insn) {
    const unsigned n = bits<19, 16>(insn), t = bits<15, 12>(insn);
    if (bad_reg(t) || n == 15)
        return Undefined;
    const unsigned size = bit<4>(insn) ? 2 : 1;
    const uint32_t addr = cpu.r[n];
    uint32_t value;
    if (!cpu.read(addr, size, value, Align::Strict))
        return Fault;
    cpu.set_exclusive(addr);
    cpu.r[t] = value;
    cpu.add_cycles(timing::kExclusive);
    return Ok;
}

Result t32_strex_byte_half(Cpu& cpu, uint32_t insn) {
    const unsigned n = bits<19, 16>(insn);
    return store_exclusive(cpu, bit<4>(insn) ? 2 : 1, bits<3, 0>(insn), bits<15, 12>(insn), n, cpu.r[n]);
}

}  // namespace sim::isa
