// Thumb disassembly for the traces, from capstone. The library is loaded at
// the first instruction to disassemble rather than linked: its relocations
// alone would cost every run, traced or not, milliseconds of start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace sim {

class Disassembler {
public:
    Disassembler() = default;
    ~Disassembler();
    Disassembler(const Disassembler&) = delete;
    Disassembler& operator=(const Disassembler&) = delete;

    // "mnemonic operands" of the instruction in `bytes` (2 or 4 of them) at
    // `pc`; nullopt when it does not decode or capstone is not there.
    std::optional<std::string> text(const uint8_t* bytes, size_t length, uint32_t pc);

private:
    struct Library;
    const Library* library_ = nullptr;
    bool opened_ = false;
    size_t handle_ = 0;  // csh, 0 until cs_open succeeded
};

}  // namespace sim
