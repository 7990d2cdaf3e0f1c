// A DK's four LEDs and four buttons on port P0: an LED is lit by a low level
// the port drives, a button press pulls its pin low. The chip knows nothing
// of them: they watch and drive its pins. A button keeps its state across a
// chip reset, as a finger does.
#pragma once

#include "nrf52/gpio.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace sim {

// Where a DK routes LED1-4 and BUTTON1-4: pins of P0.
struct DkPins {
    std::array<uint8_t, 4> leds, buttons;
};

// The nRF52 DK: LEDs on P0.17-P0.20, buttons on P0.13-P0.16 (PLATFORM.md).
inline constexpr DkPins kNrf52dkPins{{17, 18, 19, 20}, {13, 14, 15, 16}};

class Nrf52dkLedsButtons {
public:
    static constexpr unsigned kLedCount = 4, kButtonCount = 4;

    // Takes the port's output-change hook.
    explicit Nrf52dkLedsButtons(Gpio& gpio, const DkPins& pins = kNrf52dkPins);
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
    const DkPins pins_;
    uint8_t lit_ = 0;
    std::array<bool, kButtonCount> pressed_{};
};

}  // namespace sim
