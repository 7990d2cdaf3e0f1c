// Peripherals that share one slot, of which ENABLE selects one (UART0 and
// UARTE0 at 0x40002000): the bus sees one device. The selected peripheral
// answers every access; with none selected the first does. A write to a
// register from 0x500 on (ENABLE, the pins, BAUDRATE, CONFIG) reaches every
// one that describes it, as it is one register on the chip. The slot is
// also the instance's serial line, whichever peripheral serves it.
#pragma once

#include "bus/device.h"
#include "bus/serial_line.h"
#include "nrf52/peripheral.h"

#include <vector>

namespace sim {

class SharedSlot : public Device, public SerialLine {
public:
    // The members outlive the slot; the first is the one a reset selects.
    explicit SharedSlot(std::vector<Peripheral*> members);

    bool read(uint32_t offset, unsigned size, uint32_t& value) override;
    bool write(uint32_t offset, unsigned size, uint32_t value) override;
    bool peek(uint32_t offset, unsigned size, uint32_t& value) override;
    // Every member (the chip dumps them one by one).
    void reset() override;

    bool contains(const Peripheral* member) const;

    // SerialLine, through the selected member (none: the line is idle).
    void receive(uint8_t byte) override;
    bool receiving() const override;
    std::optional<uint64_t> frame_cycles() const override;

private:
    static constexpr uint32_t kSharedFrom = 0x500;

    Peripheral& selected() const;
    Peripheral& answering(uint32_t offset) const;
    SerialLine* selected_line() const;

    std::vector<Peripheral*> members_;
};

}  // namespace sim
