// Stack high-water marks from the stack pointers the core holds and from the
// contexts handlers save below the process stack pointer.
#include "host/stack_usage.h"

#include "cpu/cpu.h"

#include <cxxabi.h>
#include <fmt/core.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

namespace sim {

namespace {

std::string demangle(const std::string& name) {
    int status = 0;
    // __cxa_demangle() allocates its result with malloc, so free has to release it. A name that it
    // rejects is returned unchanged.
    std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                     &std::free);
    return status == 0 && text ? std::string(text.get()) : name;
}

bool names_a_stack(const Symbol& s) {
    std::string lower = s.name;
    // The unsigned char parameter matters: tolower() is undefined for negative values other than
    // EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return !s.function && s.size > 0 && lower.find("stack") != std::string::npos;
}

}  // namespace

StackUsage::StackUsage(const std::vector<Image>& images) {
    for (const Image& image : images)
        for (const Symbol& s : image.symbols) {
            if (!names_a_stack(s)) continue;
            // The same object can turn up under an alias or in several images; the first name
            // found is kept.
            const bool seen = std::any_of(stacks_.begin(), stacks_.end(),
                                          [&](const Stack& t) { return t.base == s.addr && t.size == s.size; });
            // lowest starts at the top, so used() is 0 until something is observed.
            if (!seen) stacks_.push_back({demangle(s.name), s.addr, s.size, s.addr + s.size});
        }
    std::sort(stacks_.begin(), stacks_.end(), [](const Stack& a, const Stack& b) { return a.base < b.base; });
}

// One unsigned comparison checks both ends, since an address below base wraps to a huge offset.
// With base 0x20001000 and size 0x400, 0x200013ff is inside and 0x20001400 is not.
StackUsage::Stack* StackUsage::containing(uint32_t addr) {
    for (Stack& s : stacks_)
        if (addr - s.base < s.size) return &s;
    return nullptr;
}

void StackUsage::observe_sp(uint32_t sp) {
    // Every top is checked first: where two stacks touch, the lower one's top is the upper one's
    // base, and containing() would mark the upper one as completely used.
    for (const Stack& s : stacks_)
        if (s.top() == sp) return;
    if (Stack* s = containing(sp)) s->lowest = std::min(s->lowest, sp);
}

void StackUsage::observe_handler_write(uint32_t addr, uint32_t process_sp) {
    Stack* s = containing(addr);
    // The null test is needed because two addresses outside all stacks would both give null and
    // compare equal.
    if (s && s == containing(process_sp)) s->lowest = std::min(s->lowest, addr);
}

// The hooks capture this object and the core by address, so both must stay in place while the
// hooks are set.
void StackUsage::attach(Cpu& cpu) {
    cpu.on_instruction = [this, previous = std::move(cpu.on_instruction)](const Cpu& c) {
        if (previous) previous(c);
        observe_sp(c.sp_main());
        observe_sp(c.sp_process());
    };
    cpu.on_memory = [this, &cpu, previous = std::move(cpu.on_memory)](bool write, unsigned size, uint32_t addr,
                                                                      uint32_t value) {
        if (previous) previous(write, size, addr, value);
        // A thread's own pushes already show in its stack pointer, so only handler writes are
        // looked at.
        if (write && cpu.handler_mode()) observe_handler_write(addr, cpu.sp_process());
    };
}

// used() and margin() add up to the size, because lowest stays between base and top.
std::string StackUsage::report() const {
    std::string out = "stack usage (deepest use seen in each stack object):\n";
    for (const Stack& s : stacks_)
        out += fmt::format("  {}: {} bytes at {:#010x}, used {}, margin {}\n", s.name, s.size, s.base, s.used(),
                           s.margin());
    if (stacks_.empty()) out += "  (the image has no data object named *stack*)\n";
    return out;
}

}  // namespace sim
