// The wire between a peripheral and the interrupt controller. nRF52
// peripherals hold their line high while an enabled event is set; the NVIC
// latches a rising or held line as pending (level-sensitive behaviour).
#pragma once

namespace sim {

class IrqSink {
public:
    virtual ~IrqSink() = default;
    virtual void set_irq_line(unsigned irq, bool level) = 0;
};

}  // namespace sim
