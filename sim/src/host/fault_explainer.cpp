/*
 * Explains a firmware stop from the core's state at the stop, what was saved when a HardFault was
 * entered, and the last console output. attach hooks exception entry to fill fault_ and
 * console_byte fills console_tail_, so both must be in use during the run. At the stop, explain
 * picks the fault or the panic report by the name of the function holding the pc, and function_at
 * and where turn addresses into text.
 */
#include "host/fault_explainer.h"

#include "cpu/cpu.h"
#include "cpu/scs.h"
#include "host/debug_info.h"

#include <fmt/core.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace sim {

namespace {

constexpr unsigned kHardFault = 3;
// EXC_RETURN flags in lr: bit 2 set means the frame went to the process stack, bit 3 set means
// thread mode was interrupted. 0xFFFFFFFD has both set, 0xFFFFFFF1 (a fault inside a handler) has
// neither.
constexpr uint32_t kExcReturnProcessStack = 1u << 2, kExcReturnThreadMode = 1u << 3;
constexpr size_t kConsoleTail = 1024;
constexpr std::string_view kPanicHeading = "*** TARN kernel panic:\n";
constexpr std::string_view kAssertMessage = "FAILED ASSERTION.\n";

struct Bit {
    unsigned bit;
    const char* fault;
    const char* words;
};

// Configurable Fault Status: MemManage (bits 0-7), BusFault (8-15) and
// UsageFault (16-31); the address-valid bits add the address instead.
constexpr std::array<Bit, 18> kCfsrBits = {{
    {0, "MemManage", "instruction access violation (execute from a forbidden region)"},
    {1, "MemManage", "data access violation"},
    {3, "MemManage", "fault on unstacking for a return from exception"},
    {4, "MemManage", "fault on stacking for exception entry"},
    {5, "MemManage", "fault during floating-point lazy state preservation"},
    {8, "BusFault", "instruction bus error (fetch from an address nothing answers)"},
    {9, "BusFault", "precise data bus error"},
    {10, "BusFault", "imprecise data bus error (the faulting store is somewhere before the pc)"},
    {11, "BusFault", "bus fault on unstacking for a return from exception"},
    {12, "BusFault", "bus fault on stacking for exception entry"},
    {13, "BusFault", "bus fault during floating-point lazy state preservation"},
    {16, "UsageFault", "undefined instruction"},
    {17, "UsageFault", "invalid state (an instruction executed with the Thumb bit clear)"},
    {18, "UsageFault", "invalid PC load (a bad EXC_RETURN on exception return)"},
    {19, "UsageFault", "no coprocessor (a floating-point instruction with the FPU off)"},
    {24, "UsageFault", "unaligned access"},
    {25, "UsageFault", "division by zero"},
    {31, "UsageFault", "reserved bit 31"},
}};
constexpr unsigned kMmarValid = 7, kBfarValid = 15;

constexpr std::array<Bit, 3> kHfsrBits = {{
    {1, "HardFault", "vector table read failed"},
    {30, "HardFault", "forced: a fault that could not be taken as itself escalated"},
    {31, "HardFault", "debug event (a BKPT without a debugger)"},
}};

// Files under the current directory by their path from it (tree-relative
// when run from the tree), others as the compiler recorded them.
std::string relative_to_cwd(const std::string& file) {
    std::error_code error;
    std::filesystem::path cwd = std::filesystem::current_path(error);
    if (error) return file;
    std::filesystem::path relative = std::filesystem::path(file).lexically_relative(cwd);
    if (relative.empty() || *relative.begin() == "..") return file;
    return relative.string();
}

std::string handler_line(unsigned exception) {
    if (exception >= 16) return fmt::format("in the handler of interrupt {}", exception - 16);
    return fmt::format("in the handler of exception {}", exception);
}

}  // namespace

FaultExplainer::FaultExplainer(const std::vector<Image>& images) : images_(images) {}

