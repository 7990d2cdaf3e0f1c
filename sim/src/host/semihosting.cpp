// Semihosting calls. Results follow QEMU 7.2 where the lockstep traces can see
// them: SYS_WRITEC and SYS_WRITE0 leave r0 = 0xDEADBEEF (the register is
// "corrupted" by those calls), SYS_WRITE returns the bytes not written.
#include "host/semihosting.h"

#include <algorithm>
#include <string>

namespace sim {

namespace {
constexpr uint32_t kFailed = 0xFFFFFFFF;
constexpr uint32_t kCorrupted = 0xDEADBEEF;
// A runaway SYS_WRITE0 or SYS_WRITE stops here rather than eating host memory.
constexpr uint32_t kMaxTransfer = 1u << 20;
}  // namespace

bool Semihosting::read_word(uint32_t addr, uint32_t& value) const {
    uint8_t b[4];
    if (!bus_.peek(addr, b, 4)) return false;
    value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

Semihosting::Result Semihosting::call(uint32_t op, uint32_t param) {
    switch (op) {
    case kSysWriteC: {
        uint8_t c;
        if (!bus_.peek(param, &c, 1)) return {kFailed, {}};
        output_(std::string_view(reinterpret_cast<const char*>(&c), 1));
        return {kCorrupted, {}};
    }
    case kSysWrite0: {
        std::string text;
        uint8_t c;
        for (uint32_t addr = param;; ++addr) {
            if (!bus_.peek(addr, &c, 1) || text.size() >= kMaxTransfer) return {kFailed, {}};
            if (c == 0) break;
            text.push_back(char(c));
        }
        output_(text);
        return {kCorrupted, {}};
    }
    case kSysWrite: return write(param);
    case kSysExit:
        // The 32-bit form carries only the reason: an application exit is success.
        return {0, param == kApplicationExit ? 0u : 1u};
    case kSysExitExtended: return exit_extended(param);
    default: return {kFailed, {}};
    }
}

// Block: handle, buffer, length. Every handle is the console.
Semihosting::Result Semihosting::write(uint32_t block) {
    uint32_t handle, buffer, length;
    if (!read_word(block, handle) || !read_word(block + 4, buffer) || !read_word(block + 8, length))
        return {kFailed, {}};
    std::string text(std::min(length, kMaxTransfer), '\0');
    if (!bus_.peek(buffer, reinterpret_cast<uint8_t*>(text.data()), text.size())) return {length, {}};
    output_(text);
    return {length - uint32_t(text.size()), {}};
}

// Block: reason, subcode. The subcode is the status of an application exit.
Semihosting::Result Semihosting::exit_extended(uint32_t block) {
    uint32_t reason, subcode;
    if (!read_word(block, reason) || !read_word(block + 4, subcode)) return {kFailed, {}};
    return {0, reason == kApplicationExit ? subcode : 1u};
}

}  // namespace sim
