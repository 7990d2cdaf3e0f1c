// A serial line, as whatever sits at its far end (the host console) sees a
// UART-like model: bytes arrive on the receive line one frame apart, bytes
// leave the transmitter, and a frame lasts what the model's settings say.
// Any model with a UART's pins implements it; the board says which one the
// console uses.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace sim {

class SerialLine {
public:
    virtual ~SerialLine() = default;

    // A byte's stop bit arrived on the receive line now.
    virtual void receive(uint8_t byte) = 0;
    // The receiver listens: a byte sent now would be taken.
    virtual bool receiving() const = 0;
    // Core cycles of one frame at the current settings; nullopt when the
    // baud generator does not run.
    virtual std::optional<uint64_t> frame_cycles() const = 0;

    // Set by the far end; either may be left empty.
    std::function<void(uint8_t)> on_transmit;   // a byte has completely left the transmitter
    std::function<void()> on_receiver_started;  // the receiver began to listen
};

}  // namespace sim
