// An nRF52 chip built from its table: one row per peripheral instance
// (model, base address, interrupt line, instance parameter), the memory
// sizes, and the GPIO ports among the rows. The chip maps every row, wires
// the models that depend on each other (the RTCs on the LF clock, GPIOTE on
// the ports), and gives a board the models it connects through accessors.
// Addresses no row decodes stay unmapped, so the bus faults on them as the
// chip does.
#pragma once

#include "bus/bus.h"
#include "bus/irq.h"
#include "bus/serial_line.h"
#include "nrf52/chip_revision.h"
#include "nrf52/clock_power.h"
#include "nrf52/flash_array.h"
#include "nrf52/gpio.h"
#include "nrf52/gpiote.h"
#include "nrf52/model.h"
#include "nrf52/nvmc.h"
#include "nrf52/ppi.h"
#include "nrf52/radio.h"
#include "nrf52/shared_slot.h"
#include "nrf52/rtc.h"
#include "nrf52/timer.h"
#include "nrf52/uart.h"
#include "time/event_queue.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct PeripheralRow {
    const char* name;  // the instance, as warnings and the dump name it
    const Model* model;
    uint32_t base;
    int irq = -1;           // interrupt line, -1 for none
    unsigned channels = 0;  // the model's instance parameter (CC registers, pins of a port)
    // Where instances share a slot (two GPIO ports): the bus decodes only
    // base + window_start up to window_size bytes for this one. 0: the slot.
    uint32_t window_start = 0, window_size = 0;
};

struct ChipDescription {
    const char* name;  // "nRF52832"
    uint32_t part;     // FICR INFO.PART
    uint32_t package;  // FICR INFO.PACKAGE; 0xFFFFFFFF (unwritten) where no document here gives it
    uint32_t flash_size, ram_size;
    // In address order. GPIO ports are the rows of the GPIO model.
    std::span<const PeripheralRow> peripherals;
    // Whether chip_revisions() (--chip-rev) are this chip's; if not, the
    // words that depend on the revision (identification, INFO.VARIANT) are
    // not modelled.
    bool has_revisions = false;
};

// The chips, each a table in its own file.
const ChipDescription& nrf52832_chip();
const ChipDescription& nrf52840_chip();

struct ChipConfig {
    const ChipRevision* revision = &default_chip_revision();
    const ChipDescription* chip = &nrf52832_chip();
    // The board's; the chip's own default when null.
    const Environment* environment = nullptr;
    // The board's I2C and SPI devices; none when null.
    const I2cBus* i2c = nullptr;
    SpiBus* spi = nullptr;
    uint32_t serial = 0;  // ModelContext::serial
};

class Nrf52Chip {
public:
    struct Instance {
        const PeripheralRow* row;
        std::unique_ptr<Peripheral> model;
    };

    // The flash at 0 and the UICR, both memory the core reads and writes
    // only through the NVMC.
    static constexpr uint32_t kFlashBase = 0x00000000, kUicrBase = 0x10001000, kUicrSize = 0x1000;

    Nrf52Chip(EventQueue& events, IrqSink& irq, ChipConfig config);
    Nrf52Chip(const Nrf52Chip&) = delete;
    Nrf52Chip& operator=(const Nrf52Chip&) = delete;

    // Maps the flash and the UICR (erased: all ones) and every row.
    void map(Bus& bus);

    // Hooks; any may be left empty.
    std::function<void(uint32_t levels)> on_pin_levels;  // P0's pin levels (bit n = P0.n), on change
    WarningSink on_warning;                              // once per unmodelled peripheral or register
    // A model reset the chip (the watchdog): the board restarts the core.
    std::function<void()> on_system_reset;

    // The models a board wires. Each chip has them under the same names.
    Uart& uart() { return *uart_; }
    Gpio& gpio() { return *gpio_; }
    Gpiote& gpiote() { return *gpiote_; }
    ClockPower& clock_power() { return *clock_power_; }
    Rtc& rtc(unsigned n);
    Timer& timer(unsigned n);
    // The RADIO, or nullptr on a chip whose table does not model it.
    Radio* radio() const { return dynamic_cast<Radio*>(find("RADIO")); }
    // The flash's wait states for the core (Cpu::set_memory_timing), and
    // the stall of its writes and erases (Nvmc::on_stall).
    Nvmc& nvmc() { return *nvmc_; }
    // The flash and UICR contents, once mapped: a flash file, a power cut.
    FlashArray& flash() { return *flash_; }

    const ChipDescription& description() const { return *config_.chip; }
    const ChipRevision& revision() const { return *config_.revision; }
    const std::vector<Instance>& instances() const { return instances_; }
    // The CPU went to sleep or woke: every model hears of it.
    void cpu_sleep_changed(bool asleep);
    // The UART-like instance called `name`, as a serial line (std::logic_error
    // when there is none).
    SerialLine& serial_line(std::string_view name) const;
    // The instance called `name`, or nullptr.
    Peripheral* find(std::string_view name) const;

    // An event of the chip is outstanding (a clock starting, a byte being sent).
    bool busy() const;

    void dump(std::string& out) const;

private:
    template <class T>
    T* only(std::string_view name) const;
    // The slot `model` shares with another instance, or nullptr.
    SharedSlot* shared_slot(const Peripheral* model) const;

    ChipConfig config_;
    Environment default_environment_;
    I2cBus no_i2c_;
    SpiBus no_spi_;
    ResetRequest request_reset_;
    std::vector<Instance> instances_;
    std::vector<std::unique_ptr<Device>> windows_;  // rows with a window, as the bus sees them
    std::vector<Rtc*> rtcs_;
    std::vector<Timer*> timers_;
    Uart* uart_;
    Gpio* gpio_;
    Gpiote* gpiote_;
    ClockPower* clock_power_;
    Nvmc* nvmc_;
    std::unique_ptr<FlashArray> flash_;
    Ppi* ppi_;
    std::vector<std::pair<uint32_t, std::unique_ptr<SharedSlot>>> shared_slots_;  // by base
};

}  // namespace sim
