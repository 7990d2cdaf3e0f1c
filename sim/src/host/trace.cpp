// Trace lines. Disassembly is cached per address; the
// cache entry is checked against the current encoding so code written at run
// time (RAM functions) is shown as it is.
#include "host/trace.h"

#include "cpu/cpu.h"
#include "isa/decoder.h"

#include <fmt/format.h>

#include <iterator>
#include <sstream>

namespace sim {

// Flags are only set, not cleared, and those named before an unknown item stay set, so `kinds` is
// meaningful only when the result is true.
bool parse_trace_kinds(const std::string& list, TraceKinds& kinds) {
    std::stringstream in(list);
    std::string item;
    bool any = false;
    while (std::getline(in, item, ',')) {
        if (item == "insn")
            kinds.insn = true;
        else if (item == "exc")
            kinds.exc = true;
        else if (item == "mem")
            kinds.mem = true;
        else if (item == "decode")
            kinds.decode = true;
        else if (item == "fp")
            kinds.fp = true;
        else
            return false;
        any = true;
    }
    // An empty list gives false. An empty item inside the list, as in "insn,,exc", fails above,
    // while a trailing comma yields no further item and is accepted.
    return any;
}

std::string exception_name(unsigned number) {
    static const char* const names[16] = {
        "Thread",    "Reset",     "NMI",        "HardFault", "MemManage",    "BusFault",   "UsageFault", "Reserved7",
        "Reserved8", "Reserved9", "Reserved10", "SVCall",    "DebugMonitor", "Reserved13", "PendSV",     "SysTick"};
    // Numbers from 16 up are interrupts, counted from exc::kIrq0: 18 gives "IRQ2".
    if (number < 16) return names[number];
    return fmt::format("IRQ{}", number - exc::kIrq0);
}

Tracer::Tracer(const Bus& bus, std::FILE* out) : bus_(bus), out_(out) {}

// Pushes out buffered lines, so the stream must still be open when the tracer is destroyed.
Tracer::~Tracer() { std::fflush(out_); }

// The reference points into the cache and its contents change if the same address is decoded again
// with another encoding.
const Tracer::Decoded& Tracer::decode(uint32_t pc) {
    uint8_t bytes[4] = {};
    bool readable = bus_.peek(pc, bytes, 2);
    uint16_t first = uint16_t(bytes[0] | bytes[1] << 8);
    bool wide = isa::is_32bit_prefix(first);
    // The second halfword is read only for a 32-bit prefix, so a 16-bit instruction in the last
    // two readable bytes still decodes.
    if (wide && readable) readable = bus_.peek(pc + 2, bytes + 2, 2);
    // Halfwords are little-endian, with the first one on top: bytes 4f f0 01 00 give f04f0001.
    uint32_t encoding = wide ? uint32_t(first) << 16 | uint32_t(bytes[2] | bytes[3] << 8) : first;

    auto it = cache_.find(pc);
    if (it != cache_.end() && it->second.encoding == encoding && it->second.wide == wide) return it->second;

    Decoded d{encoding, wide, "<unreadable>"};
    if (readable) {
        d.text = disassembler_.text(bytes, wide ? 4 : 2, pc).value_or("<undecodable>");
    }
    // Replaces a stale entry as well as adding a new one.
    return cache_.insert_or_assign(pc, std::move(d)).first->second;
}

namespace {

// "I 0001f000 4770": a line's kind, the address and the encoding.
void format_head(fmt::memory_buffer& line, char kind, uint32_t pc, uint32_t encoding, bool wide) {
    // The number of digits, eight or four, tells a reader the instruction's width.
    if (wide)
        fmt::format_to(std::back_inserter(line), "{} {:08x} {:08x}", kind, pc, encoding);
    else
        fmt::format_to(std::back_inserter(line), "{} {:08x} {:04x}", kind, pc, encoding);
}

}  // namespace

void Tracer::instruction(const Cpu& cpu) {
    // r[15] is taken as the address of the instruction itself, not the address plus 4 that an
    // instruction reading PC sees.
    const uint32_t pc = cpu.r[15];
    const Decoded& d = decode(pc);
    fmt::memory_buffer line;
    auto out = std::back_inserter(line);
    format_head(line, 'I', pc, d.encoding, d.wide);
    for (unsigned i = 0; i < 13; ++i) fmt::format_to(out, " R{}={:08x}", i, cpu.r[i]);
    fmt::format_to(out, " SP={:08x} LR={:08x} PC={:08x} XPSR={:08x} | {}\n", cpu.r[13], cpu.r[14], pc, cpu.xpsr(),
                   d.text);
    std::fwrite(line.data(), 1, line.size(), out_);
}

void Tracer::fp_registers(const Cpu& cpu) {
    fmt::memory_buffer line;
    auto out = std::back_inserter(line);
    fmt::format_to(out, "F");
    // Registers are shown as raw bits, so 1.0 in single precision appears as 3f800000.
    for (unsigned i = 0; i < 32; ++i) fmt::format_to(out, " S{}={:08x}", i, cpu.s[i]);
    fmt::format_to(out, " FPSCR={:08x}\n", cpu.fpscr);
    std::fwrite(line.data(), 1, line.size(), out_);
}

void Tracer::decoded(const Cpu& cpu) {
    const uint32_t pc = cpu.r[15];
    const Decoded& d = decode(pc);
    fmt::memory_buffer line;
    auto out = std::back_inserter(line);
    format_head(line, 'D', pc, d.encoding, d.wide);
    // The decode table is looked up apart from the disassembler; without an entry the line still
    // ends with the disassembly text.
    if (const isa::Entry* entry = isa::entry_of(d.encoding, d.wide)) {
        fmt::format_to(out, " {}:{}", d.wide ? "thumb32" : "thumb16", entry->name);
        const isa::Fields fields = entry->decode(d.encoding);
        isa::for_each_field(*entry, fields,
                            [&](std::string_view name, uint32_t value) { fmt::format_to(out, " {}={}", name, value); });
    } else {
        fmt::format_to(out, " <no entry>");
    }
    fmt::format_to(out, " | {}\n", d.text);
    std::fwrite(line.data(), 1, line.size(), out_);
}

void Tracer::exception(const char* what, unsigned number, uint32_t addr) {
    // "entry" and "tailchain" give the SP of the frame, "return" the return address.
    std::string_view kind(what);
    if (kind == "return")
        fmt::print(out_, "X return {} to {:08x}\n", number, addr);
    else
        fmt::print(out_, "X {} {} {} sp={:08x}\n", kind, number, exception_name(number), addr);
}

void Tracer::memory(bool write, unsigned size, uint32_t addr, uint32_t value) {
    // A write of size 4 gives "M w4 20000000 00000001"; the value has eight digits whatever the
    // size.
    fmt::print(out_, "M {}{} {:08x} {:08x}\n", write ? 'w' : 'r', size, addr, value);
}

// `text` should be a single line, as only its start gets the "#" mark.
void Tracer::note(const std::string& text) { fmt::print(out_, "# {}\n", text); }

}  // namespace sim
