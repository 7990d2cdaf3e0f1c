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
    if ((it & 0x7) == 0) return 0;
    return static_cast<uint8_t>((it & 0xE0) | ((it << 1) & 0x1F));
}

// Executes a decoded instruction at cpu.r[15] with its IT condition;
// advances the PC and ITSTATE unless it branched or faulted, which the
// result says (true: the instruction did not go on to the next). The
// stepping and the block executor both end here. kOutsideIt: the caller
// knows that ITSTATE is 0, the instruction is not IT, so both stay so, and
// it has a handler (blocks give an unmatched encoding one). kWaitStates
// false: the caller knows that the memory has none. kMayCount false: the
// caller knows that decode counting is off.
template <bool kOutsideIt = false, bool kWaitStates = true, bool kMayCount = true>
[[gnu::always_inline]] inline bool run_decoded(Cpu& cpu, const Decoded& d) {
    const uint32_t next = cpu.r[15] + d.length;
    uint8_t it = kOutsideIt ? 0 : cpu.itstate;
    if (kWaitStates) cpu.account_fetch(cpu.r[15], d.length == 4);

    // ICI state, restored by an exception return. Instructions are never
    // interrupted part-way here (an implementation may restart them), so an
    // LDM/STM starts again from its first register; any other instruction
    // faults INVSTATE.
    if (!kOutsideIt && (it & 0xF) == 0 && it != 0) [[unlikely]] {
        if (!d.restartable) {
            cpu.invalid_state();
            return true;
        }
        cpu.itstate = it = 0;
    }

    if (!kOutsideIt && (it & 0xF) != 0 && !d.ignores_condition && !condition_passed(cpu, it >> 4)) [[unlikely]] {
        cpu.itstate = it_advance(it);
        cpu.r[15] = next;
        cpu.isa_previous = 0;
        cpu.add_cycles(timing::kSkipped);
        return false;
    }

    if (!kOutsideIt && !d.handler) [[unlikely]] {
        cpu.undefined();
        return true;
    }
    if (kMayCount && cpu.decode_counting()) ++*d.hits;
    // `branched` is false whenever a handler starts: cleared where it is
    // found, not before every instruction.
    if (const Result result = d.handler(cpu, d.fields); result != Result::Ok) [[unlikely]] {
        cpu.branched = false;
        if (result == Result::Undefined) cpu.undefined();
        return true;
    }
    cpu.isa_previous = d.timing_state;
    // IT sets ITSTATE itself; outside a block there is nothing to advance.
    if (!kOutsideIt && it != 0 && !d.sets_itstate) cpu.itstate = it_advance(it);
    if (cpu.branched) [[unlikely]] {
        cpu.branched = false;
        cpu.refetch();
        return true;
    }
    cpu.r[15] = next;
    return false;
}

// Fetches and decodes the instruction at cpu.r[15], then runs it. Faults
// are raised through the Cpu services.
[[gnu::always_inline]] inline void execute(Cpu& cpu) {
    const uint32_t pc = cpu.r[15];
    if (const uint8_t* code = cpu.code_pointer(pc)) [[likely]] {
        uint32_t word;
        std::memcpy(&word, code, 4);
        const auto first = static_cast<uint16_t>(word);
        const uint64_t key = uint64_t{word} << 32 | pc;
        DecodedSlot& slot = decode_cache[(pc >> 1) % kDecodeCacheSize];
        if (slot.key != key) [[unlikely]]
            slot = {key, is_32bit_prefix(first) ? decode32(std::rotl(word, 16)) : decode16(first)};
        run_decoded(cpu, slot.decoded);
        return;
    }
    // Outside RAM and flash: fetch halfword by halfword, with the faults.
    uint16_t first;
    if (!cpu.fetch16(pc, first)) return;
    if (!is_32bit_prefix(first)) {
        run_decoded(cpu, decode16(first));
        return;
    }
    uint16_t second;
    if (!cpu.fetch16(pc + 2, second)) return;
    run_decoded(cpu, decode32((uint32_t{first} << 16) | second));
}

}  // namespace sim::isa
