// --vcd FILE: the board's signals as a Value Change Dump for GTKWave or
// PulseView: LED1-4 (P0.17-P0.20, lit when low) and BUTTON1-4 (P0.13-P0.16,
// pressed when low) as their pins' levels, and UART0's TX (P0.06) and RX
// (P0.08) lines bit by bit, 8N1 at the configured rate. Time is in
// picoseconds, so every cycle of the board's clock has an exact time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class Waveform {
public:
    explicit Waveform(uint32_t clock_hz) : clock_hz_(clock_hz) {}

    // The port's pin levels (bit n = P0.n) from `cycle` on.
    void pins(uint32_t levels, uint64_t cycle);
    // A UART frame that ended at `end_cycle` and took `frame_cycles`.
    void uart_frame(bool tx, uint8_t byte, uint64_t end_cycle, uint64_t frame_cycles);

    std::string vcd(uint64_t end_cycle) const;

private:
    struct Change {
        uint64_t cycle;
        unsigned signal;
        bool level;
    };

    uint32_t clock_hz_;
    std::vector<Change> changes_;
    bool pins_seen_ = false;
    uint32_t levels_ = 0;
};

}  // namespace sim
