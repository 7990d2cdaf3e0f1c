// The instruction set's entry point: Cpu::step() runs execute() for each
// instruction. It is inline so that the step and the dispatch are one
// function; the decode tables stay behind decode16/decode32.
#pragma once

#include "cpu/cpu.h"
#include "isa/alu.h"
#include "isa/decoder.h"
#include "isa/timing.h"

#include <array>
#include <bit>
#include <cstring>

namespace sim::isa {

// Decoded instructions by address. A slot serves only while the two
// halfwords at its address are still those it was decoded from, so code
// that the program, the loader or a debugger writes is decoded afresh.
struct DecodedSlot {
    // The halfwords at pc as stored (the first in bits 15..0) in the high
    // half, pc in the low half; an odd pc marks an empty slot.
    uint64_t key = 1;
    Decoded decoded;
};
constexpr unsigned kDecodeCacheSize = 1u << 14;
extern std::array<DecodedSlot, kDecodeCacheSize> decode_cache;

// ITAdvance: shift the mask, or leave the block after its last instruction.
constexpr uint8_t it_advance(uint8_t it) {
    if ((it & 0x7) == 0)
        return 0;
    return static_cast<uint8_t>((it & 0xE0) | ((it << 1) & 0x1F));
}

constexpr bool is_it_instruction(uint16_t hw) { return (hw & 0xFF00) == 0xBF00 && (hw & 0xF) != 0; }

// BKPT executes whatever the IT condition says.
constexpr bool is_unconditional(uint16_t hw) { return (hw & 0xFF00) == 0xBE00; }

// LDM, STM, PUSH and POP: the only instructions that may resume with ICI
// bits (EPSR[15:12] with the IT bits' low nibble zero).
constexpr bool is_load_store_multiple(uint32_t insn, bool wide) {
    if (!wide)
        return (insn & 0xF000) == 0xC000 || (insn & 0xF600) == 0xB400;
    const uint32_t hw = insn >> 16;
    return (hw & 0xFFC0) == 0xE880 || (hw & 0xFFC0) == 0xE900;
}

// Fetches, decodes and executes the instruction at cpu.r[15], with its IT
// condition; advances the PC and ITSTATE unless the instruction branched or
// faulted. Faults are raised through the Cpu services.
[[gnu::always_inline]] inline void execute(Cpu& cpu) {
    const uint32_t pc = cpu.r[15];
    uint32_t insn;
    bool wide;
    const Decoded* decoded;
    Decoded fetched;
    if (const uint8_t* code = cpu.code_pointer(pc)) [[likely]] {
        uint32_t word;
        std::memcpy(&word, code, 4);
        const auto first = static_cast<uint16_t>(word);
        wide = is_32bit_prefix(first);
        insn = wide ? std::rotl(word, 16) : first;
        const uint64_t key = uint64_t{word} << 32 | pc;
        DecodedSlot& slot = decode_cache[(pc >> 1) % kDecodeCacheSize];
        if (slot.key != key) [[unlikely]]
            slot = {key, wide ? decode32(insn) : decode16(first)};
        decoded = &slot.decoded;
    } else {
        // Outside RAM and flash: fetch halfword by halfword, with the faults.
        uint16_t first;
        if (!cpu.fetch16(pc, first))
            return;
        wide = is_32bit_prefix(first);
        insn = first;
        if (wide) {
            uint16_t second;
            if (!cpu.fetch16(pc + 2, second))
                return;
            insn = (uint32_t{first} << 16) | second;
        }
        fetched = wide ? decode32(insn) : decode16(first);
        decoded = &fetched;
    }
    const uint32_t next = pc + (wide ? 4 : 2);
    uint8_t it = cpu.itstate;
    cpu.account_fetch(pc, wide);

    // ICI state, restored by an exception return. Instructions are never
    // interrupted part-way here (an implementation may restart them), so an
    // LDM/STM starts again from its first register; any other instruction
    // faults INVSTATE.
    if ((it & 0xF) == 0 && it != 0) [[unlikely]] {
        if (!is_load_store_multiple(insn, wide)) {
            cpu.invalid_state();
            return;
        }
        cpu.itstate = it = 0;
    }

    if ((it & 0xF) != 0 && !condition_passed(cpu, it >> 4) &&
        (wide || !is_unconditional(static_cast<uint16_t>(insn)))) [[unlikely]] {
        cpu.itstate = it_advance(it);
        cpu.r[15] = next;
        cpu.add_cycles(timing::kSkipped);
        return;
    }

    if (!decoded->handler) [[unlikely]] {
        cpu.undefined();
        return;
    }
    ++*decoded->hits;
    cpu.branched = false;
    switch (decoded->handler(cpu, decoded->fields)) {
    case Result::Ok: break;
    case Result::Undefined: cpu.undefined(); return;
    case Result::Fault: return;
    }
    // IT sets ITSTATE itself; outside a block there is nothing to advance.
    if (it != 0 && (wide || !is_it_instruction(static_cast<uint16_t>(insn))))
        cpu.itstate = it_advance(it);
    if (!cpu.branched)
        cpu.r[15] = next;
    else
        cpu.refetch();
}

}  // namespace sim::isa
