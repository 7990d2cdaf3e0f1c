// A JTAG TAP controller (IEEE 1149.1): the sixteen-state machine clocked by
// TMS, an instruction register and the data register the instruction
// selects. What the registers are belongs to the chip (JtagDp).
#pragma once

#include <cstdint>

namespace sim {

// The data registers behind a TAP: their length, the value captured and
// what an update does with the value shifted in.
class JtagRegisters {
public:
    virtual ~JtagRegisters() = default;
    virtual unsigned ir_length() const = 0;
    virtual uint32_t ir_reset_value() const = 0;  // IDCODE after Test-Logic-Reset
    virtual unsigned dr_length(uint32_t ir) const = 0;
    virtual uint64_t capture_dr(uint32_t ir) = 0;
    virtual void update_dr(uint32_t ir, uint64_t value) = 0;
};

class JtagTap {
public:
    enum class State : uint8_t {
        TestLogicReset,
        RunTestIdle,
        SelectDr,
        CaptureDr,
        ShiftDr,
        Exit1Dr,
        PauseDr,
        Exit2Dr,
        UpdateDr,
        SelectIr,
        CaptureIr,
        ShiftIr,
        Exit1Ir,
        PauseIr,
        Exit2Ir,
        UpdateIr
    };

    explicit JtagTap(JtagRegisters& regs) : regs_(regs) { reset(); }

    // A rising edge of TCK with these TMS and TDI levels.
    void clock(bool tms, bool tdi);
    // TDO as the host samples it before the next rising edge.
    bool tdo() const;
    void reset();  // TRST, or five TMS-high clocks
    State state() const { return state_; }
    uint32_t ir() const { return ir_; }

private:
    JtagRegisters& regs_;
    State state_ = State::TestLogicReset;
    uint32_t ir_ = 0;
    uint64_t shift_ = 0;
    unsigned length_ = 0;
};

}  // namespace sim
