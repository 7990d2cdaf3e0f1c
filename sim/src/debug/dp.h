// The ADIv5 Debug Port's registers as a JTAG-DP offers them: CTRL/STAT with
// the power-up request/acknowledge pairs and the sticky errors, SELECT,
// RDBUFF, ABORT, and the APs SELECT.APSEL names. Every access completes at
// once, so the DP never answers WAIT.
#pragma once

#include "debug/access_port.h"

#include <cstdint>
#include <vector>

namespace sim {

class Dp {
public:
    static constexpr uint32_t kCtrlStat = 0x4, kSelect = 0x8, kRdBuff = 0xC;
    // CTRL/STAT
    static constexpr uint32_t kOrunDetect = 1u << 0, kStickyOrun = 1u << 1, kStickyCmp = 1u << 4, kStickyErr = 1u << 5,
                              kWDataErr = 1u << 7, kCDbgPwrUpReq = 1u << 28, kCDbgPwrUpAck = 1u << 29,
                              kCSysPwrUpReq = 1u << 30, kCSysPwrUpAck = 1u << 31;
    static constexpr uint32_t kSticky = kStickyOrun | kStickyCmp | kStickyErr | kWDataErr;
    // ABORT
    static constexpr uint32_t kDapAbort = 1u << 0, kStkCmpClr = 1u << 1, kStkErrClr = 1u << 2, kWdErrClr = 1u << 3,
                              kOrunErrClr = 1u << 4;

    explicit Dp(std::vector<AccessPort*> aps) : aps_(std::move(aps)) {}

    // DPACC: A[3:2] as 0x0-0xC. Reads return the register (RDBUFF: the last
    // AP read's result, which a JTAG-DP also returns on the next scan).
    uint32_t read_dp(uint8_t addr);
    void write_dp(uint8_t addr, uint32_t value);
    // APACC: the result of a read arrives on the next scan (or RDBUFF).
    uint32_t read_ap(uint8_t addr);
    void write_ap(uint8_t addr, uint32_t value);
    void abort(uint32_t value);
    void reset();  // power-on: everything down and clear

    uint32_t ctrl_stat() const;

private:
    AccessPort* selected_ap() const;
    uint8_t ap_register(uint8_t addr) const { return uint8_t((select_ & 0xF0) | (addr & 0xC)); }

    std::vector<AccessPort*> aps_;
    uint32_t ctrl_ = 0;  // the writable bits and the sticky flags
    uint32_t select_ = 0;
    uint32_t rdbuff_ = 0;
};

}  // namespace sim
