// Decode tables: each entry is a bit pattern written as in the architecture's
// encoding diagrams ('0'/'1' fixed, spaces ignored, any other letter a field
// bit) and is the single definition of its instruction. At compile time the
// pattern becomes mask and value, and each field letter the set of bits it
// occupies; decoding gathers those bits (in pattern order, so split fields
// such as i:imm3:imm8 concatenate as the architecture writes them) into the
// named, typed members of Fields, and adds the operation the entry names.
// Handlers only ever read Fields. The first matching entry in table order
// wins, so more specific patterns come before general ones.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace sim {
class Cpu;
}

namespace sim::isa {

// Halfwords from 0xE800 up are the first half of a 32-bit instruction.
constexpr bool is_32bit_prefix(uint16_t halfword) { return halfword >= 0xE800; }

// An instruction's operands, one member per pattern letter. A letter means
// the same thing in every pattern; a field that an entry does not have is 0.
struct Fields {
    uint32_t imm;         // i: the immediate, its pieces concatenated
    uint16_t list;        // r: register list
    uint8_t op;           // the operation the entry names (each class has its own enum)
    uint8_t rd, rn, rm;   // d, n, m
    uint8_t rt, rt2, ra;  // t, T (LDRD/STRD's second), a (accumulator)
    uint8_t rdlo, rdhi;   // l, h (long multiplies)
    uint8_t cond;         // c: condition (IT: firstcond)
    uint8_t mask;         // k: IT's mask, MSR's mask
    uint8_t shift_type;   // b: the shifter's type (LSL, LSR, ASR, ROR)
    uint8_t rotate;       // o: extend's rotation, in bytes
    uint8_t saturate_to;  // q: SSAT/USAT's sat_imm
    uint8_t widthm1;      // W: SBFX/UBFX's width - 1
    uint8_t msb;          // E: BFI/BFC's most significant bit
    uint8_t sysm;         // y: MRS/MSR's special register
    uint8_t imm_high;     // v: MOVW/MOVT's imm4, above i:imm3:imm8
    // FP registers: Sd = Vd:D, Sn = Vn:N, Sm = Vm:M (D, N, M the low bit),
    // Dd = D:Vd, Dm = M:Vm (dd, dm: D high). Letters D/e, G/f, H/g are
    // the four high and the one low bit of sd/sn/sm; K/U and Q/V of dd/dm.
    uint8_t sd, sn, sm;
    uint8_t dd, dm;
    bool setflags : 1;    // s
    bool sign : 1;        // S: B.W/BL's S bit
    bool j1 : 1, j2 : 1;  // j, J
    bool index : 1;       // p: P, pre-indexed
    bool add : 1;         // u: U, the offset is added
    bool writeback : 1;   // w
    bool asr : 1;         // A: SSAT's sh, PKH's tb: ASR instead of LSL
    bool n_high : 1;      // N: Rn's top halfword
    bool m_high : 1;      // M: Rm's top halfword (SMUAD/SMLALD: its halves swapped)
    bool round : 1;       // R: SMMUL's R
    bool primask : 1;     // I: CPS affects PRIMASK
    bool faultmask : 1;   // F: CPS affects FAULTMASK
    bool lr : 1;          // L: 16-bit PUSH's LR
    bool pc : 1;          // P: 16-bit POP's PC
    bool upper : 1;       // O: the upper half (VCVTT) or word (VMOV Dd[1])
    bool wide : 1;        // z: VCVT fixed-point's sx, a 32-bit fixed-point operand
};

// What a handler did with its instruction. Undefined: the model refuses the
// encoding (UNDEFINED, or UNPREDICTABLE treated as such) and the executor
// raises UNDEFINSTR. Fault: a Cpu service raised an exception that returns
// to this instruction (memory fault, NOCP, DIVBYZERO); the instruction has
// no further effect and neither PC nor ITSTATE advance.
enum class Result : uint8_t { Ok, Undefined, Fault };

using Handler = Result (*)(Cpu& cpu, const Fields& f);

// The bits one field letter occupies in a pattern.
struct FieldBits {
    char letter = 0;
    uint32_t mask = 0;
};
constexpr size_t kMaxFields = 8;

// Gathers the bits of `mask` from `word`, highest first.
constexpr uint32_t gather(uint32_t word, uint32_t mask) {
    uint32_t value = 0;
    for (uint32_t bit = 1u << 31; bit != 0; bit >>= 1)
        if (mask & bit) value = value << 1 | ((word & bit) != 0);
    return value;
}

// Calls visit(part) for every subset `part` of the bits of `free`, 0 first:
// each filling of an entry's don't-care bits.
template <typename Visit>
constexpr void for_each_subset(uint32_t free, Visit visit) {
    uint32_t part = 0;
    do {
        visit(part);
        part = (part - free) & free;
    } while (part != 0);
}

// Stores a field's value in the member its letter names.
void set_field(Fields& f, char letter, uint32_t value);

struct Entry;
// What an instruction leaves for the timing of the next one (timing.h):
// in bits 0-15 the core registers it computes into, those its d, l and h
// fields name (Rd, RdLo, RdHi), and SP for the 16-bit SP adjustments; in
// bits 16-31 the target of a single load that the next single load or
// store may pipeline with (LDR* but into the PC, LDREX, and STREX's status
// register).
uint32_t timing_state(const Entry& e, const Fields& f);
constexpr uint32_t kLoadTargetShift = 16;

struct Entry {
    std::string_view name;
    uint32_t mask;
    uint32_t value;
    Handler handler;
    uint8_t op;
    std::array<FieldBits, kMaxFields> fields;
    uint8_t field_count;

