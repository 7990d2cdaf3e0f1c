// Wiring of the nRF52832 models: addresses, interrupt lines, and the
// peripheral slots that are decoded but not modelled.
#include "nrf52/nrf52832.h"

#include "nrf52/ficr.h"

#include <fmt/core.h>

namespace sim {

namespace {

// APB peripheral slots 0x40000000 + id * 0x1000; ids 0 (CLOCK/POWER), 2 (UART0),
// 6 (GPIOTE), the TIMERs (8, 9, 10, 26, 27), the RTCs (11, 17, 36) and NVMC
// (30) are modelled. Slots past the last one are not decoded.
constexpr const char* kUnmodelledSlots[] = {
    /*  0 */ nullptr,   "RADIO",     nullptr,     "SPI0/TWI0", "SPI1/TWI1", "NFCT",      nullptr,      "SAADC",
    /*  8 */ nullptr,   nullptr,     nullptr,     nullptr,     "TEMP",      "RNG",       "ECB",         "CCM/AAR",
    /* 16 */ "WDT",     nullptr,     "QDEC",      "COMP/LPCOMP", "SWI0/EGU0", "SWI1/EGU1", "SWI2/EGU2", "SWI3/EGU3",
    /* 24 */ "SWI4/EGU4", "SWI5/EGU5", nullptr,   nullptr,    "PWM0",      "PDM",       nullptr,       "PPI",
    /* 32 */ "MWU",     "PWM1",      "PWM2",      "SPI2",      nullptr,      "I2S",       "FPU",
};
// A slot's index in the table gives its address: PPI at index 31 lands at 0x4001F000. An entry
// must therefore keep its position, with nullptr holding the place of a modelled slot.
constexpr uint32_t kApbBase = 0x40000000, kSlotSize = 0x1000;

// ReadOnlyBlock looks words up by byte offset, so the four values go in at 0, 4, 8 and 12 and fill
// the 0x10-byte block completely.
std::map<uint32_t, uint32_t> identification_words(const ChipRevision& revision) {
    std::map<uint32_t, uint32_t> words;
    for (uint32_t i = 0; i < 4; ++i) words[4 * i] = revision.identification[i];
    return words;
}

}  // namespace

// The models keep a reference to on_warning, which is declared ahead of them and so is constructed
// first and destroyed last. A board can therefore assign the sink after construction. gpio_ has to
// precede gpiote_, whose constructor installs hooks in it. config.revision is dereferenced here
// and kept as a pointer, so it must not be null and must outlive the chip.
Nrf52832::Nrf52832(EventQueue& events, IrqSink& irq, Nrf52832Config config)
    : config_(config),
      ficr_("FICR", 0x1000, 0xFFFFFFFF, ficr_contents(*config.revision), on_warning),
      uicr_("UICR", 0x1000, 0xFFFFFFFF, {}, on_warning),
      identification_("identification words", 0x10, 0, identification_words(*config.revision), on_warning),
      clock_power_(events, irq, kPowerClockIrq, on_warning),
      uart_(events, irq, kUart0Irq, on_warning),
      gpio_(on_warning),
      gpiote_(irq, kGpioteIrq, gpio_, on_warning),
      rtcs_{Rtc("RTC0", events, irq, kRtc0Irq, 3, on_warning), Rtc("RTC1", events, irq, kRtc1Irq, 4, on_warning),
            Rtc("RTC2", events, irq, kRtc2Irq, 4, on_warning)},
      timers_{Timer("TIMER0", events, irq, kTimer0Irq, 4, on_warning),
              Timer("TIMER1", events, irq, kTimer1Irq, 4, on_warning),
              Timer("TIMER2", events, irq, kTimer2Irq, 4, on_warning),
              Timer("TIMER3", events, irq, kTimer3Irq, 6, on_warning),
              Timer("TIMER4", events, irq, kTimer4Irq, 6, on_warning)},
      nvmc_(0, config.flash_size, on_warning) {
    // The three RTCs share one low-frequency clock, so a start or stop reaches them all with the
    // same origin and their edges stay aligned.
    clock_power_.on_lfclk = [this](bool running, uint64_t origin) {
        for (Rtc& rtc : rtcs_) rtc.set_lfclk(running, origin);
    };
    // Gpiote has already put its handler in this slot, so it is moved into the new function
    // instead of being lost; without that, no channel would see an edge. It runs first, which
    // means EVENTS_IN are raised before the board hears of the levels.
    gpio_.on_levels_change = [this, gpiote = std::move(gpio_.on_levels_change)](uint32_t changed) {
        if (gpiote) gpiote(changed);
        if (on_pin_levels) on_pin_levels(gpio_.levels());
    };
    // Each model is held by pointer, so it keeps its address when the vector grows.
    for (uint32_t id = 0; id < std::size(kUnmodelledSlots); ++id)
        if (const char* name = kUnmodelledSlots[id])
            unmodelled_.emplace_back(kApbBase + id * kSlotSize, std::make_unique<UnmodelledPeripheral>(name, on_warning));
}

// Each base used here must match the chip's address map, as the models themselves know only
// offsets.
void Nrf52832::map(Bus& bus) {
    bus.map_device(kFicrBase, ficr_);
    bus.map_device(kUicrBase, uicr_);
    bus.map_device(kIdentificationBase, identification_);
    bus.map_device(kClockPowerBase, clock_power_);
    bus.map_device(kUart0Base, uart_);
    bus.map_device(kGpioteBase, gpiote_);
    bus.map_device(kP0Base, gpio_);
    bus.map_device(kRtc0Base, rtcs_[0]);
    bus.map_device(kRtc1Base, rtcs_[1]);
    bus.map_device(kRtc2Base, rtcs_[2]);
    // The timers are not evenly spaced: TIMER2 is at 0x4000A000 and TIMER3 at 0x4001A000, hence a
    // table rather than a stride. It needs one entry for each element of timers_, in the same
    // order.
    static constexpr uint32_t kTimerBases[] = {kTimer0Base, kTimer1Base, kTimer2Base, kTimer3Base, kTimer4Base};
    for (unsigned n = 0; n < timers_.size(); ++n) bus.map_device(kTimerBases[n], timers_[n]);
    bus.map_device(kNvmcBase, nvmc_);
    for (auto& [base, device] : unmodelled_) bus.map_device(base, *device);
}

// Only the clocks and the UART count. A running RTC or TIMER does not make the chip busy, so false
// does not mean that nothing more will happen.
bool Nrf52832::busy() const { return clock_power_.busy() || uart_.busy(); }

// The constant blocks and the unmodelled slots are left out, apart from the revision's name and
// identification words in the first line.
void Nrf52832::dump(std::string& out) const {
    const auto& id = config_.revision->identification;
    out += fmt::format("nRF52832 {}: identification {:#010x} {:#010x} {:#010x} {:#010x}\n", config_.revision->name,
                       id[0], id[1], id[2], id[3]);
    clock_power_.dump(out);
    gpio_.dump(out);
    gpiote_.dump(out);
    uart_.dump(out);
    for (const Rtc& rtc : rtcs_) rtc.dump(out);
    for (const Timer& timer : timers_) timer.dump(out);
    nvmc_.dump(out);
}

}  // namespace sim
