// Single, dual and exclusive loads and stores in every addressing mode:
// immediate and register offsets, pre- and post-indexing with write-back,
// PC-relative literals and the unprivileged (T) forms.
#include "isa/alu.h"
#include "isa/handlers.h"
#include "isa/registers.h"
#include "isa/specialise.h"
#include "isa/timing.h"

namespace sim::isa {
using enum Result;

namespace {

constexpr uint16_t reg_bit(unsigned n) { return static_cast<uint16_t>(1u << n); }

// Whether a single load or store whose address reads `address_registers`
// pipelines with a single load just before it (timing.h).
uint32_t pipelining_saves(const Cpu& cpu, uint16_t address_registers) {
    const uint32_t load_target = cpu.isa_previous >> kLoadTargetShift;
    return load_target && !(address_registers & load_target) ? timing::kPipelined : 0;
}

// What the memory adds to any single access: unaligned transfers, wait
// states. kPlain: an aligned access that Cpu::plain_read or plain_write
// served.
template <bool kPlain = false>
uint32_t transfer_cycles(const Cpu& cpu, uint32_t addr, unsigned size) {
    if constexpr (kPlain) return cpu.plain_wait_states();
    return timing::unaligned_penalty(addr, size) + cpu.data_wait_states(addr);
}

// A single load (LDR*, LDREX, STREX) into `target`; what it leaves for the
// next instruction is its timing_state (decoder.h).
template <bool kPlain = false>
void add_load_cycles(Cpu& cpu, unsigned target, uint32_t addr, unsigned size, uint16_t address_registers) {
    const uint32_t interlock = address_registers & cpu.isa_previous ? timing::kAddressInterlock : 0;
    if (target == 15) {  // blocking: the pipeline reloads
        cpu.add_cycles(timing::kLoadToPc + interlock + transfer_cycles<kPlain>(cpu, addr, size));
        return;
    }
    cpu.add_cycles(timing::kLoad + interlock - pipelining_saves(cpu, address_registers) +
                   transfer_cycles<kPlain>(cpu, addr, size));
}

template <bool kPlain = false>
void add_store_cycles(Cpu& cpu, uint32_t addr, unsigned size, uint16_t address_registers, bool register_offset) {
    const uint32_t cycles =
        register_offset ? timing::kStoreRegister - pipelining_saves(cpu, address_registers) : timing::kStoreImmediate;
    cpu.add_cycles(cycles + transfer_cycles<kPlain>(cpu, addr, size));
}

uint32_t extend(uint32_t value, Access a) {
    if (!access_signed(a)) return value;
    return static_cast<uint32_t>(sign_extend(value, access_size(a) * 8));
}

// A single load or store, small enough to pass in two registers: the full
// path below is then a tail call. `address_registers` are those the
// address is computed from (the cycle model needs them); with `writeback`
// the base register n becomes new_base once the access succeeded.
struct Transfer {
    uint32_t addr;
    uint32_t new_base;
    uint16_t address_registers;
    Access a;
    uint8_t t;
    uint8_t n;
    bool writeback;
    bool register_offset;
};

template <bool kPlain>
void finish_load(Cpu& cpu, const Transfer& x, uint32_t value) {
    if (x.writeback) write_reg(cpu, x.n, x.new_base);
    add_load_cycles<kPlain>(cpu, x.t, x.addr, access_size(x.a), x.address_registers);
    load_write(cpu, x.t, extend(value, x.a));
}

template <bool kPlain>
void finish_store(Cpu& cpu, const Transfer& x) {
    if (x.writeback) write_reg(cpu, x.n, x.new_base);
    add_store_cycles<kPlain>(cpu, x.addr, access_size(x.a), x.address_registers, x.register_offset);
}

[[gnu::noinline]] Result full_load(Cpu& cpu, Transfer x) {
    uint32_t value;
    if (!cpu.read(x.addr, access_size(x.a), value)) return Fault;
    finish_load<false>(cpu, x, value);
    return Ok;
}

[[gnu::noinline]] Result full_store(Cpu& cpu, Transfer x) {
    if (!cpu.write(x.addr, access_size(x.a), cpu.r[x.t])) return Fault;
    finish_store<false>(cpu, x);
    return Ok;
}

// Loads into Rt (the PC: an interworking branch).
Result load(Cpu& cpu, Access a, unsigned t, uint32_t addr, uint16_t address_registers, bool writeback = false,
            unsigned n = 0, uint32_t new_base = 0) {
    const auto x = [&] {
        return Transfer{addr, new_base, address_registers, a, uint8_t(t), uint8_t(n), writeback, false};
    };
    uint32_t value;
    if (t != 15 && cpu.plain_read(addr, access_size(a), value)) [[likely]] {
        finish_load<true>(cpu, x(), value);
        return Ok;
    }
    return full_load(cpu, x());
}

Result store(Cpu& cpu, Access a, unsigned t, uint32_t addr, uint16_t address_registers, bool register_offset,
             bool writeback = false, unsigned n = 0, uint32_t new_base = 0) {
    const auto x = [&] {
        return Transfer{addr, new_base, address_registers, a, uint8_t(t), uint8_t(n), writeback, register_offset};
    };
    if (cpu.plain_write(addr, access_size(a), cpu.r[t])) [[likely]] {
        finish_store<true>(cpu, x());
        return Ok;
    }
    return full_store(cpu, x());
}

Access access_of(const Fields& f) { return static_cast<Access>(f.op); }

struct Address {
    uint32_t addr;
    bool writeback = false;
    uint32_t new_base = 0;
    bool register_offset = false;
};

// The imm8 form: P/U/W, where neither pre-indexing nor write-back is not an
// encoding of it.
bool imm8_address(const Cpu& cpu, const Fields& f, Address& out) {
    if (!f.index && !f.writeback) return false;
    const uint32_t base = cpu.r[f.rn];
    const uint32_t offset_addr = f.add ? base + f.imm : base - f.imm;
    out = {f.index ? offset_addr : base, f.writeback, offset_addr};
    return true;
}

// The register form: Rn + (Rm LSL #imm2).
bool register_address(const Cpu& cpu, const Fields& f, Address& out) {
    if (bad_reg(f.rm)) return false;
    out = {cpu.r[f.rn] + (cpu.r[f.rm] << f.imm), false, 0, true};
    return true;
}

uint16_t address_registers(const Fields& f, const Address& a) {
    return reg_bit(f.rn) | (a.register_offset ? reg_bit(f.rm) : 0);
}

// The 32-bit loads with a base register; Rt = PC branches.
Result wide_load(Cpu& cpu, const Fields& f, const Address& a) {
    if (a.writeback && f.rn == f.rt) return Undefined;
    return load(cpu, access_of(f), f.rt, a.addr, address_registers(f, a), a.writeback, f.rn, a.new_base);
}

Result wide_store(Cpu& cpu, const Fields& f, const Address& a) {
    if (f.rn == 15 || f.rt == 15 || (a.writeback && f.rn == f.rt)) return Undefined;
    return store(cpu, access_of(f), f.rt, a.addr, address_registers(f, a), a.register_offset, a.writeback, f.rn,
                 a.new_base);
}

}  // namespace

Result t16_ldr_literal(Cpu& cpu, const Fields& f) {
    return load(cpu, Access::Word, f.rt, pc_aligned(cpu) + f.imm * 4, 0);
}

Result t16_load_reg(Cpu& cpu, const Fields& f) {
    return load(cpu, access_of(f), f.rt, cpu.r[f.rn] + cpu.r[f.rm], reg_bit(f.rn) | reg_bit(f.rm));
}

Result t16_store_reg(Cpu& cpu, const Fields& f) {
    return store(cpu, access_of(f), f.rt, cpu.r[f.rn] + cpu.r[f.rm], reg_bit(f.rn) | reg_bit(f.rm), true);
}

// The immediate is scaled by the access size.
Result t16_load_imm(Cpu& cpu, const Fields& f) {
    return load(cpu, access_of(f), f.rt, cpu.r[f.rn] + f.imm * access_size(access_of(f)), reg_bit(f.rn));
}

Result t16_store_imm(Cpu& cpu, const Fields& f) {
    return store(cpu, access_of(f), f.rt, cpu.r[f.rn] + f.imm * access_size(access_of(f)), reg_bit(f.rn), false);
}

Result t16_load_sp(Cpu& cpu, const Fields& f) {
    return load(cpu, Access::Word, f.rt, cpu.r[13] + f.imm * 4, reg_bit(13));
}

Result t16_store_sp(Cpu& cpu, const Fields& f) {
    return store(cpu, Access::Word, f.rt, cpu.r[13] + f.imm * 4, reg_bit(13), false);
}

Result t32_load_literal(Cpu& cpu, const Fields& f) {
    return load(cpu, access_of(f), f.rt, f.add ? pc_aligned(cpu) + f.imm : pc_aligned(cpu) - f.imm, 0);
}

Result t32_load_imm12(Cpu& cpu, const Fields& f) { return wide_load(cpu, f, {cpu.r[f.rn] + f.imm}); }

Result t32_load_imm8(Cpu& cpu, const Fields& f) {
    Address a;
    if (!imm8_address(cpu, f, a)) return Undefined;
    return wide_load(cpu, f, a);
}

// LDRT and the other unprivileged forms: the access is checked as
// unprivileged code's, by the MPU and at the PPB, whatever the current mode
// (ARMv7-M Architecture Reference Manual, the unprivileged loads and
// stores). It takes the checked path: a fast region was decided with the
// current privilege.
Result t32_load_unprivileged(Cpu& cpu, const Fields& f) {
    const Address a{cpu.r[f.rn] + f.imm};
    const Transfer x{a.addr, 0, address_registers(f, a), access_of(f), uint8_t(f.rt), uint8_t(f.rn), false, false};
    uint32_t value;
    if (!cpu.read_unprivileged(x.addr, access_size(x.a), value)) return Fault;
    finish_load<false>(cpu, x, value);
    return Ok;
}

Result t32_load_reg(Cpu& cpu, const Fields& f) {
    Address a;
    if (!register_address(cpu, f, a)) return Undefined;
    return wide_load(cpu, f, a);
}

Result t32_store_imm12(Cpu& cpu, const Fields& f) { return wide_store(cpu, f, {cpu.r[f.rn] + f.imm}); }

Result t32_store_imm8(Cpu& cpu, const Fields& f) {
    Address a;
    if (!imm8_address(cpu, f, a)) return Undefined;
    return wide_store(cpu, f, a);
}

Result t32_store_unprivileged(Cpu& cpu, const Fields& f) {
    if (f.rn == 15 || f.rt == 15) return Undefined;
    const Address a{cpu.r[f.rn] + f.imm};
    const Transfer x{a.addr, 0, address_registers(f, a), access_of(f), uint8_t(f.rt), uint8_t(f.rn), false, false};
    if (!cpu.write_unprivileged(x.addr, access_size(x.a), cpu.r[x.t])) return Fault;
    finish_store<false>(cpu, x);
    return Ok;
}

Result t32_store_reg(Cpu& cpu, const Fields& f) {
    Address a;
    if (!register_address(cpu, f, a)) return Undefined;
    return wide_store(cpu, f, a);
}

// PLD, PLI and the unallocated hints (byte and halfword loads into the PC):
// no cache is modelled, so they only take their cycle. Their write-back
// forms are UNPREDICTABLE and have their own entry.
Result t32_memory_hint(Cpu& cpu, const Fields&) {
    cpu.add_cycles(timing::kHint);
    return Ok;
}

namespace {

// LDRD, STRD: word-aligned, pre- or post-indexed with write-back, or from a
// literal (LDRD only).
Result load_store_dual(Cpu& cpu, const Fields& f, bool is_load) {
    const unsigned n = f.rn, t = f.rt, t2 = f.rt2;
    if (!f.index && !f.writeback) return Undefined;
    if (bad_reg(t) || bad_reg(t2) || (f.writeback && (n == t || n == t2)) || (n == 15 && (f.writeback || !is_load)) ||
        (is_load && t == t2))
        return Undefined;
    const uint32_t base = n == 15 ? pc_aligned(cpu) : cpu.r[n];
    const uint32_t imm = f.imm * 4;
    const uint32_t offset_addr = f.add ? base + imm : base - imm;
    const uint32_t addr = f.index ? offset_addr : base;
    if (is_load) {
        uint32_t first, second;
        if (!cpu.read(addr, 4, first, Align::Strict) || !cpu.read(addr + 4, 4, second, Align::Strict)) return Fault;
        cpu.r[t] = first;
        cpu.r[t2] = second;
    } else if (!cpu.write(addr, 4, cpu.r[t], Align::Strict) || !cpu.write(addr + 4, 4, cpu.r[t2], Align::Strict)) {
        return Fault;
    }
    if (f.writeback) cpu.r[n] = offset_addr;
    cpu.add_cycles(timing::multiple(2, false) + 2 * cpu.data_wait_states(addr));
    return Ok;
}

Result load_exclusive(Cpu& cpu, const Fields& f, unsigned size, uint32_t addr) {
    if (bad_reg(f.rt) || f.rn == 15) return Undefined;
    uint32_t value;
    if (!cpu.read(addr, size, value, Align::Strict)) return Fault;
    cpu.set_exclusive(addr);
    cpu.r[f.rt] = value;
    add_load_cycles(cpu, f.rt, addr, size, reg_bit(f.rn));
    return Ok;
}

// STREX*: stores only while the monitor holds the address; Rd gets 0 on
// success and 1 on failure; either way the monitor is cleared.
Result store_exclusive(Cpu& cpu, const Fields& f, unsigned size, uint32_t addr) {
    const unsigned d = f.rd, t = f.rt, n = f.rn;
    if (bad_reg(d) || bad_reg(t) || n == 15 || d == n || d == t) return Undefined;
    uint32_t status = 1;
    if (cpu.exclusive_passes(addr)) {
        if (!cpu.write(addr, size, cpu.r[t], Align::Strict)) return Fault;
        status = 0;
    }
    cpu.clear_exclusive();
    cpu.r[d] = status;
    add_load_cycles(cpu, d, addr, size, reg_bit(n));  // STREX pipelines as a load
    return Ok;
}

}  // namespace

Result t32_load_dual(Cpu& cpu, const Fields& f) { return load_store_dual(cpu, f, true); }
Result t32_store_dual(Cpu& cpu, const Fields& f) { return load_store_dual(cpu, f, false); }

Result t32_ldrex(Cpu& cpu, const Fields& f) { return load_exclusive(cpu, f, 4, cpu.r[f.rn] + f.imm * 4); }

Result t32_strex(Cpu& cpu, const Fields& f) { return store_exclusive(cpu, f, 4, cpu.r[f.rn] + f.imm * 4); }

Result t32_ldrex_byte_half(Cpu& cpu, const Fields& f) {
    return load_exclusive(cpu, f, access_size(access_of(f)), cpu.r[f.rn]);
}

Result t32_strex_byte_half(Cpu& cpu, const Fields& f) {
    return store_exclusive(cpu, f, access_size(access_of(f)), cpu.r[f.rn]);
}

Handler specialised_load_store(Handler h, const Fields& f) {
    using Imm8 = Both<ByAccess, ByIndexing>;
    if (h == t32_load_imm8) return instance<t32_load_imm8, Imm8>(f);
    if (h == t32_store_imm8) return instance<t32_store_imm8, Imm8>(f);
    if (h == t32_load_imm12) return instance<t32_load_imm12, ByAccess>(f);
    if (h == t32_store_imm12) return instance<t32_store_imm12, ByAccess>(f);
    if (h == t32_load_reg) return instance<t32_load_reg, ByAccess>(f);
    if (h == t32_store_reg) return instance<t32_store_reg, ByAccess>(f);
    if (h == t16_load_imm) return instance<t16_load_imm, ByAccess>(f);
    if (h == t16_store_imm) return instance<t16_store_imm, ByAccess>(f);
    if (h == t16_load_reg) return instance<t16_load_reg, ByAccess>(f);
    if (h == t16_store_reg) return instance<t16_store_reg, ByAccess>(f);
    return nullptr;
}

}  // namespace sim::isa
