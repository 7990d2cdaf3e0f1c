// The nRF52 DK: an nRF52832 QFAA (512 KiB flash, 64 KiB RAM) with its
// peripherals, the DK's LEDs and buttons, and UART0 wired to the host
// console. A button keeps its state across a chip reset, as a finger does.
#pragma once

#include <optional>

#include "host/console.h"
#include "machine/machine.h"
#include "nrf52/nrf52832.h"

#include <array>
#include <chrono>
#include <memory>

namespace sim {

class Nrf52dk : public Machine {
public:
    static constexpr uint32_t kFlashBase = 0x00000000, kFlashSize = 512u << 10;
    static constexpr uint32_t kRamBase = 0x20000000, kRamSize = 64u << 10;
    static constexpr uint32_t kClockHz = 64'000'000;

    // Throws ConsoleError for an unreadable --input or --input-script.
    explicit Nrf52dk(const MachineOptions& options);

    void reset() override;
    void dump(std::string& out) const override;

    // Interrupt sources raised at once, for tools that place them at an exact
    // instruction or cycle: a byte whose stop bit arrives on the console's
    // receive line now, and a button pressed or released (a GPIO edge).
    void receive_byte(uint8_t byte) { chip_.uart().receive(byte); }
    void toggle_button(unsigned button) { set_button(button, std::nullopt); }

protected:
    bool idle() override;
    void service(bool waiting) override;
    uint64_t service_interval() const override;
    void conclude(RunResult& result) override;

private:
    void report_leds(uint8_t lit);
    // Presses (true), releases (false) or toggles (nullopt) button 0..3.
    void set_button(unsigned button, std::optional<bool> pressed);
    void describe_stats(std::string& out) const override;

    Nrf52832 chip_;
    std::unique_ptr<Console> console_;
    std::array<bool, Console::kButtons> pressed_{};
    // Interactive runs: the host time and board cycle of the first service.
    std::optional<std::pair<std::chrono::steady_clock::time_point, uint64_t>> pace_origin_;
    // When the first and the latest console byte finished leaving the UART.
    std::optional<uint64_t> first_tx_cycle_, last_tx_cycle_;
};

}  // namespace sim
