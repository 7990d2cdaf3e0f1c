// Building basic blocks: where a block must end, and the decode of its
// instructions.
#include "isa/blocks.h"

#include "cpu/cpu.h"
#include "isa/handlers.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace sim::isa {

namespace {

// Conditional branches do not end a block: not taken, the block goes on.
constexpr Handler kControl[] = {
    t16_b,   t16_bx,  t16_blx, t32_b,    t32_bl,    t32_table_branch,
    t16_cps, t32_msr, t16_svc, t16_bkpt, undefined, t32_coprocessor,
};

constexpr Handler kLoads[] = {
    t32_load_literal, t32_load_imm12, t32_load_imm8, t32_load_unprivileged, t32_load_reg,
};

}  // namespace

bool ends_block(const Decoded& d) {
    const Handler h = d.handler;
    const Fields& f = d.fields;
    if (!h || one_of(h, kControl)) return true;
    if (h == hint) return static_cast<Hint>(f.op) == Hint::Wfi || static_cast<Hint>(f.op) == Hint::Wfe;
    // The forms that write the PC.
    return (h == t16_pop && f.pc) || (h == t32_ldm && f.pc) || (one_of(h, kLoads) && f.rt == 15) ||
           ((h == t16_add_high || h == t16_mov_high) && f.rd == 15);
}

namespace {

// What blocks count for encodings no entry matches (never reported).
uint64_t unmatched_hits = 0;

}  // namespace

Handler specialised(Handler h, const Fields& f) {
    for (auto of : {specialised_data_processing, specialised_load_store, specialised_branch})
        if (const Handler s = of(h, f)) return s;
    return h;
}

namespace {

// Whether the code at `code` is still that the block was decoded from:
// words of eight bytes, then the last four and two.
template <typename T>
T load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

bool unchanged(const Block& b, const uint8_t* code) {
    unsigned i = 0;
    uint64_t differ = 0;
    for (; i + 8 <= b.bytes; i += 8) differ |= load<uint64_t>(b.code.data() + i) ^ load<uint64_t>(code + i);
    if (i + 4 <= b.bytes) {
        differ |= load<uint32_t>(b.code.data() + i) ^ load<uint32_t>(code + i);
        i += 4;
    }
    if (i < b.bytes) differ |= load<uint16_t>(b.code.data() + i) ^ load<uint16_t>(code + i);
    return differ == 0;
}

}  // namespace

BlockCache::BlockCache() {
    pool_.reserve(kSlots + 1);
    slots_.fill(&pool_.emplace_back());
}

const Block* BlockCache::refind(Cpu& cpu, uint32_t pc, uint64_t epoch) {
    Block*& slot = slots_[(pc >> 1) % kSlots];
    const uint8_t* code = cpu.code_pointer(pc);
    if (!code) return nullptr;
    // The MPU's window may have shrunk since: the last instruction must
    // still be fetched from the same place.
    Block& b = *slot;
    if (b.pc == pc && b.count != 0 && unchanged(b, code) && cpu.code_pointer(pc + b.last) == code + b.last) {
        b.checked_in = epoch;
        if (b.writable) cpu.mark_code(pc, b.bytes);
        return &b;
    }
    if (slot == &pool_.front()) slot = &pool_.emplace_back();
    return build(cpu, *slot, pc, code, epoch);
}

const Block* BlockCache::build(Cpu& cpu, Block& b, uint32_t pc, const uint8_t* code, uint64_t epoch) {
    const bool writable = cpu.code_writable();
    const MemoryTiming* timing = cpu.memory_timing();
    // The cache's line of a word (without a timing, each word its own).
    const auto line = [timing](uint32_t word) { return timing ? timing->line_of(word) : word; };
    b.pc = pc;
    b.bytes = 0;
    b.count = 0;
    b.writable = writable;
    b.has_it = false;
    b.checked_in = epoch;
    while (b.count < kMaxBlockInstructions) {
        // The block stays in one host region: code_pointer() admits four
        // bytes wherever it returns the expected place.
        if (cpu.code_pointer(pc + b.bytes) != code + b.bytes) break;
        uint32_t word;
        std::memcpy(&word, code + b.bytes, 4);
        const auto first = static_cast<uint16_t>(word);
        const Decoded d = is_32bit_prefix(first) ? decode32(std::rotl(word, 16)) : decode16(first);
        std::memcpy(b.code.data() + b.bytes, code + b.bytes, d.length);
        b.last = static_cast<uint8_t>(b.bytes);
        b.bytes = static_cast<uint16_t>(b.bytes + d.length);
        Decoded& op = b.ops[b.count++] = d;
        const uint32_t first_word = (pc + b.last) & ~3u, last_word = (pc + b.bytes - 2) & ~3u;
        const uint32_t before = (pc + b.last - 2) & ~3u;  // the last word of the instruction before
        const bool first_fetched = b.count > 1 && first_word == before;
        op.fetch_words = static_cast<uint8_t>(!first_fetched + (last_word != first_word));
        op.line_starts = static_cast<uint8_t>((!first_fetched && (b.count == 1 || line(first_word) != line(before))) |
                                              (last_word != first_word && line(last_word) != line(first_word)) << 1);
        if (!op.handler) {
            op.handler = undefined;
            op.hits = &unmatched_hits;
        }
        op.handler = specialised(op.handler, op.fields);
        b.has_it |= d.sets_itstate;
        if (ends_block(d)) break;
    }
    if (b.count == 0) return nullptr;
    // A block lies wholly inside or outside the slow memory (its code region
    // does, Cpu::timing_narrow).
    b.slow = timing && timing->slow(pc);
    b.held_in = 0;
    b.first_line = line(pc & ~3u);
    b.last_line = line((pc + b.bytes - 2) & ~3u);
    if (writable) cpu.mark_code(pc, b.bytes);
    return &b;
}

}  // namespace sim::isa
