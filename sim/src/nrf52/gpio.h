// GPIO P0: output and direction registers with their SET/CLR aliases,
// PIN_CNF (whose DIR bit mirrors DIR), IN computed from what drives each
// pin (GPIOTE in task mode, the port itself, something outside the chip, or
// the pin's pull), and the DETECT signal from SENSE or LATCH.
#pragma once

#include "nrf52/model.h"

#include <array>
#include <functional>
#include <optional>

namespace sim {

extern const Model kGpioModel;

class Gpio : public Peripheral {
public:
    static constexpr uint32_t kOut = 0x504, kOutSet = 0x508, kOutClr = 0x50C, kIn = 0x510, kDir = 0x514,
                              kDirSet = 0x518, kDirClr = 0x51C, kLatch = 0x520, kDetectMode = 0x524, kPinCnf0 = 0x700;
    static constexpr unsigned kPins = 32;        // at most; the row's channels are the port's pins
    static constexpr uint32_t kPinCnfReset = 2;  // input buffer disconnected

    explicit Gpio(const ModelContext& context);

    // Called after every write that may change what the port drives.
    std::function<void()> on_output_change;
    // Called when the level of any pin has changed (bit n = pin n).
    std::function<void(uint32_t changed)> on_levels_change;
    // Called on each rising edge of DETECT (GPIOTE's PORT event).
    std::function<void()> on_detect_rise;

    // An external source drives `pin` to `level`; nullopt releases it.
    void drive_external(unsigned pin, std::optional<bool> level);
    // A peripheral that owns `pin` (GPIOTE in task mode, a running PWM)
    // drives it to `level`, over DIR and OUT; nullopt hands it back to the port.
    void drive_from_peripheral(unsigned pin, std::optional<bool> level);
    // GPIOTE in event mode takes `pin` as an input, over DIR and OUT: the
    // port no longer drives it. false hands it back.
    void take_input_for_gpiote(unsigned pin, bool taken);

    uint32_t out() const { return reg(kOut); }
    uint32_t dir() const { return reg(kDir); }
    uint32_t in() const;
    uint32_t pin_cnf(unsigned pin) const { return reg(kPinCnf0 + 4 * pin); }
    // The level on every pin, whether or not its input buffer is connected.
    uint32_t levels() const { return levels_; }
    // Pins the chip drives (DIR or GPIOTE), and the level it drives them to.
    uint32_t driven() const;
    uint32_t driven_levels() const;
    bool detect() const { return detect_; }

private:
    void on_write(uint32_t offset, uint32_t value) override;
    uint32_t computed(uint32_t) const override { return in(); }
    void reset_state() override;

    void set_dir(uint32_t dir);
    bool input_level(unsigned pin) const;
    uint32_t sensed() const;  // pins whose level matches their SENSE
    // Recomputes the pin levels, LATCH and DETECT and reports what changed.
    void settle();

    std::array<std::optional<bool>, kPins> external_{};
    std::array<std::optional<bool>, kPins> owned_{};  // levels peripherals drive
    uint32_t gpiote_inputs_ = 0;                      // pins GPIOTE's event mode holds as inputs
    uint32_t levels_ = 0;
    uint32_t previously_sensed_ = 0;
    bool detect_ = false;
};

}  // namespace sim
