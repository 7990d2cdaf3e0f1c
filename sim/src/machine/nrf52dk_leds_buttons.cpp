/*
 * Turns the levels the port drives into a mask of lit LEDs, reported when it changes, and button
 * presses into external levels on pins.
 */
#include "machine/nrf52dk_leds_buttons.h"

#include <fmt/core.h>

namespace sim {

Nrf52dkLedsButtons::Nrf52dkLedsButtons(Gpio& gpio, const DkPins& pins) : gpio_(gpio), pins_(pins) {
    gpio_.on_output_change = [this] { update_leds(); };
}

void Nrf52dkLedsButtons::update_leds() {
    // An undriven pin leaves its LED dark. With pins 17 and 18 driven, 17 low and 18 high, bit 17
    // alone survives, which sets bit 0 of the mask.
    uint32_t driven_low = gpio_.driven() & ~gpio_.driven_levels();
    uint8_t lit = 0;
    for (unsigned led = 0; led < kLedCount; ++led) lit |= ((driven_low >> pins_.leds[led]) & 1) << led;
    if (lit == lit_) return;
    lit_ = lit;
    if (on_leds) on_leds(lit);
}

bool Nrf52dkLedsButtons::set_button(unsigned button, std::optional<bool> pressed) {
    const bool now = pressed.value_or(!pressed_.at(button));
    if (now == pressed_[button]) return false;
    pressed_[button] = now;
    gpio_.drive_external(pins_.buttons[button], now ? std::optional<bool>(false) : std::nullopt);
    return true;
}

void Nrf52dkLedsButtons::dump(std::string& out) const {
    out += "LEDs:";
    for (unsigned led = 0; led < kLedCount; ++led)
        out += fmt::format(" {}={}", led + 1, (lit_ >> led) & 1 ? "lit" : "dark");
    out += '\n';
}

}  // namespace sim