void FaultExplainer::attach(Cpu& cpu, ReadMemory read) {
    // The old hook is moved into the lambda before the new one is assigned, which keeps the chain
    // intact. The lambda refers to this object and to cpu, so both must stay in place for as long
    // as it can be called.
    cpu.on_exception = [this, &cpu, read = std::move(read), previous = std::move(cpu.on_exception)](
                           const char* what, unsigned number, uint32_t sp) {
        if (previous) previous(what, number, sp);
        if (number != kHardFault || std::string_view(what) == "return") return;
        // EXC_RETURN says which stack took the frame.
        const uint32_t frame = cpu.r[14] & kExcReturnProcessStack ? cpu.sp_process() : sp;
        Entry entry;
        // The frame is r0-r3, r12, lr, pc, xPSR, which puts the pc at 6 * 4 = 24 and the xPSR at
        // 28. The buffer serves both reads; the low 9 bits of the xPSR are the exception number,
        // so bytes 0B 00 give 11.
        uint8_t b[4];
        if (read(frame + 24, b, 4))
            entry.pc = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        // A frame that could not be written, or was written where it cannot
        // be read back (flash), holds no pc; the core knows what was executing.
        if (std::string_view(what) == "entry") entry.stacking = cpu.last_stacking();
        // Looked up now rather than at the stop, so that the report names the thread active when
        // the fault was taken.
        entry.thread = running_thread(read);
        // From handler mode: the stacked xPSR names the handler that faulted.
        if (!(cpu.r[14] & kExcReturnThreadMode) && read(frame + 28, b, 4)) entry.handler = (b[0] | b[1] << 8) & 0x1FF;
        fault_ = std::move(entry);
    };
}

void FaultExplainer::console_byte(uint8_t byte) {
    console_tail_ += char(byte);
    // Trimming waits until the text passes 2048 bytes and then keeps the last 1024, so the erase
    // does not run on each byte. A heading pushed out of the tail is no longer found.
    if (console_tail_.size() > 2 * kConsoleTail) console_tail_.erase(0, console_tail_.size() - kConsoleTail);
}

// HFSR lines come before CFSR lines: hfsr 0x40000000 with cfsr 0x02000000 gives the "forced" line,
// then "UsageFault: division by zero". With no listed bit set the result is empty.
std::vector<std::string> FaultExplainer::describe_status(uint32_t cfsr, uint32_t hfsr, uint32_t mmfar, uint32_t bfar) {
    std::vector<std::string> lines;
    for (const Bit& b : kHfsrBits)
        if (hfsr >> b.bit & 1) lines.push_back(fmt::format("{}: {}", b.fault, b.words));
    for (const Bit& b : kCfsrBits) {
        if (!(cfsr >> b.bit & 1)) continue;
        std::string line = fmt::format("{}: {}", b.fault, b.words);
        // An address register means something just while its valid bit is set: cfsr 0x82 has bits
        // 1 and 7, so mmfar is added, but 0x02 alone gets no address.
        if (b.bit == 1 && (cfsr >> kMmarValid & 1)) line += fmt::format(", at address {:#010x}", mmfar);
        if (b.bit == 9 && (cfsr >> kBfarValid & 1)) line += fmt::format(", at address {:#010x}", bfar);
        lines.push_back(std::move(line));
    }
    return lines;
}

FaultExplainer::Found FaultExplainer::function_at(uint32_t addr) const {
    // Clears the Thumb bit. The test below subtracts instead of forming s.addr + s.size, which
    // could overflow, and a symbol of size 0 matches its start address alone.
    addr &= ~1u;
    for (const Image& image : images_)
        for (const Symbol& s : image.symbols)
            if (s.function && addr >= s.addr && addr - s.addr < std::max(s.size, 1u)) return {&image, &s};
    return {};
}

std::string FaultExplainer::where(uint32_t pc) const {
    pc &= ~1u;
    std::string out = fmt::format("{:#010x}", pc);
    Found found = function_at(pc);
    if (!found.symbol) return out;
    out += fmt::format(" in {}", found.symbol->name);
    if (auto info = DebugInfo::open(found.image->path))
        if (auto line = info->line_of(pc)) out += fmt::format(" at {}:{}", relative_to_cwd(line->file), line->line);
    return out;
}

std::string FaultExplainer::running_thread(const ReadMemory& read) const {
    // The flag is separate from kernel_ so that a failed search is remembered too and not
    // repeated.
    if (!kernel_looked_up_) {
        kernel_ = KernelThreads::find(images_);
        kernel_looked_up_ = true;
    }
    if (!kernel_) return {};
    uint32_t active = kernel_->active(read);
    for (const auto& thread : kernel_->list(read))
        if (thread.tcb == active) return fmt::format("\"{}\" ({})", thread.name, thread.pid);
    return {};
}

