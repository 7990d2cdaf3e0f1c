// GPIOTE channels over GPIO P0. A channel's pin is released back to the
// port when the channel leaves task mode.
#include "nrf52/gpiote.h"

#include <fmt/core.h>

namespace sim {

namespace {
constexpr uint32_t kConfigWritable = 0x00131F03;  // MODE, PSEL, POLARITY, OUTINIT
constexpr uint32_t kConfigOutInit = 1u << 20;
// The shift binds tighter than the OR, so the mask is 0x800000FF: bits 0 to 7 for the channels and
// bit 31 for PORT.
constexpr uint32_t kImplementedEvents = 0xFFu | 1u << Gpiote::kPortEvent;
}  // namespace

// Gpio has one slot for each hook, and this constructor fills both, replacing what was there.
// Anyone else who wants level changes must wrap the installed function. The hooks capture this
// object, so it must stay at its address for as long as the GPIO can call them.
Gpiote::Gpiote(IrqSink& irq, unsigned line, Gpio& gpio, const WarningSink& warn)
    : Peripheral("GPIOTE", 0x1000, warn), gpio_(gpio), lines_(irq, line, kImplementedEvents) {
    gpio_.on_levels_change = [this](uint32_t changed) { levels_changed(changed); };
    gpio_.on_detect_rise = [this] { lines_.raise(kPortEvent); };
}

// Pins are released first because their numbers come from the configurations cleared next. A
// release may change a level and raise an event on a channel still in event mode, so lines_ is
// reset last.
void Gpiote::reset() {
    for (unsigned channel = 0; channel < kChannels; ++channel)
        if (mode(config_[channel]) == kTask) gpio_.drive_from_gpiote(pin(config_[channel]), std::nullopt);
    config_.fill(0);
    task_level_.fill(false);
    lines_.reset();
}

// GPIO reports only which pins moved; the direction comes from the level they have now. If pin 5
// changed and is high, a channel on it raises its event for LoToHi or Toggle, not for HiToLo.
// Several channels may watch the same pin.
void Gpiote::levels_changed(uint32_t changed) {
    const uint32_t levels = gpio_.levels();
    for (unsigned channel = 0; channel < kChannels; ++channel) {
        uint32_t config = config_[channel];
        unsigned p = pin(config);
        if (mode(config) != kEvent || !((changed >> p) & 1)) continue;
        bool high = (levels >> p) & 1;
        Polarity want = polarity(config);
        if (want == kToggle || (want == kLoToHi && high) || (want == kHiToLo && !high)) lines_.raise(channel);
    }
}

void Gpiote::write_config(unsigned channel, uint32_t value) {
    uint32_t old = config_[channel];
    value &= kConfigWritable;
    // Stored before any pin is driven, because driving a pin can call back into levels_changed(),
    // which reads config_.
    config_[channel] = value;
    // A pin is given up only when the channel leaves task mode or moves to another pin. Rewriting
    // a task configuration for the same pin goes straight to the new OUTINIT level without passing
    // through the port's level.
    if (mode(old) == kTask && (mode(value) != kTask || pin(value) != pin(old)))
        gpio_.drive_from_gpiote(pin(old), std::nullopt);
    if (mode(value) == kTask) {
        task_level_[channel] = value & kConfigOutInit;
        gpio_.drive_from_gpiote(pin(value), task_level_[channel]);
    }
}

// Toggling starts from the level kept in task_level_, not from a reading of the pin, so the
// reference below must be updated for the next task to continue from it. Channels outside task
// mode ignore their tasks.
void Gpiote::run_task(unsigned channel, Polarity action) {
    uint32_t config = config_[channel];
    if (mode(config) != kTask) return;
    bool& level = task_level_[channel];
    switch (action) {
    case kNone: return;
    case kLoToHi: level = true; break;
    case kHiToLo: level = false; break;
    case kToggle: level = !level; break;
    }
    gpio_.drive_from_gpiote(pin(config), level);
}

uint32_t Gpiote::read_register(uint32_t offset) {
    if (lines_.decodes(offset)) return lines_.read(offset);
    if (offset >= kConfig0 && offset < kConfig0 + 4 * kChannels) return config_[(offset - kConfig0) / 4];
    if (offset < kTasksClr0 + 4 * kChannels) return 0;  // tasks read as zero
    return unmodelled_read(offset);
}

void Gpiote::write_register(uint32_t offset, uint32_t value) {
    if (lines_.decodes(offset)) return lines_.write(offset, value);
    if (offset >= kConfig0 && offset < kConfig0 + 4 * kChannels) return write_config((offset - kConfig0) / 4, value);
    // The OUT, SET and CLR banks start 0x30 apart and hold eight words each, so the remainder
    // gives the channel. Offset 0x04C leaves 0x1C, channel 7, and lies in the SET bank. The gap
    // after a bank, such as 0x020, fails the second test and is reported as unmodelled.
    if (offset < kTasksClr0 + 4 * kChannels && (offset % 0x30) < 4 * kChannels) {
        if (!(value & 1)) return;
        unsigned channel = (offset % 0x30) / 4;
        // OUT does what the channel's POLARITY says, which may be nothing; SET and CLR have a
        // fixed result whatever the polarity.
        if (offset < kTasksSet0) return run_task(channel, polarity(config_[channel]));
        return run_task(channel, offset < kTasksClr0 ? kLoToHi : kHiToLo);
    }
    unmodelled_write(offset, value);
}

void Gpiote::dump(std::string& out) const {
    out += fmt::format("GPIOTE: events={:#010x} INTEN={:#010x}\n", lines_.events(), lines_.enabled());
    for (unsigned channel = 0; channel < kChannels; ++channel)
        if (config_[channel]) out += fmt::format("  CONFIG[{}]={:#010x}\n", channel, config_[channel]);
}

}  // namespace sim
