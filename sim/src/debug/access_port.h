// An Access Port behind the DP: 64 word registers in banks of four, chosen
// by SELECT.APBANKSEL and the access's A[3:2]. An access that fails (a bus
// error behind a MEM-AP) returns false: the DP sets STICKYERR.
#pragma once

#include <cstdint>

namespace sim {

class AccessPort {
public:
    virtual ~AccessPort() = default;
    virtual bool read(uint8_t addr, uint32_t& value) = 0;
    virtual bool write(uint8_t addr, uint32_t value) = 0;
};

}  // namespace sim
