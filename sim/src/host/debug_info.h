// What an ELF image's DWARF debug information tells the host tools: the
// source line of an address and the layout of the firmware's records (so the
// debugger's view of the kernel follows the firmware as it is built, not a
// copy of its layout). Images without debug information answer nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

class DebugInfo {
public:
    struct SourceLine {
        std::string file;  // as the compiler recorded it (usually absolute)
        int line = 0;
    };

    // The debug information of the ELF file at `path`; null when the file
    // cannot be read or has none.
    static std::unique_ptr<DebugInfo> open(const std::string& path);
    ~DebugInfo();
    DebugInfo(const DebugInfo&) = delete;
    DebugInfo& operator=(const DebugInfo&) = delete;

    std::optional<SourceLine> line_of(uint32_t addr) const;
    // Byte offset of `member` in the structure (or union) named `type`, and
    // the structure's size: the first definition found in any unit.
    std::optional<uint32_t> member_offset(std::string_view type, std::string_view member) const;
    std::optional<uint32_t> type_size(std::string_view type) const;

private:
    struct Handle;
    explicit DebugInfo(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

}  // namespace sim