    constexpr bool matches(uint32_t insn) const { return (insn & mask) == value; }
    Fields decode(uint32_t insn) const {
        Fields f{};
        f.op = op;
        for (unsigned i = 0; i < field_count; ++i) set_field(f, fields[i].letter, gather(insn, fields[i].mask));
        return f;
    }
};

// Every field letter: the member it fills and the widest value it holds.
// 'x' marks bits the instruction ignores; any other letter is not a field.
// clang-format off
#define SIM_ISA_FIELD_LETTERS(X)                                                                        \
    X('i', imm, 32) X('r', list, 16) X('d', rd, 4) X('n', rn, 4) X('m', rm, 4) X('t', rt, 4)            \
    X('T', rt2, 4) X('a', ra, 4) X('l', rdlo, 4) X('h', rdhi, 4) X('c', cond, 4) X('k', mask, 4)         \
    X('b', shift_type, 2) X('o', rotate, 2) X('q', saturate_to, 5) X('W', widthm1, 5) X('E', msb, 5)    \
    X('y', sysm, 8) X('v', imm_high, 4) X('s', setflags, 1) X('S', sign, 1) X('j', j1, 1) X('J', j2, 1) \
    X('p', index, 1) X('u', add, 1) X('w', writeback, 1) X('A', asr, 1) X('N', n_high, 1)              \
    X('M', m_high, 1) X('R', round, 1) X('I', primask, 1) X('F', faultmask, 1) X('L', lr, 1) X('P', pc, 1) \
    X('O', upper, 1) X('z', wide, 1)

// Letters that fill part of a member: an FP register number split across
// the encoding. Each letter's bits go at `shift` in its member.
#define SIM_ISA_SPLIT_LETTERS(X)                                                                          \
    X('D', sd, 4, 1) X('e', sd, 1, 0) X('G', sn, 4, 1) X('f', sn, 1, 0) X('H', sm, 4, 1) X('g', sm, 1, 0) \
    X('K', dd, 1, 4) X('U', dd, 4, 0) X('Q', dm, 1, 4) X('V', dm, 4, 0)
// clang-format on

consteval unsigned field_width(char letter) {
    switch (letter) {
#define SIM_ISA_FIELD_WIDTH(letter, member, width) \
    case letter: return width;
        SIM_ISA_FIELD_LETTERS(SIM_ISA_FIELD_WIDTH)
#undef SIM_ISA_FIELD_WIDTH
#define SIM_ISA_SPLIT_WIDTH(letter, member, width, shift) \
    case letter: return width;
        SIM_ISA_SPLIT_LETTERS(SIM_ISA_SPLIT_WIDTH)
#undef SIM_ISA_SPLIT_WIDTH
    case 'x': return 32;
    default: throw "a pattern letter that names no field";
    }
}

// entry("0001100 mmm nnn ddd", "add_reg", t16_add_sub_reg, Alu::Add). A
// letter and '=' before fixed bits name them as that field too, so that a
// form the encoding marks by a fixed register reads it as its handler
// expects ("a=1111": no accumulator).
template <size_t N, typename Op = uint8_t>
consteval Entry entry(const char (&pattern)[N], std::string_view name, Handler handler, Op op = {}) {
    uint32_t mask = 0, value = 0;
    unsigned width = 0;
    std::array<FieldBits, kMaxFields> fields{};
    uint8_t count = 0;
    const auto add_bit = [&](char letter) {
        unsigned k = 0;
        while (k < count && fields[k].letter != letter) ++k;
        if (k == count) {
            if (count == kMaxFields) throw "too many fields in one pattern";
            fields[count++].letter = letter;
        }
        fields[k].mask |= 1;
    };
    char naming = 0;
    for (size_t i = 0; i + 1 < N; ++i) {
        const char ch = pattern[i];
        if (ch == ' ') {
            naming = 0;
            continue;
        }
        if (i + 2 < N && pattern[i + 1] == '=') {
            field_width(ch);
            naming = ch;
            ++i;
            continue;
        }
        mask <<= 1;
        value <<= 1;
        for (unsigned k = 0; k < count; ++k) fields[k].mask <<= 1;
        ++width;
        if (ch == '0' || ch == '1') {
            mask |= 1;
            value |= ch == '1';
            if (naming) add_bit(naming);
            continue;
        }
        if (naming) throw "only fixed bits follow '='";
        if (field_width(ch) && ch != 'x') add_bit(ch);
    }
    if (width != 16 && width != 32) throw "a pattern has 16 or 32 bits";
    for (unsigned k = 0; k < count; ++k)
        if (static_cast<unsigned>(__builtin_popcount(fields[k].mask)) > field_width(fields[k].letter))
            throw "a field is wider than its member";
    return Entry{name, mask, value, handler, static_cast<uint8_t>(op), fields, count};
}

// The tables (thumb16.cpp, thumb32.cpp) and how often each entry executed.
std::span<const Entry> thumb16_table();
std::span<const Entry> thumb32_table();
std::span<const uint64_t> thumb16_hits();
std::span<const uint64_t> thumb32_hits();

// Index of the first entry matching a halfword below the 32-bit prefixes /
// a 32-bit word (first halfword in bits 31..16), or -1.
int find16(uint16_t insn);
int find32(uint32_t insn);

// The entry an encoding decodes as, or nullptr (UNDEFINED).
const Entry* entry16(uint16_t insn);
const Entry* entry32(uint32_t insn);
inline const Entry* entry_of(uint32_t insn, bool wide) {
    return wide ? entry32(insn) : entry16(static_cast<uint16_t>(insn));
}

// What executing an encoding takes: its entry's handler, hit counter and
// fields, its length, and the exceptions to the IT rules: IT itself sets
// ITSTATE, BKPT executes whatever the condition, and LDM, STM, PUSH and POP
// may resume with ICI bits. A null handler: no entry matches (UNDEFINED).
struct Decoded {
    Handler handler = nullptr;
    uint64_t* hits = nullptr;
    Fields fields{};
    uint8_t length = 2;
    bool sets_itstate = false;
    bool ignores_condition = false;
    bool restartable = false;
    uint32_t timing_state = 0;  // Cpu::isa_previous after it
    // In a block: the words its fetch adds to those of the instruction
    // before it (the first instruction: every word it spans), and which of
    // them (bit 0 its first word, bit 1 its second) is the first the block
    // fetches of its line of the fetch timing's cache.
    uint8_t fetch_words = 0;
    uint8_t line_starts = 0;
};
Decoded decode16(uint16_t insn);
Decoded decode32(uint32_t insn);

// Visits the fields an entry's pattern names, by member name, with their
// values in `f` (for traces).
void for_each_field(const Entry& e, const Fields& f,
                    const std::function<void(std::string_view name, uint32_t value)>& visit);

// Lists every entry with the number of times it executed, for
// --decode-coverage.
void for_each_entry(const std::function<void(std::string_view table, std::string_view name, uint64_t hits)>& visit);

}  // namespace sim::isa
