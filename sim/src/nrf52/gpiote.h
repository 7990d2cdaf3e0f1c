// GPIOTE: eight channels, each owning one pin in event mode (EVENTS_IN[n] on
// the configured edge) or task mode (the pin driven from OUTINIT and moved
// by TASKS_OUT/SET/CLR), and EVENTS_PORT on each rising edge of the GPIO
// port's DETECT signal. Edges are seen the moment the pin level changes.
#pragma once

#include "nrf52/gpio.h"
#include "nrf52/model.h"

#include <array>

namespace sim {

extern const Model kGpioteModel;

class Gpiote : public Peripheral {
public:
    static constexpr unsigned kChannels = 8;
    static constexpr uint32_t kTasksOut0 = 0x000, kTasksSet0 = 0x030, kTasksClr0 = 0x060, kEventsIn0 = 0x100,
                              kEventsPort = 0x17C, kConfig0 = 0x510;
    static constexpr unsigned kPortEvent = 31;
    enum Mode : uint32_t { kDisabled = 0, kEvent = 1, kTask = 3 };
    enum Polarity : uint32_t { kNone = 0, kLoToHi = 1, kHiToLo = 2, kToggle = 3 };

    explicit Gpiote(const ModelContext& context);

    // Drives `gpio`'s pins in task mode and watches its DETECT; the chip
    // calls levels_changed when its levels change. Before the first access.
    void attach(Gpio& gpio);
    void levels_changed(uint32_t changed);

    uint32_t config(unsigned channel) const { return reg(kConfig0 + 4 * channel); }

private:
    void on_task(uint32_t offset) override;
    void on_write(uint32_t offset, uint32_t value) override;
    void reset_state() override;

    static Mode mode(uint32_t config) { return Mode(config & 3); }
    static unsigned pin(uint32_t config) { return (config >> 8) & 0x1F; }
    static Polarity polarity(uint32_t config) { return Polarity((config >> 16) & 3); }

    void run_task(unsigned channel, Polarity action);
    void drive(unsigned pin, std::optional<bool> level);
    // Holds or hands back `pin` as an event-mode input; handing back waits
    // until no channel in event mode uses the pin.
    void take_input(unsigned pin, bool taken);

    Gpio* gpio_ = nullptr;
    uint32_t driven_ = 0;  // pins a channel in task mode drives
    uint32_t inputs_ = 0;  // pins a channel in event mode holds
    std::array<bool, kChannels> task_level_{};
};

}  // namespace sim
