// The ARMv7-M exception model: execution priority, escalation, entry
// (stacking, then late arrival and the vector fetch), return with
// tail-chaining, and the faults of stacking and unstacking.
//
// Entry takes two steps of the core: the first pushes the frame and spends
// the entry cycles, the second enters the most urgent exception pending by
// then, so an interrupt that the machine raises during stacking arrives late
// and is taken on the same frame.
#include "cpu/cpu.h"

#include "cpu/exception_timing.h"
#include "cpu/scs.h"

#include <algorithm>

namespace sim {

namespace {

constexpr uint32_t kFrameSize = 0x20;
// The three EXC_RETURN values. A branch reaches exception_return only with
// the top four bits set, so the rest of the value decides.
constexpr uint32_t kReturnToHandler = 0xFFFFFFF1, kReturnToThreadMain = 0xFFFFFFF9, kReturnToThreadProcess = 0xFFFFFFFD;
constexpr uint32_t kExcReturnPrefix = 0xF0000000;
constexpr uint32_t kStackedAlignBit = 1u << 9;

// --- FP: the extended frame -------------------------------------------------
// With CONTROL.FPCA set the frame also has room for S0-S15, FPSCR and a
// reserved word (26 words), is always 8-byte aligned, and EXC_RETURN bit 4
// is clear (0xFFFFFFE1, E9, ED).
constexpr uint32_t kExtendedFrameSize = kFrameSize + 4 * (kFpFrameWords + 1);
constexpr uint32_t kExcReturnBasicFrame = 1u << 4;
uint32_t frame_size(bool extended) { return extended ? kExtendedFrameSize : kFrameSize; }
// --- end FP -----------------------------------------------------------------

// Where a frame pushed below `sp` starts: 8-byte aligned under STKALIGN (and
// always for an extended frame), the padding recorded in bit 9 of the
// stacked xPSR.
struct FramePlace {
    uint32_t frame;
    uint32_t align_bit;
};
FramePlace place_frame(uint32_t sp, bool stkalign, bool extended) {
    const bool realign = (stkalign || extended) && (sp & 4);
    return {(sp - frame_size(extended)) & ~(realign ? 4u : 0u), realign ? kStackedAlignBit : 0};
}

}  // namespace

int Cpu::execution_priority(bool ignore_primask) const {
    const Nvic& nvic = scs_->nvic;
    int priority = nvic.active_group_priority();
    if (basepri_ != 0) priority = std::min(priority, nvic.group_priority(int(basepri_)));
    if (primask_ && !ignore_primask) priority = std::min(priority, 0);
    if (faultmask_) priority = std::min(priority, -1);
    return priority;
}

unsigned Cpu::preempting_exception() const {
    const Nvic& nvic = scs_->nvic;
    const unsigned number = nvic.highest_pending();
    // DHCSR.C_MASKINTS holds off PendSV, SysTick and the interrupts (a
    // debugger's step then stays in the code stepped); faults and NMI pass.
    if (number >= exc::kPendSv && core_debug_.masks_interrupts()) return 0;
    if (number && nvic.group_priority(nvic.priority(number)) < execution_priority()) return number;
    return 0;
}

bool Cpu::wakes_from_sleep() const {
    // WFI and WFE end on an exception that would preempt if PRIMASK were clear.
    const Nvic& nvic = scs_->nvic;
    const unsigned number = nvic.highest_pending();
    return number && nvic.group_priority(nvic.priority(number)) < execution_priority(true);
}

void Cpu::exception_state_changed(bool became_pending) {
    attention_.check_exceptions = true;
    end_block();
    forget_mpu_windows();
    if (became_pending && (scs_->scb.scr & Scb::kSevOnPend)) event_register_ = true;
    if (!attention_.sleeping) return;
    if ((sleep_is_wfe_ && event_register_) || wakes_from_sleep()) wake();
}

bool Cpu::pend_synchronous(unsigned number) {
    Nvic& nvic = scs_->nvic;
    const int current = execution_priority();
    if (number != exc::kHardFault && (!nvic.enabled(number) || nvic.group_priority(nvic.priority(number)) >= current)) {
        scs_->scb.hfsr |= Scb::kForced;
        number = exc::kHardFault;
    }
    if (number == exc::kHardFault && current <= -1) {
        lock_up();
        return false;
    }
    nvic.set_pending(number, true);
    return true;
}

void Cpu::raise_fault(unsigned number, uint32_t cfsr_bits) {
    scs_->scb.cfsr |= cfsr_bits;
    attention_.restart = true;
    end_block();
    restart_pc_ = insn_pc_;
    restart_itstate_ = insn_itstate_;
    pend_synchronous(number);
}

void Cpu::begin_entry() {
    entry_number_ = preempting_exception();
    if (attention_.sleeping) wake();
    const uint64_t began = cycles_;
    const uint32_t fault = push_frame();
    last_stacking_ = {insn_pc_, entry_number_, fault != 0, began};
    add_cycles(timing::kExceptionEntry);
    if (fault) {
        // MemManage comes first when the MPU refused part of the frame.
        scs_->scb.cfsr |= fault;
        if (!pend_synchronous(fault & cfsr::kMStkErr ? exc::kMemManage : exc::kBusFault)) return;
    }
    attention_.entry_stacked = true;
}

void Cpu::finish_entry() {
    attention_.entry_stacked = false;
    const unsigned latest = preempting_exception();
    enter_handler(latest ? latest : entry_number_, "entry");
}

uint32_t Cpu::push_frame() {
    const bool was_process = process_stack_active();
    const bool extended = control_ & kControlFpca;
    const FramePlace place = place_frame(r[13], scs_->scb.ccr & Scb::kStkAlign, extended);
    r[13] = place.frame;
    uint32_t fault = write_frame(place.frame, (xpsr() & ~kStackedAlignBit) | place.align_bit);
    if (extended) fault |= stack_fp_context(place.frame + kFrameSize);
    r[14] = (handler_mode() ? kReturnToHandler
             : was_process  ? kReturnToThreadProcess
                            : kReturnToThreadMain) &
            ~(extended ? kExcReturnBasicFrame : 0);
    return fault;
}

uint32_t Cpu::write_frame(uint32_t frame, uint32_t stacked_xpsr) {
    const uint32_t words[8] = {r[0], r[1], r[2], r[3], r[12], r[14], r[15], stacked_xpsr};
    uint32_t fault = 0;
    for (unsigned i = 0; i < 8; ++i) stack_write(frame + 4 * i, words[i], fault);
    return fault;
}

void Cpu::enter_handler(unsigned number, const char* how) {
    Nvic& nvic = scs_->nvic;
    uint32_t vector = 0;
    while (!system_read(scs_->scb.vtor + 4 * number, vector)) {
        // The exception stays pending; HardFault runs on the same frame.
        scs_->scb.hfsr |= Scb::kVectTbl;
        if (number == exc::kHardFault || number == exc::kNmi) {
            lock_up();
            return;
        }
        number = exc::kHardFault;
    }
    const bool was_process = process_stack_active();
    ipsr_ = number;
    control_ &= ~(2u | kControlFpca);  // a handler starts without FP context
    select_stack(was_process);
    r[15] = vector & ~1u;
    attention_.t_clear = !(vector & 1);
    itstate = 0;
    nvic.set_pending(number, false);
    nvic.set_active(number, true);
    clear_exclusive();
    refetch();
    isa_previous = 0;
    ++exceptions_taken_;
    if (on_exception) on_exception(how, number, r[13]);
    // A vector catch halts at the handler's first instruction.
    if (core_debug_.enabled() && core_debug_.catches(number, scs_->scb.cfsr, scs_->scb.demcr)) [[unlikely]]
        enter_debug_state(Dfsr::kVCatch);
}

void Cpu::deactivate(unsigned number) {
    scs_->nvic.deactivate(number);
    if (number != exc::kNmi) faultmask_ = 0;
}

bool Cpu::arrived_during_unstacking() const {
    return unstacking_.instructions == instructions_ && unstacking_.cycles == cycles_ && !attention_.sleeping;
}

// The unstacking is abandoned: the frame it was reading stays on its stack
// and the handler is entered as a tail-chain with the same EXC_RETURN.
void Cpu::tail_chain_from_unstacking(unsigned number) {
    unstacking_.instructions = ~uint64_t{0};
    if (unstacking_.to_process)
        set_sp_process(unstacking_.frame);
    else
        set_sp_main(unstacking_.frame);
    tail_chain(number, unstacking_.exc_return);
}

void Cpu::tail_chain(unsigned number, uint32_t exc_return) {
    add_cycles(timing::kTailChain);
    r[14] = exc_return;
    enter_handler(number, "tailchain");
}

void Cpu::exception_return(uint32_t exc_return) {
    Nvic& nvic = scs_->nvic;
    Scb& scb = scs_->scb;
    const unsigned returning = ipsr_;
    // Bit 4 says only which frame there is (clear: extended).
    const uint32_t named = exc_return | kExcReturnPrefix | kExcReturnBasicFrame;
    const bool to_thread = named != kReturnToHandler;
    bool valid = (named == kReturnToHandler || named == kReturnToThreadMain || named == kReturnToThreadProcess) &&
                 nvic.active(returning);
    if (valid && to_thread && nvic.active_count() != 1 && !(scb.ccr & Scb::kNonBaseThrdEna)) valid = false;

    deactivate(returning);
    event_register_ = true;
    clear_exclusive();
    if (!valid) {
        // The UsageFault runs on the frame already there, with the refused
        // EXC_RETURN in LR.
        scb.cfsr |= cfsr::kInvPc;
        if (pend_synchronous(exc::kUsageFault)) tail_chain(preempting_exception(), exc_return);
        return;
    }
    if (const unsigned next = preempting_exception()) {
        tail_chain(next, exc_return);
        return;
    }

    const bool to_process = named == kReturnToThreadProcess;
    const bool extended = !(exc_return & kExcReturnBasicFrame);
    const uint32_t frame = to_process ? psp_ : r[13];
    uint32_t w[8] = {};
    uint32_t fault = 0;
    for (unsigned i = 0; i < 8; ++i) stack_read(frame + 4 * i, w[i], fault);
    FpFrame fp_frame;
    if (extended) fault |= read_fp_context(frame + kFrameSize, fp_frame);
    if (fault) {
        // The frame stays where it is; the fault handler returns with the
        // same EXC_RETURN and retries.
        scb.cfsr |= fault;
        if (pend_synchronous(fault & cfsr::kMUnstkErr ? exc::kMemManage : exc::kBusFault))
            tail_chain(preempting_exception(), exc_return);
        return;
    }

    add_cycles(timing::kExceptionReturn);
    r[0] = w[0];
    r[1] = w[1];
    r[2] = w[2];
    r[3] = w[3];
    r[12] = w[4];
    r[14] = w[5];
    r[15] = w[6] & ~1u;
    const uint32_t psr = w[7];
    const bool realigned = (psr & kStackedAlignBit) && ((scb.ccr & Scb::kStkAlign) || extended);
    const uint32_t sp = (frame + frame_size(extended)) | (realigned ? 4u : 0u);

    // The frame's IPSR must agree with the mode EXC_RETURN names. If not, the
    // registers stay as popped, the frame is pushed again on the stack it
    // came from, and the UsageFault is taken with the refused EXC_RETURN in
    // LR (ExceptionReturn in the ARMv7-M pseudocode).
    if (to_thread != ((psr & 0x1FF) == 0)) {
        set_apsr_epsr(psr);
        const FramePlace place = place_frame(sp, scb.ccr & Scb::kStkAlign, extended);
        const uint32_t stacking_fault = write_frame(place.frame, (psr & ~kStackedAlignBit) | place.align_bit);
        (to_process ? psp_ : r[13]) = place.frame;
        add_cycles(timing::kExceptionEntry);
        scb.cfsr |= cfsr::kInvPc | stacking_fault;
        if (stacking_fault && !pend_synchronous(stacking_fault & cfsr::kMStkErr ? exc::kMemManage : exc::kBusFault))
            return;
        if (!pend_synchronous(exc::kUsageFault)) return;
        r[14] = exc_return;
        enter_handler(preempting_exception(), "entry");
        return;
    }

    if (to_process)
        psp_ = sp;
    else
        r[13] = sp;
    control_ = (control_ & ~(2u | kControlFpca)) | (to_process ? 2u : 0u) | (extended ? kControlFpca : 0u);
    if (extended) restore_fp_context(fp_frame);
    set_xpsr(psr & ~kStackedAlignBit);  // also the mode, and with it the stack pointer in r[13]
    forget_mpu_windows();               // the mode, and with it the privilege, changed
    if (on_exception) on_exception("return", returning, r[15]);
    refetch();
    unstacking_ = {instructions_, cycles_, frame, exc_return, to_process};
    if (to_thread && nvic.active_count() == 0 && (scb.scr & Scb::kSleepOnExit) && !wakes_from_sleep()) sleep(false);
}

}  // namespace sim
