// One instruction: fetch one or two halfwords, apply the IT condition,
// dispatch through the decode tables, then advance PC and ITSTATE.
#include "isa/execute.h"

#include "cpu/cpu.h"
#include "isa/alu.h"
#include "isa/timing.h"

namespace sim::isa {
namespace {

// ITAdvance: shift the mask, or leave the block after its last instruction.
uint8_t it_advance(uint8_t it) {
    if ((it & 0x7) == 0)
        return 0;
    return static_cast<uint8_t>((it & 0xE0) | ((it << 1) & 0x1F));
}

bool is_it_instruction(uint16_t hw) { return (hw & 0xFF00) == 0xBF00 && (hw & 0xF) != 0; }

// BKPT executes whatever the IT condition says.
bool is_unconditional(uint16_t hw) { return (hw & 0xFF00) == 0xBE00; }

}  // namespace

void execute(Cpu& cpu) {
    const uint32_t pc = cpu.r[15];
    uint16_t first;
    if (!cpu.fetch16(pc, first))
        return;
    const bool wide = first >= 0xE800;
    uint32_t insn = first;
    if (wide) {
        uint16_t second;
        if (!cpu.fetch16(pc + 2, second))
            return;
        insn = (uint32_t{first} << 16) | second;
    }
    const uint32_t next = pc + (wide ? 4 : 2);
    const uint8_t it = cpu.itstate;

    if ((it & 0xF) != 0 && !condition_passed(cpu, it >> 4) && (wide || !is_unconditional(first))) {
        cpu.itstate = it_advance(it);
        cpu.r[15] = next;
        cpu.add_cycles(timing::kSkipped);
        return;
    }

    cpu.branched = false;
    switch (wide ? execute32(cpu, insn) : execute16(cpu, first)) {
    case Result::Ok: break;
    case Result::Undefined: cpu.undefined(); return;
    case Result::Fault: return;
    }
    if (wide || !is_it_instruction(first))  // IT has just set ITSTATE itself
        cpu.itstate = it_advance(it);
    if (!cpu.branched)
        cpu.r[15] = next;
}

void for_each_entry(const std::function<void(std::string_view table, std::string_view name, uint64_t hits)>& visit) {
    const auto list = [&](std::string_view table, std::span<const Entry> entries, std::span<const uint64_t> hits) {
        for (size_t i = 0; i < entries.size(); ++i)
            visit(table, entries[i].name, hits[i]);
    };
    list("thumb16", thumb16_table(), thumb16_hits());
    list("thumb32", thumb32_table(), thumb32_hits());
}

}  // namespace sim::isa
