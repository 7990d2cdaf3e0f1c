/*
 * Locates the kernel's thread table through an image's symbols and debug information, then decodes
 * control blocks and saved registers out of the board's memory. find() comes first: it fills in
 * the addresses and field offsets that list() and active() depend on. A Thread from list() goes to
 * saved_context(), whose result gives the address of each saved register through slot() and the
 * popped stack pointer through stack_pointer(). No memory contents are kept between calls, so each
 * call reads afresh through the caller's callback.
 */
#include "host/kernel_threads.h"

#include "host/debug_info.h"

#include <fmt/core.h>

#include <array>

namespace sim {

namespace {

// The kernel's statuses (core/include/thread.h), in value order.
constexpr std::array<const char*, 11> kStatusNames = {
    "stopped",  "sleeping",     "mutex-blocked", "receive-blocked", "send-blocked", "reply-blocked",
    "flag-blocked (any)", "flag-blocked (all)", "mbox-blocked", "running", "pending"};

constexpr uint32_t kRamBase = 0x20000000, kRamEnd = 0x20100000;
constexpr size_t kMaxName = 64;
constexpr uint32_t kExcReturnBasicFrame = 1u << 4;  // clear: the frame holds FP state too
// In words: 8 core registers, or 26 with FP state (those 8, S0-S15, FPSCR and one reserved word).
constexpr uint32_t kBasicFrameBytes = 32, kExtendedFrameBytes = 104;
// Set in the stacked xPSR when exception entry pushed a padding word to keep the stack 8-byte
// aligned.
constexpr uint32_t kXpsrStackAligned = 1u << 9;

const Symbol* find_object(const Image& image, std::string_view name) {
    for (const Symbol& symbol : image.symbols)
        if (symbol.name == name && !symbol.function) return &symbol;
    return nullptr;
}

// Assembles the word as little-endian whatever the host's byte order; value stays untouched when
// the read fails.
bool read_word(const KernelThreads::ReadMemory& read, uint32_t addr, uint32_t& value) {
    uint8_t b[4];
    if (!read(addr, b, 4)) return false;
    value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

// Comparing with the room left avoids an overflow in addr + size, and the earlier addr < kRamEnd
// test keeps the subtraction from wrapping. At 0x200FFFF0, 16 bytes fit and 17 do not.
bool in_ram(uint32_t addr, uint32_t size) { return addr >= kRamBase && addr < kRamEnd && kRamEnd - addr >= size; }

}  // namespace

std::string KernelThreads::Thread::state() const {
    std::string what = status < kStatusNames.size() ? kStatusNames[status] : fmt::format("status {}", status);
    return fmt::format("{}, priority {}", what, priority);
}

// With base 0x20001000, r4 is at 0x20001004 and r11 at 0x20001020. Register 13 has no slot and
// would fall into the xPSR case; its value comes from stack_pointer().
uint32_t KernelThreads::SavedContext::slot(unsigned n) const {
    if (n >= 4 && n <= 11) return base + 4 + 4 * (n - 4);
    if (n <= 3) return hardware_frame() + 4 * n;
    switch (n) {
    case 12: return hardware_frame() + 16;
    case 14: return hardware_frame() + 20;
    case 15: return hardware_frame() + 24;
    default: return hardware_frame() + 28;  // xPSR
    }
}

// For base 0x20001000 and a basic frame, 36 + 32 bytes give 0x20001044, or 0x20001048 with the
// padding word. With FP state it is 100 + 104 bytes: 0x200010CC.
uint32_t KernelThreads::SavedContext::stack_pointer() const {
    uint32_t frame = exc_return & kExcReturnBasicFrame ? kBasicFrameBytes : kExtendedFrameBytes;
    return hardware_frame() + frame + (xpsr & kXpsrStackAligned ? 4 : 0);
}

std::optional<KernelThreads> KernelThreads::find(const std::vector<Image>& images) {
    for (const Image& image : images) {
        const Symbol* table = find_object(image, "sched_threads");
        const Symbol* active = find_object(image, "sched_active_thread");
        // Eight bytes are two pointers: slot 0, which list() skips, and at least one thread.
        if (!table || !active || table->size < 8) continue;
        auto info = DebugInfo::open(image.path);
        // The first image with both symbols decides; later images are not tried if its debug
        // information is unusable.
        if (!info) return std::nullopt;
        auto field = [&](const char* member) { return info->member_offset("_thread", member); };
        auto size = info->type_size("_thread");
        auto sp = field("sp"), status = field("status"), priority = field("priority"), pid = field("pid"),
             name = field("name");
        if (!size || !sp || !status || !priority || !pid || !name) return std::nullopt;
        KernelThreads threads;
        threads.table_ = table->addr;
        threads.table_entries_ = table->size / 4;
        threads.active_ = active->addr;
        threads.layout_ = {*size, *sp, *status, *priority, *pid, *name};
        return threads;
    }
    return std::nullopt;
}

std::vector<KernelThreads::Thread> KernelThreads::list(const ReadMemory& read) const {
    std::vector<Thread> threads;
    for (uint32_t pid = 1; pid < table_entries_; ++pid) {
        uint32_t tcb;
        // An unreadable, empty or implausible slot skips that thread only, not the rest of the
        // table.
        if (!read_word(read, table_ + 4 * pid, tcb) || tcb == 0 || !in_ram(tcb, layout_.size)) continue;
        std::vector<uint8_t> block(layout_.size);
        if (!read(tcb, block.data(), block.size())) continue;
        auto word = [&](uint32_t offset) {
            return uint32_t(block[offset]) | uint32_t(block[offset + 1]) << 8 | uint32_t(block[offset + 2]) << 16 |
                   uint32_t(block[offset + 3]) << 24;
        };
        // The identifier is a 16-bit field that must name its own table slot.
        if ((uint32_t(block[layout_.pid]) | uint32_t(block[layout_.pid + 1]) << 8) != pid) continue;
        Thread thread{pid, tcb, word(layout_.sp), {}, block[layout_.status], block[layout_.priority]};
        uint32_t name = word(layout_.name);
        // The name ends at its NUL, at the first unreadable byte or after kMaxName characters, so
        // a corrupt pointer cannot make this run on.
        for (char c; name != 0 && thread.name.size() < kMaxName && read(name, reinterpret_cast<uint8_t*>(&c), 1) && c;
             ++name)
            thread.name += c;
        threads.push_back(std::move(thread));
    }
    return threads;
}

uint32_t KernelThreads::active(const ReadMemory& read) const {
    uint32_t tcb = 0;
    return read_word(read, active_, tcb) ? tcb : 0;
}

std::optional<KernelThreads::SavedContext> KernelThreads::saved_context(const ReadMemory& read,
                                                                        const Thread& thread) const {
    SavedContext context;
    context.base = thread.saved_sp;
    // EXC_RETURN has to be read first, because it decides the frame size and where slot(16) finds
    // xPSR. The thread must be switched out for saved_sp to point at such a context.
    if (!in_ram(context.base, 4) || !read_word(read, context.base, context.exc_return)) return std::nullopt;
    const uint32_t frame = context.exc_return & kExcReturnBasicFrame ? kBasicFrameBytes : kExtendedFrameBytes;
    if (!in_ram(context.base, context.hardware_frame() - context.base + frame) ||
        !read_word(read, context.slot(16), context.xpsr))
        return std::nullopt;
    return context;
}

}  // namespace sim
