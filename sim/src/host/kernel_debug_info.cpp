/*
 * Finds the debug record a kernel leaves in its image and decodes it into a KernelDebugInfo,
 * working from the image's segments and symbols alone. KernelDebugInfo::read() locates the record
 * by symbol, checks its magic, version and size before decoding the rest, then follows its
 * pointers to the status names and the version text. fault_of() judges the decoded values last, so
 * a caller gets either a record that passed every check or nullopt.
 */
#include "host/kernel_debug_info.h"

#include <fmt/core.h>

#include <algorithm>

namespace sim {

namespace {

// Limits no sound record exceeds: they bound every read and loop a record
// can ask for.
constexpr uint32_t kMaxThreads = 256, kMaxThreadSize = 1024, kMaxVersionLength = 128;
constexpr uint32_t kRamBase = 0x20000000, kRamEnd = 0x20100000;

// Assembles a little-endian value byte by byte, so neither the host's byte order nor the alignment
// of p matters: bytes 34 12 give 0x1234. `bytes` may be at most 4.
uint32_t le(const uint8_t* p, unsigned bytes) {
    uint32_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

// Compares the size with the room left instead of computing addr + size, which could wrap. For
// example, 4 bytes at 0x200ffffe fail because only 2 remain.
bool in_ram(uint32_t addr, uint32_t size) { return addr >= kRamBase && addr < kRamEnd && kRamEnd - addr >= size; }

// What is wrong with a decoded record; empty when it is sound.
std::string fault_of(const KernelDebugInfo& k, uint32_t pid_size) {
    // Comes first because it bounds pid_last to 255, so the table size computed next cannot
    // overflow. That table has a slot for each id from 0, hence pid_last + 1 pointers of 4 bytes,
    // although id 0 itself is not accepted as a first thread.
    if (k.pid_first == 0 || k.pid_first > k.pid_last || k.pid_last >= kMaxThreads)
        return fmt::format("thread identifiers {}-{}", k.pid_first, k.pid_last);
    if (!in_ram(k.threads, 4 * (k.pid_last + 1))) return fmt::format("thread table at {:#x}", k.threads);
    if (!in_ram(k.active, 4)) return fmt::format("running-thread pointer at {:#x}", k.active);
    // Zero means the record gave no such address, which is accepted.
    if (k.active_pid != 0 && !in_ram(k.active_pid, 2)) return fmt::format("running-thread id at {:#x}", k.active_pid);
    if (pid_size != 2) return fmt::format("thread identifiers of {} bytes", pid_size);
    if (k.thread_size == 0 || k.thread_size > kMaxThreadSize)
        return fmt::format("thread record of {} bytes", k.thread_size);
    const struct {
        const char* name;
        uint32_t offset, bytes;
    } fields[] = {{"sp", k.field.sp, 4},
                  {"status", k.field.status, 1},
                  {"priority", k.field.priority, 1},
                  {"pid", k.field.pid, pid_size},
                  {"rq_entry", k.field.rq_entry, 4},
                  {"name", k.field.name, 4},
                  {"stack_start", k.field.stack_start, 4},
                  {"stack_size", k.field.stack_size, 4}};
    // The offset is tested first because the subtraction is unsigned and would wrap. In a 64-byte
    // record a 4-byte field at 62 fails, as only 2 bytes are left, while one at 60 just fits.
    for (const auto& f : fields)
        if (f.offset > k.thread_size || k.thread_size - f.offset < f.bytes)
            return fmt::format("field {} at {} of a {}-byte thread record", f.name, f.offset, k.thread_size);
    // Both values are used as indexes into status_names, so each must be below its size.
    if (k.status_running >= k.status_names.size() || k.status_on_runqueue >= k.status_names.size())
        return "status values beyond the status names";
    const KernelDebugInfo::Frame& f = k.frame;
    // The saved area is made of whole words, and both the exc_return word and the 32 bytes from r4
    // on (eight registers) must lie inside it.
    if (f.saved_size % 4 || f.fp_size % 4 || f.saved_size > 64 || f.fp_size > 128 || f.exc_return % 4 || f.r4 % 4 ||
        f.exc_return + 4 > f.saved_size || f.r4 + 32 > f.saved_size)
        return "saved-context layout";
    return {};
}

}  // namespace

// The range must lie within a single segment; one that runs across two adjacent segments is not
// found. On failure `data` is left untouched.
bool image_bytes(const Image& image, uint32_t addr, uint8_t* data, size_t length) {
    for (const Segment& s : image.segments)
        if (addr >= s.addr && addr - s.addr <= s.bytes.size() && s.bytes.size() - (addr - s.addr) >= length) {
            std::copy_n(s.bytes.begin() + (addr - s.addr), length, data);
            return true;
        }
    return false;
}

std::optional<KernelDebugInfo> KernelDebugInfo::read(const Image& image, std::string& problem) {
    // An empty problem together with nullopt tells the caller that the image simply has no kernel,
    // as opposed to a record that could not be used.
    problem.clear();
    const Symbol *record = nullptr, *table = nullptr;
    for (const Symbol& s : image.symbols) {
        if (s.function) continue;
        if (s.name == "kernel_debug_info") record = &s;
        if (s.name == "sched_threads") table = &s;
    }
    if (!record) {
        if (table) problem = "the image has a kernel but no kernel debug record (built before it existed?)";
        return std::nullopt;
    }
    uint8_t r[kRecordBytes];
    // Only the first 8 bytes are read at this point, enough for magic, version and size, so a
    // record of another version is reported as such even if it is shorter than this one.
    if (!image_bytes(image, record->addr, r, 8)) {
        problem = "the kernel debug record lies outside the image's contents";
        return std::nullopt;
    }
    const uint32_t magic = le(r, 4), version = le(r + 4, 2), size = le(r + 6, 2);
    if (magic != kMagic) {
        problem = fmt::format("the kernel debug record has magic {:#010x}, not {:#010x}", magic, kMagic);
        return std::nullopt;
    }
    if (version != kVersion) {
        problem =
            fmt::format("the kernel debug record is version {}; this simulator reads version {}", version, kVersion);
        return std::nullopt;
    }
    // A larger size is accepted, which leaves room for fields appended after the first
    // kRecordBytes, such as the one read below.
    if (size < kRecordBytes || !image_bytes(image, record->addr, r, kRecordBytes)) {
        problem = fmt::format("the kernel debug record is {} bytes; version {} has {}", size, kVersion, kRecordBytes);
        return std::nullopt;
    }
    KernelDebugInfo k;
    k.threads = le(r + 12, 4);
    k.active = le(r + 16, 4);
    k.pid_first = le(r + 20, 2);
    k.pid_last = le(r + 22, 2);
    k.thread_size = le(r + 24, 2);
    k.prio_levels = r[26];
    const uint32_t pid_size = r[27];
    k.field = {r[28], r[29], r[30], r[31], r[32], r[33], r[34], r[35]};
    const uint32_t status_count = r[36], names_size = r[39];
    k.status_on_runqueue = r[37];
    k.status_running = r[38];
    k.frame = {r[44], r[45], r[46], r[47]};
    uint8_t active_pid[4];
    // Optional: a record too short to have this address is still accepted, and active_pid keeps
    // its initial value.
    if (size >= kActivePidBytes && image_bytes(image, record->addr + kRecordBytes, active_pid, 4))
        k.active_pid = le(active_pid, 4);

    // The names: `status_count` NUL-terminated strings in `names_size` bytes.
    std::vector<uint8_t> names(names_size);
    if (!image_bytes(image, le(r + 40, 4), names.data(), names.size())) {
        problem = "the kernel debug record's status names lie outside the image";
        return std::nullopt;
    }
    std::string name;
    for (uint8_t c : names) {
        if (c) {
            name += char(c);
        } else {
            // Each NUL ends a name, so two in a row yield an empty one. The clear() that follows
            // is needed because a moved-from string has unspecified contents.
            k.status_names.push_back(std::move(name));
            name.clear();
        }
    }
    // Text left in `name` means the last string had no NUL within names_size.
    if (!name.empty() || k.status_names.size() != status_count) {
        problem = "the kernel debug record's status names do not match their count";
        return std::nullopt;
    }
    // Read one byte at a time because the length isn't known beforehand. Running off the segment
    // or reaching the length limit just ends the text; neither makes the record unusable.
    for (uint32_t at = le(r + 8, 4); k.kernel_version.size() < kMaxVersionLength; ++at) {
        uint8_t c;
        if (!image_bytes(image, at, &c, 1) || c == 0) break;
        k.kernel_version += char(c);
    }
    // pid_size is passed separately because it is checked but not kept in the result.
    if (std::string fault = fault_of(k, pid_size); !fault.empty()) {
        problem = "the kernel debug record does not make sense (" + fault + ")";
        return std::nullopt;
    }
    return k;
}

}  // namespace sim
