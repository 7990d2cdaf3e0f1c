// GPIOTE: eight channels, each owning one pin in event mode (EVENTS_IN[n] on
// the configured edge) or task mode (the pin driven from OUTINIT and moved
// by TASKS_OUT/SET/CLR), and EVENTS_PORT on each rising edge of the GPIO
// port's DETECT signal. Edges are seen the moment the pin level changes.
#pragma once

#include "nrf52/event_lines.h"
#include "nrf52/gpio.h"
#include "nrf52/peripheral.h"

#include <array>

namespace sim {

class Gpiote : public Peripheral {
public:
    static constexpr unsigned kChannels = 8;
    static constexpr uint32_t kTasksOut0 = 0x000, kTasksSet0 = 0x030, kTasksClr0 = 0x060, kEventsIn0 = 0x100,
                              kEventsPort = 0x17C, kConfig0 = 0x510;
    static constexpr unsigned kPortEvent = 31;
    enum Mode : uint32_t { kDisabled = 0, kEvent = 1, kTask = 3 };
    enum Polarity : uint32_t { kNone = 0, kLoToHi = 1, kHiToLo = 2, kToggle = 3 };

    // Watches `gpio`'s levels and DETECT, and drives its pins in task mode.
    Gpiote(IrqSink& irq, unsigned line, Gpio& gpio, const WarningSink& warn);

    uint32_t config(unsigned channel) const { return config_[channel]; }

    void reset() override;
    void dump(std::string& out) const override;

protected:
    uint32_t read_register(uint32_t offset) override;
    void write_register(uint32_t offset, uint32_t value) override;

private:
    static Mode mode(uint32_t config) { return Mode(config & 3); }
    static unsigned pin(uint32_t config) { return (config >> 8) & 0x1F; }
    static Polarity polarity(uint32_t config) { return Polarity((config >> 16) & 3); }

    void write_config(unsigned channel, uint32_t value);
    void run_task(unsigned channel, Polarity action);
    void levels_changed(uint32_t changed);

    Gpio& gpio_;
    EventLines lines_;
    std::array<uint32_t, kChannels> config_{};
    std::array<bool, kChannels> task_level_{};
};

}  // namespace sim
