// libdw behind DebugInfo.
#include "host/debug_info.h"

#include <elfutils/libdw.h>
#include <dwarf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace sim {

namespace {
constexpr size_t kMaxPath = 4096;
}  // namespace

struct DebugInfo::Handle {
    int fd = -1;
    Dwarf* dwarf = nullptr;
    // dwarf_end leaves the descriptor open, so it is closed here, after the libdw session that
    // reads through it. Either may be unset when open() returns early.
    ~Handle() {
        if (dwarf) dwarf_end(dwarf);
        if (fd >= 0) ::close(fd);
    }
};

DebugInfo::DebugInfo(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
// Defaulted here because unique_ptr needs the complete Handle to delete it.
DebugInfo::~DebugInfo() = default;

std::unique_ptr<DebugInfo> DebugInfo::open(const std::string& path) {
    auto handle = std::make_unique<Handle>();
    handle->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle->fd < 0) return nullptr;
    handle->dwarf = dwarf_begin(handle->fd, DWARF_C_READ);
    if (!handle->dwarf) return nullptr;
    // make_unique cannot reach the private constructor.
    return std::unique_ptr<DebugInfo>(new DebugInfo(std::move(handle)));
}

std::optional<DebugInfo::SourceLine> DebugInfo::line_of(uint32_t addr) const {
    Dwarf_Die cu;
    // The address selects a compilation unit first; only that unit's line table is then searched.
    if (!dwarf_addrdie(handle_->dwarf, addr, &cu)) return std::nullopt;
    Dwarf_Line* line = dwarf_getsrc_die(&cu, addr);
    int number = 0;
    const char* file = line ? dwarf_linesrc(line, nullptr, nullptr) : nullptr;
    if (!file || dwarf_lineno(line, &number) != 0 || number <= 0) return std::nullopt;
    // A name as long as a path can be; anything longer is not one.
    const size_t length = strnlen(file, kMaxPath);
    // strnlen returns 4096 when no terminator was found in range, so 4095 characters is the
    // longest name accepted.
    if (length == 0 || length == kMaxPath) return std::nullopt;
    return SourceLine{std::string(file, length), number};
}

}  // namespace sim
