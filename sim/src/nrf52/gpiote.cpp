// GPIOTE channels over GPIO P0. A channel in task mode drives its pin, one
// in event mode holds it as an input, over the port's DIR and OUT
// (../shared/PLATFORM.md: "A pin in event mode or task mode is owned by
// GPIOTE"); the pin goes back to the port when the channel leaves the mode.
#include "nrf52/gpiote.h"

#include <fmt/core.h>

namespace sim {

namespace {

constexpr uint32_t kConfigOutInit = 1u << 20;

constexpr Field kConfigFields[] = {
    {"MODE", 0, 2, "0 disabled, 1 event, 3 task"},
    {"PSEL", 8, 5, "The pin"},
    {"POLARITY", 16, 2, "The edge of an event, the action of TASKS_OUT: 1 low to high, 2 high to low, 3 toggle"},
    {"OUTINIT", 20, 1, "The pin's level when task mode begins"},
};

using enum Access;
// clang-format off
constexpr Register kRegisters[] = {
    {.offset = Gpiote::kTasksOut0, .name = "TASKS_OUT", .access = Task, .count = Gpiote::kChannels,
     .description = "Move channel n's pin as its POLARITY says"},
    {.offset = Gpiote::kTasksSet0, .name = "TASKS_SET", .access = Task, .count = Gpiote::kChannels,
     .description = "Drive channel n's pin high"},
    {.offset = Gpiote::kTasksClr0, .name = "TASKS_CLR", .access = Task, .count = Gpiote::kChannels,
     .description = "Drive channel n's pin low"},
    {.offset = Gpiote::kEventsIn0, .name = "EVENTS_IN", .access = Event, .count = Gpiote::kChannels,
     .description = "Channel n's pin had its edge"},
    {.offset = Gpiote::kEventsPort, .name = "EVENTS_PORT", .access = Event,
     .description = "DETECT rose on the GPIO port"},
    intenset(),
    intenclr(),
    {.offset = Gpiote::kConfig0, .name = "CONFIG", .access = ReadWrite, .write_mask = 0x00131F03,
     .hooks = hook::kOnWrite, .count = Gpiote::kChannels, .description = "Channel n's configuration",
     .fields = kConfigFields},
};
// clang-format on

}  // namespace

const Model kGpioteModel{"GPIOTE", "GPIO tasks and events", kRegisters, make_model<Gpiote>};

Gpiote::Gpiote(const ModelContext& context) : Peripheral(context, kRegisters) {}

void Gpiote::attach(Gpio& gpio) {
    gpio_ = &gpio;
    // The callback captures this object's address, so the object must stay in place while the port
    // can call it. Assigning it replaces any earlier handler.
    gpio_->on_detect_rise = [this] { lines().raise(kPortEvent); };
}

void Gpiote::reset_state() {
    // The registers are at reset already: release what the channels drove.
    for (unsigned pin = 0; pin < Gpio::kPins; ++pin) {
        if ((driven_ >> pin) & 1) drive(pin, std::nullopt);
        // take_input keeps a pin that an event-mode channel still uses, so the release works only
        // because CONFIG has been reset before this runs.
        if ((inputs_ >> pin) & 1) take_input(pin, false);
    }
    task_level_.fill(false);
}

// Must run after the port has stored its new levels, since the direction of an edge is read from
// the level the pin has now. If pin 5 falls, changed has 0x20 set and the level is 0, so channels
// on it with kHiToLo or kToggle raise their event.
void Gpiote::levels_changed(uint32_t changed) {
    const uint32_t levels = gpio_->levels();
    for (unsigned channel = 0; channel < kChannels; ++channel) {
        uint32_t config = this->config(channel);
        unsigned p = pin(config);
        if (mode(config) != kEvent || !((changed >> p) & 1)) continue;
        bool high = (levels >> p) & 1;
        Polarity want = polarity(config);
        if (want == kToggle || (want == kLoToHi && high) || (want == kHiToLo && !high)) lines().raise(channel);
    }
}

void Gpiote::on_write(uint32_t offset, uint32_t value) {
    const unsigned channel = (offset - kConfig0) / 4;
    // Read before store replaces it; the old mode and pin say what has to be released.
    const uint32_t old = config(channel);
    store(offset, value);
    // Rewriting CONFIG with the same mode and pin releases nothing, so the port does not drive the
    // pin in between. In task mode the level still returns to OUTINIT below.
    const bool moved = mode(value) != mode(old) || pin(value) != pin(old);
    if (mode(old) == kTask && moved) drive(pin(old), std::nullopt);
    // The new CONFIG is already stored, so the scan in take_input no longer counts this channel as
    // a user of the old pin.
    if (mode(old) == kEvent && moved) take_input(pin(old), false);
    if (mode(value) == kEvent) take_input(pin(value), true);
    if (mode(value) == kTask) {
        task_level_[channel] = value & kConfigOutInit;
        drive(pin(value), task_level_[channel]);
    }
}

void Gpiote::on_task(uint32_t offset) {
    // The SET and CLR groups start at 0x30 and 0x60, so the remainder is the offset within a
    // group: 0x068 leaves 8, which is channel 2, and runs as kHiToLo.
    const unsigned channel = (offset % 0x30) / 4;
    if (offset < kTasksSet0) return run_task(channel, polarity(config(channel)));
    run_task(channel, offset < kTasksClr0 ? kLoToHi : kHiToLo);
}

void Gpiote::run_task(unsigned channel, Polarity action) {
    uint32_t config = this->config(channel);
    if (mode(config) != kTask) return;
    // A reference, so the new level is remembered and the next toggle starts from it.
    bool& level = task_level_[channel];
    switch (action) {
    case kNone: return;
    case kLoToHi: level = true; break;
    case kHiToLo: level = false; break;
    case kToggle: level = !level; break;
    }
    drive(pin(config), level);
}

void Gpiote::take_input(unsigned pin, bool taken) {
    // Scans only when handing back. With channels 0 and 1 both in event mode on pin 4, disabling
    // channel 0 returns here and the pin stays held until channel 1 leaves too.
    for (unsigned channel = 0; channel < kChannels && !taken; ++channel)
        if (mode(config(channel)) == kEvent && this->pin(config(channel)) == pin) return;
    inputs_ = taken ? inputs_ | 1u << pin : inputs_ & ~(1u << pin);
    gpio_->take_input_for_gpiote(pin, taken);
}

// driven_ records that a level is given, not which one, so a pin driven low is also found and
// released by reset_state.
void Gpiote::drive(unsigned pin, std::optional<bool> level) {
    driven_ = level ? driven_ | 1u << pin : driven_ & ~(1u << pin);
    gpio_->drive_from_peripheral(pin, level);
}

}  // namespace sim
