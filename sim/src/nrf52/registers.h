// A peripheral's registers as data: each register is described once (offset,
// name, reset value, access, fields), and the generic register file
// (nrf52/peripheral.h) derives reads, writes, reset, the state dump, the
// debugger's view and the SVD description from the table.
#pragma once

#include <cstdint>
#include <span>

namespace sim {

enum class Access : uint8_t {
    ReadWrite,
    ReadOnly,         // writes are ignored
    WriteOneToClear,  // a write clears the bits written as 1
    Task,             // reads 0; a write with bit 0 set triggers Peripheral::on_task
    Event,            // 0x100 + 4n: event n, bit 0 set or cleared by firmware (EventLines)
    IntenSet,         // the interrupt enables: writes set bits, reads the mask
    IntenClr,         // writes clear bits, reads the mask
    Set,              // writes set bits of `target`, reads it (OUTSET, EVTENSET)
    Clear,            // writes clear bits of `target`, reads it
};

// How the model takes part in a register's access, beyond storing it.
namespace hook {
inline constexpr uint8_t kNone = 0;
// Reads come from Peripheral::computed (a counter, a FIFO, a status).
inline constexpr uint8_t kComputed = 1u << 0;
// Writes go to Peripheral::on_write, which stores what it accepts; without
// it the written value, masked by `write_mask`, is stored.
inline constexpr uint8_t kOnWrite = 1u << 1;
}  // namespace hook

struct Field {
    const char* name;
    uint8_t lsb;
    uint8_t width;
    const char* description;
};

// A shortcut of a SHORTS register: while its bit is set, the event (by its
// register's offset) triggers the task (by its offset) the moment it happens.
struct Short {
    const char* name;  // "VALRDY_STOP"
    uint8_t bit;
    uint32_t event, task;
};

// The number of an array register's elements when the instance decides it
// (its row's `channels`: the CC registers of a TIMER, for instance).
inline constexpr uint16_t kPerChannel = 0;

struct Register {
    uint32_t offset;
    const char* name;
    Access access;
    uint32_t reset = 0;
    uint32_t write_mask = 0xFFFFFFFF;
    uint8_t hooks = hook::kNone;
    // Elements of an array register, 4 bytes apart (NAME[n] in the dump and
    // the SVD), or kPerChannel.
    uint16_t count = 1;
    const char* description = "";
    std::span<const Field> fields = {};
    uint32_t target = 0;  // Set and Clear: the register they change
    // A SHORTS register's shortcuts (the framework runs them; each is a field in the SVD file).
    std::span<const Short> shorts = {};
};

using RegisterTable = std::span<const Register>;

// INTENSET and INTENCLR, where every nRF52 peripheral with events has them.
constexpr Register intenset(uint8_t hooks = hook::kNone) {
    return {.offset = 0x304,
            .name = "INTENSET",
            .access = Access::IntenSet,
            .hooks = hooks,
            .description = "Enable interrupts (bit n: event n)"};
}
constexpr Register intenclr(uint8_t hooks = hook::kNone) {
    return {.offset = 0x308,
            .name = "INTENCLR",
            .access = Access::IntenClr,
            .hooks = hooks,
            .description = "Disable interrupts (bit n: event n)"};
}

}  // namespace sim
