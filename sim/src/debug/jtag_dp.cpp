/*
 * Turns each scan into a call on the Dp, chosen by the instruction. update_dr performs the access
 * and keeps a read's result in read_result_ for a later capture_dr; writes leave that result
 * unchanged.
 */
#include "debug/jtag_dp.h"

namespace sim {

unsigned JtagDp::dr_length(uint32_t ir) const {
    switch (ir) {
    case kIrAbort:
    case kIrDpacc:
    case kIrApacc: return 35;
    case kIrIdcode: return 32;
    default: return 1;
    }
}

uint64_t JtagDp::capture_dr(uint32_t ir) {
    switch (ir) {
    case kIrDpacc:
    // Widened before the shift, or the result's top three bits would be lost.
    case kIrApacc: return uint64_t{read_result_} << 3 | kAckOkFault;
    case kIrIdcode: return kIdcode;
    default: return 0;
    }
}

void JtagDp::update_dr(uint32_t ir, uint64_t value) {
    const bool read = value & 1;
    // Bits 2:1 become a byte offset: 0b10 gives 0x8, which is SELECT on a DPACC scan.
    const uint8_t addr = uint8_t((value >> 1 & 3) << 2);
    const uint32_t data = uint32_t(value >> 3);
    switch (ir) {
    case kIrAbort: dp_.abort(data); break;
    case kIrDpacc:
        if (read)
            read_result_ = dp_.read_dp(addr);
        else
            dp_.write_dp(addr, data);
        break;
    case kIrApacc:
        if (read)
            read_result_ = dp_.read_ap(addr);
        else
            dp_.write_ap(addr, data);
        break;
    default: break;
    }
}

}  // namespace sim
