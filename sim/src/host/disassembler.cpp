/*
 * Turns one Thumb instruction into text through capstone functions looked up at run time. The
 * first text() call loads the library, shared by the whole process, and opens a handle belonging
 * to that Disassembler. Later calls reuse both, and a failure at either stage leaves the handle 0,
 * so text() answers nullopt from then on.
 */
#include "host/disassembler.h"

#include <capstone/capstone.h>
#include <dlfcn.h>
#include <fmt/core.h>

#include <cstdio>
#include <string>

namespace sim {

// The entry points the traces use, from the library of the ABI the header
// describes.
struct Disassembler::Library {
    decltype(&cs_open) open;
    decltype(&cs_close) close;
    decltype(&cs_disasm) disasm;
    decltype(&cs_free) free;

    static const Library* load() {
        // The static initializer runs once and keeps a failed result too, so loading is not
        // retried. The library is never unloaded after success, which keeps these pointers valid
        // until exit.
        static const std::optional<Library> library = []() -> std::optional<Library> {
            const std::string name = fmt::format("libcapstone.so.{}", CS_API_MAJOR);
            void* so = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!so) {
                // Said once: every trace line would otherwise show no disassembly unexplained.
                fmt::print(stderr, "nrf52sim: {}: traces show no disassembly\n", dlerror());
                return std::nullopt;
            }
            Library l{reinterpret_cast<decltype(&cs_open)>(dlsym(so, "cs_open")),
                      reinterpret_cast<decltype(&cs_close)>(dlsym(so, "cs_close")),
                      reinterpret_cast<decltype(&cs_disasm)>(dlsym(so, "cs_disasm")),
                      reinterpret_cast<decltype(&cs_free)>(dlsym(so, "cs_free"))};
            // One missing function counts as no library, so callers need to test just the returned
            // pointer.
            if (!l.open || !l.close || !l.disasm || !l.free) return std::nullopt;
            return l;
        }();
        return library ? &*library : nullptr;
    }
};

Disassembler::~Disassembler() {
    if (handle_) {
        csh handle = handle_;
        library_->close(&handle);
    }
}

std::optional<std::string> Disassembler::text(const uint8_t* bytes, size_t length, uint32_t pc) {
    if (!opened_) {
        // Set before the attempt, so a failed open is not repeated for every traced instruction.
        opened_ = true;
        csh handle = 0;
        library_ = Library::load();
        if (library_ && library_->open(CS_ARCH_ARM, cs_mode(CS_MODE_THUMB | CS_MODE_MCLASS), &handle) == CS_ERR_OK)
            handle_ = handle;
    }
    cs_insn* insn = nullptr;
    // A nonzero handle implies that library_ is set. The count of 1 stops decoding after the first
    // instruction, and the result must be freed with the same count.
    if (!handle_ || library_->disasm(handle_, bytes, length, pc, 1, &insn) != 1) return std::nullopt;
    std::string text = insn->op_str[0] ? fmt::format("{} {}", insn->mnemonic, insn->op_str) : insn->mnemonic;
    library_->free(insn, 1);
    return text;
}

}  // namespace sim
