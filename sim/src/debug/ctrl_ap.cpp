#include "debug/ctrl_ap.h"

namespace sim {

bool CtrlAp::read(uint8_t addr, uint32_t& value) {
    switch (addr) {
    case kReset: value = reset_reg_; break;
    case kEraseAllStatus: value = 0; break;   // the erase is done by the time it can be read
    case kApProtectStatus: value = 1; break;  // 1: not protected
    case kIdr: value = kIdrValue; break;
    default: value = 0; break;
    }
    return true;
}

bool CtrlAp::write(uint8_t addr, uint32_t value) {
    switch (addr) {
    case kReset:
        if ((value & 1) != reset_reg_) reset_(value & 1);
        reset_reg_ = value & 1;
        break;
    case kEraseAll:
        if (value & 1) erase_all_();
        break;
    default: break;
    }
    return true;
}

}  // namespace sim
