// Basic blocks: straight runs of instructions decoded once into arrays of
// handlers with their fields, so that running code that has run before
// neither fetches nor decodes. A block ends after the first instruction
// that may write the PC or change how the core takes exceptions (MSR, CPS,
// SVC, BKPT, WFI/WFE, UDF), or at kMaxBlockInstructions. A block is used
// only while the code bytes it was decoded from are unchanged, so code
// written by the program, a device, the loader or a debugger needs no
// invalidation.
#pragma once

#include "cpu/cpu.h"
#include "isa/decoder.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sim::isa {

constexpr unsigned kMaxBlockInstructions = 16;

// count 0 marks a block empty.
struct Block {
    uint32_t pc = 0;
    uint16_t bytes = 0;
    uint8_t count = 0;
    bool writable = false;  // in RAM
    bool has_it = false;    // holds an IT instruction
    uint8_t last = 0;       // the offset of its last instruction
    // In the fetch timing's slow memory, on its cache's lines [first_line,
    // last_line].
    bool slow = false;
    uint32_t first_line = 0, last_line = 0;
    // The cache's changes() when it was last found holding all those lines.
    mutable uint64_t held_in = 0;
    uint64_t checked_in = 0;  // the epoch its code was last found unchanged in
    // The first instruction shares the header's cache line; the code is
    // read only when an epoch begins.
    std::array<Decoded, kMaxBlockInstructions> ops{};
    std::array<uint8_t, kMaxBlockInstructions * 4> code{};
};

// Whether the block must end after this instruction.
bool ends_block(const Decoded& d);

// A block whose code was found unchanged stays so until the next epoch:
// flash changes only through the bus's slow path (the NVMC, the loader, a
// debugger) and RAM also by stores of the core's fast path into the pages
// the block marked (Cpu::mark_code); the core begins an epoch at every run
// and at each of those.
class BlockCache {
public:
    BlockCache();
    // The block starting at pc, decoded anew when its code changed; nullptr
    // when pc is not in RAM or flash.
    const Block* find(Cpu& cpu, uint32_t pc, uint64_t epoch) {
        const Block* b = slots_[(pc >> 1) % kSlots];
        if (b->pc == pc && b->checked_in == epoch && b->count != 0) [[likely]]
            return b;
        return refind(cpu, pc, epoch);
    }
    // Another fetch timing, whose cache lines the blocks' line_starts
    // follow: every block is built anew.
    void forget() {
        for (Block& b : pool_) b.count = 0;
    }

private:
    static constexpr unsigned kSlots = 1u << 13;
    // The block at pc checked against its code, or built.
    const Block* refind(Cpu& cpu, uint32_t pc, uint64_t epoch);
    const Block* build(Cpu& cpu, Block& b, uint32_t pc, const uint8_t* code, uint64_t epoch);
    // The pool holds the blocks in the order they were first built: a short
    // run touches a few pages of blocks, not a page for every slot it uses.
    // Its first block stays empty (the slot of no block); it never
    // reallocates, so the slots point into it.
    std::vector<Block> pool_;
    std::array<Block*, kSlots> slots_;
};

}  // namespace sim::isa
