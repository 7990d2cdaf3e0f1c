// Building a chip from its table, and the wiring between its models.
#include "nrf52/chip.h"

#include "nrf52/pwm.h"

#include <fmt/core.h>

#include <stdexcept>

namespace sim {

template <class T>
T* Nrf52Chip::only(std::string_view name) const {
    auto* model = dynamic_cast<T*>(find(name));
    if (!model) throw std::logic_error(fmt::format("{}: no {} in the chip's table", description().name, name));
    return model;
}

Nrf52Chip::Nrf52Chip(EventQueue& events, IrqSink& irq, ChipConfig config) : config_(config) {
    const Environment& environment = config_.environment ? *config_.environment : default_environment_;
    request_reset_ = [this](uint32_t resetreas) {
        clock_power_->add_reset_reasons(resetreas);
        if (on_system_reset) on_system_reset();
    };
    for (const PeripheralRow& row : description().peripherals) {
        ModelContext context{.name = row.name,
                             .events = events,
                             .irq = irq,
                             .line = row.irq,
                             .channels = row.channels,
                             .warn = on_warning,
                             .chip = *config_.chip,
                             .revision = *config_.revision,
                             .environment = environment,
                             .request_reset = request_reset_,
                             .i2c = config_.i2c ? *config_.i2c : no_i2c_,
                             .spi = config_.spi ? *config_.spi : no_spi_,
                             .serial = config_.serial};
        instances_.push_back({&row, row.model->make(context)});
        if (auto* rtc = dynamic_cast<Rtc*>(instances_.back().model.get())) rtcs_.push_back(rtc);
        if (auto* timer = dynamic_cast<Timer*>(instances_.back().model.get())) timers_.push_back(timer);
    }
    uart_ = only<Uart>("UART0");
    gpio_ = only<Gpio>("GPIO P0");
    gpiote_ = only<Gpiote>("GPIOTE");
    clock_power_ = only<ClockPower>("CLOCK/POWER");
    nvmc_ = only<Nvmc>("NVMC");
    ppi_ = only<Ppi>("PPI");
    // Rows at one base (UART0 and UARTE0) share their slot.
    for (const Instance& first : instances_) {
        std::vector<Peripheral*> members;
        for (const Instance& other : instances_)
            if (other.row->base == first.row->base) members.push_back(other.model.get());
        if (members.size() > 1 && members.front() == first.model.get())
            shared_slots_.emplace_back(first.row->base, std::make_unique<SharedSlot>(std::move(members)));
    }
    for (const Instance& instance : instances_) instance.model->route_events(*ppi_, instance.row->base);

    clock_power_->on_lfclk = [this](bool running, uint64_t origin) {
        for (Rtc* rtc : rtcs_) rtc->set_lfclk(running, origin);
    };
    gpiote_->attach(*gpio_);
    for (const Instance& instance : instances_)
        if (auto* pwm = dynamic_cast<Pwm*>(instance.model.get())) pwm->attach(*gpio_);
    gpio_->on_levels_change = [this](uint32_t changed) {
        gpiote_->levels_changed(changed);
        if (config_.spi) config_.spi->set_pins(gpio_->driven(), gpio_->driven_levels());
        if (on_pin_levels) on_pin_levels(gpio_->levels());
    };
}

Rtc& Nrf52Chip::rtc(unsigned n) { return *rtcs_.at(n); }
Timer& Nrf52Chip::timer(unsigned n) { return *timers_.at(n); }

Peripheral* Nrf52Chip::find(std::string_view name) const {
    for (const Instance& instance : instances_)
        if (name == instance.row->name) return instance.model.get();
    return nullptr;
}

namespace {
// The part [start, start + size) of a model's slot, mapped at base + start.
class Window : public Device {
public:
    Window(Device& model, uint32_t start, uint32_t size) : Device(model.name(), size), model_(model), start_(start) {}
    bool read(uint32_t offset, unsigned size, uint32_t& value) override {
        return model_.read(start_ + offset, size, value);
    }
    bool write(uint32_t offset, unsigned size, uint32_t value) override {
        return model_.write(start_ + offset, size, value);
    }
    bool peek(uint32_t offset, unsigned size, uint32_t& value) override {
        return model_.peek(start_ + offset, size, value);
    }
    void reset() override { model_.reset(); }
    void dump(std::string& out) const override { model_.dump(out); }

private:
    Device& model_;
    uint32_t start_;
};
}  // namespace

void Nrf52Chip::map(Bus& bus) {
    const uint32_t flash_size = description().flash_size;
    bus.map_memory("flash", kFlashBase, flash_size, false, 0xFF);
    bus.map_memory("uicr", kUicrBase, kUicrSize, false, 0xFF);
    flash_ = std::make_unique<FlashArray>(
        FlashArray::Region{kFlashBase, flash_size, bus.host_pointer(kFlashBase, flash_size)},
        FlashArray::Region{kUicrBase, kUicrSize, bus.host_pointer(kUicrBase, kUicrSize)}, on_warning);
    nvmc_->attach(*flash_);
    for (uint32_t base : {kFlashBase, kUicrBase})
        bus.set_write_handler(base, [this, base](uint32_t offset, unsigned size, uint32_t value) {
            return nvmc_->write_word(base + offset, size, value);
        });
    for (const Instance& instance : instances_) {
        instance.model->attach_bus(bus);
        const PeripheralRow& row = *instance.row;
        if (shared_slot(instance.model.get())) continue;
        if (!row.window_size) {
            bus.map_device(row.base, *instance.model);
            continue;
        }
        windows_.push_back(std::make_unique<Window>(*instance.model, row.window_start, row.window_size));
        bus.map_device(row.base + row.window_start, *windows_.back());
    }
    for (const auto& slot : shared_slots_) bus.map_device(slot.first, *slot.second);
}

void Nrf52Chip::cpu_sleep_changed(bool asleep) {
    for (const Instance& instance : instances_) instance.model->cpu_sleep_changed(asleep);
}

// An instance that shares its slot is the slot's line: the console follows
// whichever of UART0 and UARTE0 ENABLE selects.
SerialLine& Nrf52Chip::serial_line(std::string_view name) const {
    if (SharedSlot* slot = shared_slot(find(name))) return *slot;
    return *only<SerialLine>(name);
}

SharedSlot* Nrf52Chip::shared_slot(const Peripheral* model) const {
    for (const auto& slot : shared_slots_)
        if (slot.second->contains(model)) return slot.second.get();
    return nullptr;
}

bool Nrf52Chip::busy() const {
    for (const Instance& instance : instances_)
        if (instance.model->busy()) return true;
    return false;
}

void Nrf52Chip::dump(std::string& out) const {
    const auto& id = config_.revision->identification;
    if (!description().has_revisions)
        out += fmt::format("{}\n", description().name);
    else
        out += fmt::format("{} {}: identification {:#010x} {:#010x} {:#010x} {:#010x}\n", description().name,
                           config_.revision->name, id[0], id[1], id[2], id[3]);
    for (const Instance& instance : instances_) instance.model->dump(out);
}

}  // namespace sim
