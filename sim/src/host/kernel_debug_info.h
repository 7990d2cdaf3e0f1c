// The kernel's debug record (core/include/kernel_debug_info.h) as the host
// tools read it from an image: the thread table, the thread record's field
// offsets, the status names and the saved-context layout. Every figure is
// checked against the others before a tool relies on it, so a record from
// another version, or a corrupt one, is refused with the reason, not misread.
#pragma once

#include "host/loader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct KernelDebugInfo {
    static constexpr uint32_t kMagic = 0x4944424b;  // "KBDI"
    static constexpr uint16_t kVersion = 1;
    static constexpr uint32_t kRecordBytes = 48;     // version 1's first size
    static constexpr uint32_t kActivePidBytes = 52;  // and from when it has active_pid

    struct ThreadFields {
        uint32_t sp, status, priority, pid, rq_entry, name, stack_start, stack_size;
    };
    // Offsets from a switched-out thread's saved sp.
    struct Frame {
        uint32_t exc_return, r4, saved_size, fp_size;
    };

    std::string kernel_version;
    uint32_t threads = 0, active = 0;  // addresses of sched_threads and sched_active_thread
    uint32_t active_pid = 0;           // of sched_active_pid; 0 in a record without it
    uint32_t pid_first = 0, pid_last = 0, prio_levels = 0;
    uint32_t thread_size = 0;
    ThreadFields field{};
    uint32_t status_on_runqueue = 0, status_running = 0;
    std::vector<std::string> status_names;
    Frame frame{};

    // The record the image's kernel_debug_info symbol names. nullopt with
    // `problem` empty for an image without a kernel; with `problem` saying
    // why for one whose record is missing, of another version or not sound.
    static std::optional<KernelDebugInfo> read(const Image& image, std::string& problem);
};

// Bytes of the image's loaded segments at [addr, addr + length); false when
// any of them lies outside every segment.
bool image_bytes(const Image& image, uint32_t addr, uint8_t* data, size_t length);

}  // namespace sim
