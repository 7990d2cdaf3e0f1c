// The power-up acknowledges follow their requests at once. While STICKYERR
// is set, AP accesses are ignored and read as zero, until the debugger
// clears it (a write of 1 through CTRL/STAT, as on a JTAG-DP, or ABORT).
#include "debug/dp.h"

namespace sim {

namespace {
constexpr uint32_t kDpidr = 0x4BA00477;  // DP register 0 reads as the TAP's IDCODE
constexpr uint32_t kCtrlWritable = Dp::kOrunDetect | Dp::kCDbgPwrUpReq | Dp::kCSysPwrUpReq | 0x0FFFFF00;
}  // namespace

void Dp::reset() { ctrl_ = select_ = rdbuff_ = 0; }

uint32_t Dp::ctrl_stat() const {
    uint32_t v = ctrl_;
    if (v & kCDbgPwrUpReq) v |= kCDbgPwrUpAck;
    if (v & kCSysPwrUpReq) v |= kCSysPwrUpAck;
    return v;
}

uint32_t Dp::read_dp(uint8_t addr) {
    switch (addr & 0xC) {
    case 0x0: return kDpidr;
    case kCtrlStat: return ctrl_stat();
    case kSelect: return select_;
    default: return rdbuff_;
    }
}

void Dp::write_dp(uint8_t addr, uint32_t value) {
    switch (addr & 0xC) {
    case kCtrlStat: ctrl_ = (ctrl_ & kSticky & ~(value & kSticky)) | (value & kCtrlWritable); break;
    case kSelect: select_ = value; break;
    default: break;
    }
}

void Dp::abort(uint32_t value) {
    if (value & kStkErrClr) ctrl_ &= ~kStickyErr;
    if (value & kStkCmpClr) ctrl_ &= ~kStickyCmp;
    if (value & kWdErrClr) ctrl_ &= ~kWDataErr;
    if (value & kOrunErrClr) ctrl_ &= ~kStickyOrun;
}

AccessPort* Dp::selected_ap() const {
    const unsigned apsel = select_ >> 24;
    return apsel < aps_.size() ? aps_[apsel] : nullptr;
}

uint32_t Dp::read_ap(uint8_t addr) {
    uint32_t value = 0;
    AccessPort* ap = selected_ap();
    if (!(ctrl_ & kStickyErr)) {
        if (ap && !ap->read(ap_register(addr), value)) {
            ctrl_ |= kStickyErr;
            value = 0;
        }
    }
    rdbuff_ = value;
    return value;
}

void Dp::write_ap(uint8_t addr, uint32_t value) {
    AccessPort* ap = selected_ap();
    if (ctrl_ & kStickyErr) return;
    if (ap && !ap->write(ap_register(addr), value)) ctrl_ |= kStickyErr;
}

}  // namespace sim
