// The nRF52832: every peripheral model, mapped at the chip's addresses.
// A board reaches the models it wires (the console's UART, the pins its LEDs
// and buttons sit on, System OFF) through the accessors. Addresses the chip
// does not decode stay unmapped, so the bus faults on them as the chip does.
#pragma once

#include "bus/bus.h"
#include "bus/irq.h"
#include "nrf52/chip_revision.h"
#include "nrf52/clock_power.h"
#include "nrf52/gpio.h"
#include "nrf52/gpiote.h"
#include "nrf52/nvmc.h"
#include "nrf52/read_only_block.h"
#include "nrf52/rtc.h"
#include "nrf52/timer.h"
#include "nrf52/uart.h"
#include "nrf52/unmodelled_peripheral.h"
#include "time/event_queue.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sim {

struct Nrf52832Config {
    const ChipRevision* revision = &default_chip_revision();
    uint32_t flash_size = 512u << 10;  // the QFAA's; flash starts at 0
};

class Nrf52832 {
public:
    // Interrupt lines.
    static constexpr unsigned kPowerClockIrq = 0, kUart0Irq = 2, kGpioteIrq = 6, kTimer0Irq = 8, kTimer1Irq = 9,
                              kTimer2Irq = 10, kRtc0Irq = 11, kRtc1Irq = 17, kTimer3Irq = 26, kTimer4Irq = 27,
                              kRtc2Irq = 36;
    // Base addresses.
    static constexpr uint32_t kFicrBase = 0x10000000, kUicrBase = 0x10001000, kIdentificationBase = 0xF0000FE0,
                              kClockPowerBase = 0x40000000, kUart0Base = 0x40002000, kGpioteBase = 0x40006000,
                              kTimer0Base = 0x40008000, kTimer1Base = 0x40009000, kTimer2Base = 0x4000A000,
                              kRtc0Base = 0x4000B000, kRtc1Base = 0x40011000, kTimer3Base = 0x4001A000,
                              kTimer4Base = 0x4001B000, kNvmcBase = 0x4001E000, kRtc2Base = 0x40024000, kP0Base = 0x50000000;

    Nrf52832(EventQueue& events, IrqSink& irq, Nrf52832Config config);
    Nrf52832(const Nrf52832&) = delete;
    Nrf52832& operator=(const Nrf52832&) = delete;

    void map(Bus& bus);

    // Hooks; either may be left empty.
    std::function<void(uint32_t levels)> on_pin_levels;  // P0's pin levels (bit n = P0.n), on change
    WarningSink on_warning;                              // once per unmodelled peripheral or register

    Uart& uart() { return uart_; }
    Gpio& gpio() { return gpio_; }
    Gpiote& gpiote() { return gpiote_; }
    ClockPower& clock_power() { return clock_power_; }
    Rtc& rtc(unsigned n) { return rtcs_.at(n); }
    Timer& timer(unsigned n) { return timers_.at(n); }
    // The flash's wait states for the core (Cpu::set_memory_timing).
    Nvmc& nvmc() { return nvmc_; }
    const ChipRevision& revision() const { return *config_.revision; }

    // An event of the chip is outstanding (a clock starting, a byte being sent).
    bool busy() const;

    void dump(std::string& out) const;

private:
    Nrf52832Config config_;
    ReadOnlyBlock ficr_;
    ReadOnlyBlock uicr_;
    ReadOnlyBlock identification_;
    ClockPower clock_power_;
    Uart uart_;
    Gpio gpio_;
    Gpiote gpiote_;
    std::array<Rtc, 3> rtcs_;
    std::array<Timer, 5> timers_;
    Nvmc nvmc_;
    std::vector<std::pair<uint32_t, std::unique_ptr<UnmodelledPeripheral>>> unmodelled_;  // by base
};

}  // namespace sim
