// Wait states of memory slower than the core, for a board that has any (the
// nRF52832's flash). The cycle model (isa/timing.h) adds them to the
// instruction fetches and the data accesses of loads; memory without a
// MemoryTiming, such as RAM, has none.
#pragma once

#include <cstdint>

namespace sim {

class MemoryTiming {
public:
    virtual ~MemoryTiming() = default;
    // The core fetches the aligned word at `addr` (once per word while it
    // runs straight on, again after every branch).
    virtual uint32_t fetch_wait_states(uint32_t addr) = 0;
    // A load or store reads or writes `addr`.
    virtual uint32_t data_wait_states(uint32_t addr) const = 0;
};

}  // namespace sim
