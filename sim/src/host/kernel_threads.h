// The kernel's threads as a debugger wants them: the thread table, the
// running thread and each control block's layout from the kernel's debug
// record (host/kernel_debug_info.h), and a switched-out thread's registers
// from the context its switch saved on its stack (EXC_RETURN and r4-r11
// where the record says, S16-S31 when the thread has FP state, then the
// hardware frame r0-r3, r12, lr, pc, xPSR, and for FP state S0-S15 and FPSCR).
#pragma once

#include "host/kernel_debug_info.h"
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
        uint32_t tcb = 0;       // address of the control block
        uint32_t saved_sp = 0;  // its sp field: the saved context while switched out
        std::string name;
        uint8_t status = 0, priority = 0;
        std::string status_name;  // the record's name for `status`

        // "mutex-blocked, priority 6"
        std::string state() const;
    };

    // Where the saved registers of a switched-out thread lie.
    struct SavedContext {
        uint32_t base = 0;  // the saved sp
        KernelDebugInfo::Frame layout{0, 4, 36, 64};
        uint32_t exc_return = 0;
        uint32_t xpsr = 0;

        // EXC_RETURN bit 4 clear: the switch saved S16-S31 below the frame.
        uint32_t hardware_frame() const {
            return base + layout.saved_size + ((exc_return & (1u << 4)) ? 0 : layout.fp_size);
        }
        // Address of core register n (0-12, 14, 15) or of xPSR (n = 16).
        uint32_t slot(unsigned n) const;
        // The thread's stack pointer once the frame is popped.
        uint32_t stack_pointer() const;
    };

    explicit KernelThreads(KernelDebugInfo info = {}) : info_(std::move(info)) {}

    // nullopt when no image has a kernel with a sound debug record; then
    // `problem`, if given, says what is wrong with the record, or is empty
    // for images without a kernel.
    static std::optional<KernelThreads> find(const std::vector<Image>& images, std::string* problem = nullptr);

    // The threads in the table, by identifier. Entries that do not look like
    // control blocks (before the kernel set the table up) are left out.
    std::vector<Thread> list(const ReadMemory& read) const;
    // The control block of the running thread; 0 while none runs.
    uint32_t active(const ReadMemory& read) const;
    // The identifier of the thread that runs or, while none does, of the
    // one that ran last; 0 before threading starts or when unknown.
    uint32_t active_pid(const ReadMemory& read) const;
    std::optional<SavedContext> saved_context(const ReadMemory& read, const Thread& thread) const;

    // The record the view was built from.
    const KernelDebugInfo& info() const { return info_; }

private:
    KernelDebugInfo info_;
};

}  // namespace sim
