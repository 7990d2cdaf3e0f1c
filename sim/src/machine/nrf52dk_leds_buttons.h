// The nRF52 DK's LEDs and buttons on port P0: LED1-4 on P0.17-P0.20, lit by
// a low level the port drives; BUTTON1-4 on P0.13-P0.16, a press pulling
// the pin low. The chip knows nothing of them: they watch and drive its pins.
// A button keeps its state across a chip reset, as a finger does.
#pragma once

#include "nrf52/gpio.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace sim {

class Nrf52dkLedsButtons {
public:
    static constexpr unsigned kLedCount = 4, kFirstLedPin = 17, kButtonCount = 4, kFirstButtonPin = 13;

    // Takes the port's output-change hook.
    explicit Nrf52dkLedsButtons(Gpio& gpio);
    Nrf52dkLedsButtons(const Nrf52dkLedsButtons&) = delete;
    Nrf52dkLedsButtons& operator=(const Nrf52dkLedsButtons&) = delete;

    std::function<void(uint8_t lit_mask)> on_leds;  // bit n = LED n+1 lit; called on change

    uint8_t lit_leds() const { return lit_; }
    // Presses (true), releases (false) or toggles (nullopt) button 0..3
    // (BUTTON1..BUTTON4); false when that changes nothing.
    bool set_button(unsigned button, std::optional<bool> pressed);
    bool pressed(unsigned button) const { return pressed_.at(button); }

    void dump(std::string& out) const;

private:
    void update_leds();

    Gpio& gpio_;
    uint8_t lit_ = 0;
    std::array<bool, kButtonCount> pressed_{};
};

}  // namespace sim
