// A peripheral slot the chip decodes but this board model does not
// implement: reads return 0 and writes are ignored, with one warning for the
// whole peripheral, so firmware that probes it keeps running.
#pragma once

#include "nrf52/model.h"

namespace sim {

extern const Model kUnmodelledModel;

class UnmodelledPeripheral : public Peripheral {
public:
    explicit UnmodelledPeripheral(const ModelContext& context);

private:
    uint32_t unknown_read(uint32_t offset) override;
    void unknown_write(uint32_t offset, uint32_t value) override;
    void warn(uint32_t offset, const char* access);
};

}  // namespace sim
