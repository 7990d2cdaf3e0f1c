// Capture and shift happen on the rising edge that leaves Capture-xR and
// each rising edge in Shift-xR (TDI in at the top, the bit leaving is the
// one TDO showed); update on entering Update-xR.
#include "debug/jtag_tap.h"

namespace sim {

namespace {
using State = JtagTap::State;
// The next state for TMS 0 and TMS 1.
constexpr State kNext[16][2] = {
    {State::RunTestIdle, State::TestLogicReset},
    {State::RunTestIdle, State::SelectDr},
    {State::CaptureDr, State::SelectIr},
    {State::ShiftDr, State::Exit1Dr},
    {State::ShiftDr, State::Exit1Dr},
    {State::PauseDr, State::UpdateDr},
    {State::PauseDr, State::Exit2Dr},
    {State::ShiftDr, State::UpdateDr},
    {State::RunTestIdle, State::SelectDr},
    {State::CaptureIr, State::TestLogicReset},
    {State::ShiftIr, State::Exit1Ir},
    {State::ShiftIr, State::Exit1Ir},
    {State::PauseIr, State::UpdateIr},
    {State::PauseIr, State::Exit2Ir},
    {State::ShiftIr, State::UpdateIr},
    {State::RunTestIdle, State::SelectDr},
};
// IR capture: 0b...01, as the standard requires of the low two bits.
constexpr uint64_t kIrCapture = 1;
}  // namespace

void JtagTap::reset() {
    state_ = State::TestLogicReset;
    ir_ = regs_.ir_reset_value();
}

bool JtagTap::tdo() const { return (state_ == State::ShiftDr || state_ == State::ShiftIr) && (shift_ & 1); }

void JtagTap::clock(bool tms, bool tdi) {
    switch (state_) {
    case State::CaptureDr:
        length_ = regs_.dr_length(ir_);
        shift_ = regs_.capture_dr(ir_);
        break;
    case State::CaptureIr:
        length_ = regs_.ir_length();
        shift_ = kIrCapture;
        break;
    case State::ShiftDr:
    case State::ShiftIr: shift_ = (shift_ >> 1) | (uint64_t(tdi) << (length_ - 1)); break;
    default: break;
    }
    state_ = kNext[unsigned(state_)][tms];
    if (state_ == State::UpdateDr)
        regs_.update_dr(ir_, shift_ & ((uint64_t{1} << length_) - 1));
    else if (state_ == State::UpdateIr)
        ir_ = uint32_t(shift_ & ((1u << length_) - 1));
    else if (state_ == State::TestLogicReset)
        ir_ = regs_.ir_reset_value();
}

}  // namespace sim
