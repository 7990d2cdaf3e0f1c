// What an ELF image's DWARF debug information tells the host tools: the
// source line of an address. Images without debug information answer nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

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

private:
    struct Handle;
    explicit DebugInfo(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

}  // namespace sim
