// The System Control Space (0xE000E000-0xE000EFFF): ICTR, SysTick, the NVIC
// registers, the System Control Block, STIR and CoreDebug DEMCR, as one
// device. It is also the interrupt controller peripherals drive (IrqSink).
// Registers are modelled as 32-bit words; byte and halfword accesses read or
// write the lanes they cover. Unmodelled offsets read as zero and ignore
// writes.
#pragma once

#include "bus/device.h"
#include "bus/irq.h"
#include "cpu/mpu.h"
#include "cpu/nvic.h"
#include "cpu/systick.h"
#include "time/event_queue.h"

#include <cstdint>
#include <string>

namespace sim {

class Cpu;

// SCB control and status registers the core's exception logic reads and
// updates directly.
struct Scb {
    static constexpr uint32_t kCpuid = 0x410FC241;  // Cortex-M4 r0p1

    // CCR
    static constexpr uint32_t kNonBaseThrdEna = 1u << 0, kUserSetMPend = 1u << 1, kUnalignTrp = 1u << 3,
                              kDiv0Trp = 1u << 4, kBfHfNmIgn = 1u << 8, kStkAlign = 1u << 9;
    // SCR
    static constexpr uint32_t kSleepOnExit = 1u << 1, kSleepDeep = 1u << 2, kSevOnPend = 1u << 4;
    // HFSR
    static constexpr uint32_t kVectTbl = 1u << 1, kForced = 1u << 30, kDebugEvt = 1u << 31;
    // DFSR
    static constexpr uint32_t kDfsrHalted = 1u << 0, kDfsrBkpt = 1u << 1;
    // ACTLR
    static constexpr uint32_t kDisDefWBuf = 1u << 1;
    // DEMCR
    static constexpr uint32_t kMonEn = 1u << 16, kMonPend = 1u << 17, kMonStep = 1u << 18, kTrcEna = 1u << 24;

    // FPCCR
    static constexpr uint32_t kAspEn = 1u << 31, kLspEn = 1u << 30, kMonRdy = 1u << 8, kBfRdy = 1u << 6,
                              kMmRdy = 1u << 5, kHfRdy = 1u << 4, kThread = 1u << 3, kUser = 1u << 1, kLspAct = 1u << 0;
    static constexpr uint32_t kFpccrReset = kAspEn | kLspEn;
    // FPDSCR: the FPSCR modes a new FP context starts with (AHP, DN, FZ, RMode).
    static constexpr uint32_t kFpscrModes = 0x07C00000;

    // STKALIGN set at reset, as on the Cortex-M4 and QEMU's mps2-an386.
    static constexpr uint32_t kCcrReset = kStkAlign;

    uint32_t vtor = 0;
    uint32_t ccr = kCcrReset;
    uint32_t scr = 0;
    uint32_t cfsr = 0, hfsr = 0, dfsr = 0, mmfar = 0, bfar = 0, afsr = 0;
    uint32_t cpacr = 0;
    uint32_t fpccr = kFpccrReset, fpcar = 0, fpdscr = 0;
    uint32_t actlr = 0;
    uint32_t demcr = 0;
};

class Scs : public Device, public IrqSink {
public:
    static constexpr uint32_t kBase = 0xE000E000;
    static constexpr uint32_t kSize = 0x1000;

    Scs(Cpu& cpu, EventQueue& events);

    bool read(uint32_t offset, unsigned size, uint32_t& value) override;
    bool write(uint32_t offset, unsigned size, uint32_t value) override;
    void reset() override;
    void dump(std::string& out) const override;

    void set_irq_line(unsigned irq, bool level) override { nvic.set_line(irq, level); }

    Nvic nvic;
    SysTick systick;
    Scb scb;
    Mpu mpu;

private:
    uint32_t read_word(uint32_t offset);
    // `lanes` has 0xFF in each byte the access writes.
    void write_word(uint32_t offset, uint32_t value, uint32_t lanes);
    uint32_t icsr() const;
    void write_icsr(uint32_t value);
    uint32_t shcsr() const;
    void write_shcsr(uint32_t value);
    void write_aircr(uint32_t value);
    uint32_t demcr() const;  // MON_PEND is DebugMonitor's pending state
    void write_demcr(uint32_t value);

    Cpu& cpu_;
};

}  // namespace sim
