// libdw behind DebugInfo. Structure lookups walk the units' top-level DIEs
// (and typedefs of anonymous structures, as `typedef struct {...} name_t`).
#include "host/debug_info.h"

#include <elfutils/libdw.h>
#include <dwarf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace sim {

// Owns both resources from the moment each is obtained, so an early return in open() releases
// whatever was already acquired. The libdw session ends before the descriptor is closed because
// libdw may still read through it, and dwarf_end does not close a descriptor it was given.
struct DebugInfo::Handle {
    int fd = -1;
    Dwarf* dwarf = nullptr;
    ~Handle() {
        if (dwarf) dwarf_end(dwarf);
        if (fd >= 0) ::close(fd);
    }
};

DebugInfo::DebugInfo(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
DebugInfo::~DebugInfo() = default;

std::unique_ptr<DebugInfo> DebugInfo::open(const std::string& path) {
    auto handle = std::make_unique<Handle>();
    handle->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle->fd < 0) return nullptr;
    handle->dwarf = dwarf_begin(handle->fd, DWARF_C_READ);
    if (!handle->dwarf) return nullptr;
    return std::unique_ptr<DebugInfo>(new DebugInfo(std::move(handle)));
}

// Finds the unit covering the address first, then the row of that unit's line table. A missing row
// leaves `file` null and ends in nullopt like a missing unit. The file name belongs to libdw, so
// SourceLine takes its own copy.
std::optional<DebugInfo::SourceLine> DebugInfo::line_of(uint32_t addr) const {
    Dwarf_Die cu;
    if (!dwarf_addrdie(handle_->dwarf, addr, &cu)) return std::nullopt;
    Dwarf_Line* line = dwarf_getsrc_die(&cu, addr);
    int number = 0;
    const char* file = line ? dwarf_linesrc(line, nullptr, nullptr) : nullptr;
    if (!file || dwarf_lineno(line, &number) != 0) return std::nullopt;
    return SourceLine{file, number};
}

namespace {

bool named(Dwarf_Die* die, std::string_view name) {
    const char* own = dwarf_diename(die);
    return own && name == own;
}

// The structure or union definition called `name`: a tagged one, or the
// anonymous one a typedef of that name stands for.
bool find_record(Dwarf* dwarf, std::string_view name, Dwarf_Die& found) {
    Dwarf_Off offset = 0, next;
    size_t header;
    // dwarf_nextcu returns 0 while there is a unit, and both its end and error results stop the
    // walk. A unit's own DIE follows its header: a unit at 0x100 with an 11-byte header has it at
    // 0x10b.
    while (dwarf_nextcu(dwarf, offset, &next, &header, nullptr, nullptr, nullptr) == 0) {
        Dwarf_Die cu, child;
        if (dwarf_offdie(dwarf, offset + header, &cu) && dwarf_child(&cu, &child) == 0) {
            do {
                int tag = dwarf_tag(&child);
                Dwarf_Die die = child;
                if (tag == DW_TAG_typedef && named(&child, name)) {
                    Dwarf_Attribute type;
                    // `die` moves on to the typedef's target while `child` stays on the typedef,
                    // so the sibling walk remains at the top level. A `continue` here still
                    // evaluates the loop condition and so advances. One typedef level is followed:
                    // a target that is itself a typedef fails the tag test below.
                    if (!dwarf_formref_die(dwarf_attr(&child, DW_AT_type, &type), &die)) continue;
                    tag = dwarf_tag(&die);
                } else if (!named(&child, name)) {
                    continue;
                }
                // A forward declaration carries neither members nor a size, so it is passed over
                // and a later unit can supply the definition.
                if ((tag == DW_TAG_structure_type || tag == DW_TAG_union_type) && !dwarf_hasattr(&die, DW_AT_declaration)) {
                    found = die;
                    return true;
                }
            } while (dwarf_siblingof(&child, &child) == 0);
        }
        offset = next;
    }
    return false;
}

}  // namespace

std::optional<uint32_t> DebugInfo::member_offset(std::string_view type, std::string_view member) const {
    Dwarf_Die record, child;
    if (!find_record(handle_->dwarf, type, record) || dwarf_child(&record, &child) != 0) return std::nullopt;
    do {
        // Direct children are compared, so a field inside an unnamed nested structure is not found
        // by its own name.
        if (dwarf_tag(&child) != DW_TAG_member || !named(&child, member)) continue;
        Dwarf_Attribute location;
        Dwarf_Word offset;
        if (!dwarf_attr(&child, DW_AT_data_member_location, &location)) return 0;  // a union's members
        // An offset that is not a plain constant, such as a location expression, gives nullopt
        // rather than a wrong number.
        if (dwarf_formudata(&location, &offset) != 0) return std::nullopt;
        return uint32_t(offset);
    } while (dwarf_siblingof(&child, &child) == 0);
    return std::nullopt;
}

std::optional<uint32_t> DebugInfo::type_size(std::string_view type) const {
    Dwarf_Die record;
    if (!find_record(handle_->dwarf, type, record)) return std::nullopt;
    // dwarf_bytesize returns -1 when the size is absent, which must be caught before the cast to
    // unsigned.
    int size = dwarf_bytesize(&record);
    if (size < 0) return std::nullopt;
    return uint32_t(size);
}

}  // namespace sim
