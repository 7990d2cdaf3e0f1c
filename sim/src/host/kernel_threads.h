// The kernel's threads as a debugger wants them: the thread table and the
// running thread, found through the image's symbols, each control block read
// with the layout its debug information gives, and a switched-out thread's
// registers from the context its switch saved on its stack (EXC_RETURN,
// r4-r11, S16-S31 when the thread has FP state, then the hardware frame
// r0-r3, r12, lr, pc, xPSR, and for FP state S0-S15 and FPSCR).
#pragma once

#include "host/loader.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class KernelThreads {
public:
    using ReadMemory = std::function<bool(uint32_t addr, uint8_t* data, size_t length)>;

    struct Thread {
        uint32_t pid = 0;
        uint32_t tcb = 0;      // address of the control block
        uint32_t saved_sp = 0; // its sp field: the saved context while switched out
        std::string name;
        uint8_t status = 0, priority = 0;

        // "mutex-blocked, priority 6"
        std::string state() const;
    };

    // Where the saved registers of a switched-out thread lie.
    struct SavedContext {
        uint32_t base = 0;         // the EXC_RETURN word; r4-r11 above it
        uint32_t exc_return = 0;
        uint32_t xpsr = 0;

        // EXC_RETURN bit 4 clear: the switch saved S16-S31 below the frame.
        uint32_t hardware_frame() const { return base + 36 + ((exc_return & (1u << 4)) ? 0 : 64); }
        // Address of core register n (0-12, 14, 15) or of xPSR (n = 16).
        uint32_t slot(unsigned n) const;
        // The thread's stack pointer once the frame is popped.
        uint32_t stack_pointer() const;
    };

    // nullopt when the images lack the kernel's symbols or the layout of
    // its control block.
    static std::optional<KernelThreads> find(const std::vector<Image>& images);

    // The threads in the table, by identifier. Entries that do not look like
    // control blocks (before the kernel set the table up) are left out.
    std::vector<Thread> list(const ReadMemory& read) const;
    // The control block of the running thread; 0 while none runs.
    uint32_t active(const ReadMemory& read) const;
    std::optional<SavedContext> saved_context(const ReadMemory& read, const Thread& thread) const;
    // One identifier above the highest: stands for the core when no thread runs.
    uint32_t no_thread_id() const { return table_entries_; }

private:
    struct Layout {
        uint32_t size, sp, status, priority, pid, name;
    };

    uint32_t table_ = 0, table_entries_ = 0, active_ = 0;
    Layout layout_{};
};

}  // namespace sim
