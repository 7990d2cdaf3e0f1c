// The JTAG-DP's instructions (4-bit IR): ABORT, DPACC, APACC, IDCODE and
// BYPASS (every other value). DPACC and APACC scan 35 bits: in, RnW (bit 0),
// A[3:2] (bits 2:1) and the data (bits 34:3); out, the ACK (OK/FAULT, as
// accesses never wait) and the result of the previous read.
#pragma once

#include "debug/dp.h"
#include "debug/jtag_tap.h"

namespace sim {

class JtagDp : public JtagRegisters {
public:
    static constexpr uint32_t kIdcode = 0x4BA00477;  // a Cortex-M4's JTAG-DP (debug-port-facts.md)
    static constexpr uint32_t kIrAbort = 0x8, kIrDpacc = 0xA, kIrApacc = 0xB, kIrIdcode = 0xE, kIrBypass = 0xF;
    static constexpr uint64_t kAckOkFault = 0x2;

    explicit JtagDp(Dp& dp) : dp_(dp) {}

    unsigned ir_length() const override { return 4; }
    uint32_t ir_reset_value() const override { return kIrIdcode; }
    unsigned dr_length(uint32_t ir) const override;
    uint64_t capture_dr(uint32_t ir) override;
    void update_dr(uint32_t ir, uint64_t value) override;

private:
    Dp& dp_;
    uint32_t read_result_ = 0;
};

}  // namespace sim
