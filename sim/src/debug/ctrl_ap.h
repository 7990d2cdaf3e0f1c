// AP1, the nRF52's CTRL-AP: a soft reset held while RESET is 1, ERASEALL
// (the whole flash and UICR, whatever APPROTECT says), its status, and
// APPROTECTSTATUS. Access-port protection is not modelled: it always reads
// as disabled, so AP0 always answers.
#pragma once

#include "debug/access_port.h"

#include <cstdint>
#include <functional>

namespace sim {

class CtrlAp : public AccessPort {
public:
    static constexpr uint8_t kReset = 0x00, kEraseAll = 0x04, kEraseAllStatus = 0x08, kApProtectStatus = 0x0C,
                             kIdr = 0xFC;
    static constexpr uint32_t kIdrValue = 0x02880000;  // from memory of the nRF52832 datasheet

    // reset(true) holds the chip in reset, reset(false) lets it run;
    // erase_all() erases flash and UICR at once (a debugger's erase is not
    // timed: no time passes for it).
    CtrlAp(std::function<void(bool held)> reset, std::function<void()> erase_all)
        : reset_(std::move(reset)), erase_all_(std::move(erase_all)) {}

    bool read(uint8_t addr, uint32_t& value) override;
    bool write(uint8_t addr, uint32_t value) override;

private:
    std::function<void(bool)> reset_;
    std::function<void()> erase_all_;
    uint32_t reset_reg_ = 0;
};

}  // namespace sim