std::vector<std::string> FaultExplainer::assertion_lines() const {
    // The address is the line before the report's heading.
    const size_t heading = console_tail_.rfind(kPanicHeading);
    if (heading == std::string::npos || heading == 0 ||
        console_tail_.compare(heading + kPanicHeading.size(), kAssertMessage.size(), kAssertMessage) != 0)
        return {};
    // heading - 1 is the newline ending the address line, so the search for its start begins at
    // heading - 2. In "ab\n0x1235\n***" the heading is at 10 and the newline found at 2, so 6
    // characters from position 3 give "0x1235".
    const size_t newline = heading >= 2 ? console_tail_.rfind('\n', heading - 2) : std::string::npos;
    const size_t start = newline == std::string::npos ? 0 : newline + 1;
    const std::string address = console_tail_.substr(start, heading - 1 - start);
    uint32_t value = 0;
    if (std::sscanf(address.c_str(), "0x%x", &value) != 1 || value < 4) return {};
    // The call ends at the return address: look inside it.
    const uint32_t call = (value & ~1u) - 2;
    Found found = function_at(call);
    if (!found.symbol) return {};
    std::vector<std::string> lines{"assertion failed: call at " + where(call)};
    auto info = DebugInfo::open(found.image->path);
    auto line = info ? info->line_of(call) : std::nullopt;
    if (!line) return lines;
    std::ifstream source(line->file);
    std::string text;
    // Leaves line number line->line in text. If the file cannot be opened or is too short, getline
    // fails the stream and the source text is left out.
    for (int n = 0; n < line->line && std::getline(source, text);) ++n;
    if (!source) return lines;
    const size_t first = text.find_first_not_of(" \t");
    if (first != std::string::npos) lines.push_back("source: " + text.substr(first));
    return lines;
}

std::string FaultExplainer::explain(const Cpu& cpu, const ReadMemory& read) const {
    const Symbol* stopped_in = function_at(cpu.r[15]).symbol;
    if (!stopped_in) return {};
    std::vector<std::string> lines;
    if (stopped_in->name == "hard_fault_handler") {
        const Scb& scb = cpu.scs().scb;
        lines = describe_status(scb.cfsr, scb.hfsr, scb.mmfar, scb.bfar);
        if (lines.empty()) lines.push_back("HardFault: no fault status bit is set");
        // The stacked pc counts only if it lies in a known function, since a damaged frame can be
        // readable and hold anything. Otherwise the pc the core was executing gets the same test.
        if (fault_ && fault_->pc && function_at(*fault_->pc).symbol)
            lines.push_back("faulting instruction: " + where(*fault_->pc));
        else if (fault_ && fault_->stacking && function_at(fault_->stacking->executing_pc).symbol)
            lines.push_back(fmt::format(
                "faulting instruction: {} (executing when the entry of exception {} began; "
                "{})",
                where(fault_->stacking->executing_pc), fault_->stacking->number,
                fault_->stacking->faulted ? "writing its frame faulted" : "its frame holds no usable return address"));
        else if (fault_)
            lines.push_back("faulting instruction: unknown (no usable exception frame: see the stack pointer above)");
        if (fault_ && fault_->handler) lines.push_back(handler_line(*fault_->handler));
        if (fault_ && !fault_->thread.empty()) lines.push_back("running thread: " + fault_->thread);
        lines.push_back("in GDB, stopped at this breakpoint: tarn fault");
    } else if (stopped_in->name == "panic_arch") {
        std::string line = "kernel panic";
        if (size_t at = console_tail_.rfind(kPanicHeading); at != std::string::npos) {
            std::string_view message = std::string_view(console_tail_).substr(at + kPanicHeading.size());
            line += ": " + std::string(message.substr(0, message.find('\n')));
        }
        lines.push_back(line);
        for (std::string& assertion : assertion_lines()) lines.push_back(std::move(assertion));
        // A panic is described from the state at the stop, not from fault_: an IPSR of 0 means
        // thread mode, and the thread is looked up afresh.
        if (unsigned exception = cpu.ipsr(); exception != 0) lines.push_back(handler_line(exception));
        std::string thread = running_thread(read);
        if (!thread.empty()) lines.push_back("running thread: " + thread);
        lines.push_back("in GDB, stopped at this breakpoint: bt");
    } else {
        return {};
    }
    std::string out = "nrf52sim: why the firmware stopped:\n";
    for (const std::string& line : lines) out += "  " + line + "\n";
    return out;
}

}  // namespace sim
