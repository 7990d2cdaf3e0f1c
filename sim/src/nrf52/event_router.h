// Where a peripheral's events go besides its interrupt line: the chip's
// interconnect (PPI), which names an event by its register's address.
#pragma once

#include <cstdint>

namespace sim {

class EventRouter {
public:
    // The event whose register is at `address` has just happened.
    virtual void event(uint32_t address) = 0;

protected:
    ~EventRouter() = default;
};

}  // namespace sim
