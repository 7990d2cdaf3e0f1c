/*
 * Reads a debugged kernel's threads out of target memory through a caller-supplied read function.
 * Construction goes through find(), which takes the addresses, offsets and names from an image's
 * debug record; the other queries then rest on that record and keep no state of their own between
 * calls. list() walks the thread table and yields Thread values, and saved_context() takes one of
 * those and locates the registers its switch pushed. Target memory may be uninitialised, so
 * pointers and identifiers are checked before use.
 */
#include "host/kernel_threads.h"

#include <fmt/core.h>

namespace sim {

namespace {

constexpr uint32_t kRamBase = 0x20000000, kRamEnd = 0x20100000;
constexpr size_t kMaxName = 64;
constexpr uint32_t kExcReturnBasicFrame = 1u << 4;  // clear: the frame holds FP state too
constexpr uint32_t kBasicFrameBytes = 32, kExtendedFrameBytes = 104;
constexpr uint32_t kXpsrStackAligned = 1u << 9;

bool read_word(const KernelThreads::ReadMemory& read, uint32_t addr, uint32_t& value) {
    uint8_t b[4];
    if (!read(addr, b, 4)) return false;
    value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

// Compares against the room left instead of adding, as addr + size could wrap: at 0x200FFFF0 there
// are 16 bytes left, so a size of 32 is refused.
bool in_ram(uint32_t addr, uint32_t size) { return addr >= kRamBase && addr < kRamEnd && kRamEnd - addr >= size; }

}  // namespace

std::string KernelThreads::Thread::state() const {
    std::string what = status_name.empty() ? fmt::format("status {}", status) : status_name;
    return fmt::format("{}, priority {}", what, priority);
}

// r4-r11 lie in the part the switch saved, the others in the frame the core pushed. With r4 at
// offset 4, r7 is at base + 4 + 12 = base + 16.
uint32_t KernelThreads::SavedContext::slot(unsigned n) const {
    if (n >= 4 && n <= 11) return base + layout.r4 + 4 * (n - 4);
    if (n <= 3) return hardware_frame() + 4 * n;
    switch (n) {
    case 12: return hardware_frame() + 16;
    case 14: return hardware_frame() + 20;
    case 15: return hardware_frame() + 24;
    default: return hardware_frame() + 28;  // xPSR
    }
}

// On exception entry the core may push a padding word to align the stack to 8 bytes and notes it
// in xPSR bit 9. A basic frame at 0x20001000 with that bit set gives 0x20001024.
uint32_t KernelThreads::SavedContext::stack_pointer() const {
    uint32_t frame = exc_return & kExcReturnBasicFrame ? kBasicFrameBytes : kExtendedFrameBytes;
    return hardware_frame() + frame + (xpsr & kXpsrStackAligned ? 4 : 0);
}

std::optional<KernelThreads> KernelThreads::find(const std::vector<Image>& images, std::string* problem) {
    if (problem) problem->clear();
    for (const Image& image : images) {
        std::string why;
        auto info = KernelDebugInfo::read(image, why);
        if (info) return KernelThreads(std::move(*info));
        // A reason from an earlier image stays even when a later one succeeds, so callers test the
        // result, not this text.
        if (problem && !why.empty()) *problem = why;
    }
    return std::nullopt;
}

std::vector<KernelThreads::Thread> KernelThreads::list(const ReadMemory& read) const {
    const KernelDebugInfo::ThreadFields& f = info_.field;
    std::vector<Thread> threads;
    std::vector<uint8_t> block(info_.thread_size);
    for (uint32_t pid = info_.pid_first; pid <= info_.pid_last; ++pid) {
        uint32_t tcb;
        if (!read_word(read, info_.threads + 4 * pid, tcb) || tcb == 0 || !in_ram(tcb, info_.thread_size)) continue;
        if (!read(tcb, block.data(), block.size())) continue;
        // Every offset lies inside the block: KernelDebugInfo::read checked them.
        auto word = [&](uint32_t offset) {
            return uint32_t(block[offset]) | uint32_t(block[offset + 1]) << 8 | uint32_t(block[offset + 2]) << 16 |
                   uint32_t(block[offset + 3]) << 24;
        };
        // The identifier is a 16-bit field that must name its own table slot.
        if ((uint32_t(block[f.pid]) | uint32_t(block[f.pid + 1]) << 8) != pid) continue;
        Thread thread{pid, tcb, word(f.sp), {}, block[f.status], block[f.priority], {}};
        // A status beyond the record's names leaves status_name empty, and state() then prints the
        // number.
        if (thread.status < info_.status_names.size()) thread.status_name = info_.status_names[thread.status];
        uint32_t name = word(f.name);
        // Reading byte by byte lets a name that ends just before unreadable memory still come
        // through whole.
        for (char c; name != 0 && thread.name.size() < kMaxName && read(name, reinterpret_cast<uint8_t*>(&c), 1) && c;
             ++name)
            thread.name += c;
        threads.push_back(std::move(thread));
    }
    return threads;
}

uint32_t KernelThreads::active(const ReadMemory& read) const {
    uint32_t tcb = 0;
    return read_word(read, info_.active, tcb) ? tcb : 0;
}

uint32_t KernelThreads::active_pid(const ReadMemory& read) const {
    uint8_t b[2];
    if (info_.active_pid == 0 || !read(info_.active_pid, b, 2)) return 0;
    const uint32_t pid = uint32_t(b[0]) | uint32_t(b[1]) << 8;
    return pid >= info_.pid_first && pid <= info_.pid_last ? pid : 0;
}

std::optional<KernelThreads::SavedContext> KernelThreads::saved_context(const ReadMemory& read,
                                                                        const Thread& thread) const {
    SavedContext context;
    context.base = thread.saved_sp;
    context.layout = info_.frame;
    if (!in_ram(context.base, context.layout.saved_size) ||
        !read_word(read, context.base + context.layout.exc_return, context.exc_return))
        return std::nullopt;
    // The frame's place and size depend on exc_return, so that word is read first and the full
    // extent checked after. With the default layout this is 36 + 32 = 68 bytes, or 36 + 64 + 104 =
    // 204 with FP state.
    const uint32_t frame = context.exc_return & kExcReturnBasicFrame ? kBasicFrameBytes : kExtendedFrameBytes;
    if (!in_ram(context.base, context.hardware_frame() - context.base + frame) ||
        !read_word(read, context.slot(16), context.xpsr))
        return std::nullopt;
    return context;
}

}  // namespace sim
