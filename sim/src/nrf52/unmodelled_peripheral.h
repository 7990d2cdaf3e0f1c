// A peripheral slot the chip decodes but this board model does not
// implement: reads return 0 and writes are ignored, with one warning for the
// whole peripheral, so firmware that probes it keeps running.
#pragma once

#include "nrf52/peripheral.h"

namespace sim {

class UnmodelledPeripheral : public Peripheral {
public:
    UnmodelledPeripheral(std::string name, const WarningSink& warn);

protected:
    uint32_t read_register(uint32_t offset) override;
    void write_register(uint32_t offset, uint32_t value) override;

private:
    void warn(uint32_t offset, const char* access);
};

}  // namespace sim
