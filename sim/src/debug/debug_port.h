// The chip's debug port as a wire sees it: a JTAG TAP in front of the
// JTAG-DP, AP0 the AHB-AP on the board's bus and AP1 the CTRL-AP. The
// board supplies the bus access, the reset and the mass erase.
#pragma once

#include "debug/ctrl_ap.h"
#include "debug/dp.h"
#include "debug/jtag_dp.h"
#include "debug/jtag_tap.h"
#include "debug/mem_ap.h"

namespace sim {

class DebugPort {
public:
    DebugPort(DebugBusAccess bus, std::function<void(bool held)> reset, std::function<void()> erase_all)
        : mem_ap_(std::move(bus)),
          ctrl_ap_(std::move(reset), std::move(erase_all)),
          dp_({&mem_ap_, &ctrl_ap_}),
          jtag_dp_(dp_),
          tap_(jtag_dp_) {
        mem_ap_.reset();
    }

    JtagTap& tap() { return tap_; }
    Dp& dp() { return dp_; }

private:
    MemAp mem_ap_;
    CtrlAp ctrl_ap_;
    Dp dp_;
    JtagDp jtag_dp_;
    JtagTap tap_;
};

}  // namespace sim
