// An nRF52 peripheral model: a register file built from the model's table
// of register descriptors (nrf52/registers.h), and behaviour hooks. Reads,
// writes, reset, the state dump and the debugger's side-effect-free peek all
// follow from the table; a model's code holds only what the registers do.
//
// Access rules as the nRF52832's peripherals answer them: 32-bit registers
// at word offsets, narrower accesses served from the word's byte lanes, and
// one warning for each register a model leaves unimplemented.
#pragma once

#include "bus/device.h"
#include "bus/i2c_bus.h"
#include "bus/irq.h"
#include "bus/spi_bus.h"
#include "machine/environment.h"
#include "nrf52/event_lines.h"
#include "nrf52/event_router.h"
#include "nrf52/registers.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sim {

class Bus;
class EventQueue;
struct ChipDescription;
struct ChipRevision;

// Receives one line of text per warning (on standard error, and in a trace).
using WarningSink = std::function<void(const std::string&)>;
// Resets the whole chip (a watchdog's timeout), with these POWER.RESETREAS bits.
using ResetRequest = std::function<void(uint32_t resetreas)>;
// For models built outside a chip (tests): the defaults, and no reset.
inline const Environment kDefaultEnvironment{};
inline const ResetRequest kNoResetRequest{};
inline const I2cBus kNoI2cTargets{};
inline const SpiBus kNoSpiTargets{};

// What a model is built from: the chip's services and its row's parameters.
struct ModelContext {
    std::string name;  // the instance's name, "TIMER3"
    EventQueue& events;
    IrqSink& irq;
    int line;                 // the interrupt line, -1 for none
    unsigned channels;        // the instance parameter (CC registers, ...), 0 when the model has none
    const WarningSink& warn;  // must outlive the model; may be empty
    const ChipDescription& chip;
    const ChipRevision& revision;
    // The board's temperature and random seed; the reset a model may ask for.
    const Environment& environment = kDefaultEnvironment;
    const ResetRequest& request_reset = kNoResetRequest;
    // The devices on the board's I2C and SPI wires, for the controllers.
    const I2cBus& i2c = kNoI2cTargets;
    const SpiBus& spi = kNoSpiTargets;
    // Which chip of several in one run (0: the only one); its factory
    // identity differs by it.
    uint32_t serial = 0;
};

class Peripheral : public Device {
public:
    static constexpr uint32_t kSlotSize = 0x1000;

    // A misaligned access is a bus error. A byte or halfword read returns
    // those lanes of the register; a narrower write reaches the register as
    // a word with the other lanes zero.
    bool read(uint32_t offset, unsigned size, uint32_t& value) final;
    bool write(uint32_t offset, unsigned size, uint32_t value) final;
    // As read, but changes nothing: no FIFO is popped, no event cleared, no
    // warning spent. A register the model lacks reads as 0, the reset value
    // of the slot's unused addresses, with a warning of its own.
    bool peek(uint32_t offset, unsigned size, uint32_t& value) final;
    void complete_writes() final;

    // Registers to their reset values, then the model's own state.
    void reset() final;
    // The registers (array elements only where they differ from reset), the
    // events and interrupt enables, then the model's own state.
    void dump(std::string& out) const final;

    RegisterTable registers() const { return table_; }
    // Elements of `r` in this instance.
    unsigned elements(const Register& r) const { return r.count == kPerChannel ? channels_ : r.count; }
    int irq_line() const { return line_; }
    // An event of the model is outstanding (a byte being sent, a clock starting).
    virtual bool busy() const { return false; }
    // In a slot two models share (UART0 and UARTE0), whether ENABLE selects
    // this one (nrf52/shared_slot.h).
    virtual bool selected() const { return true; }
    // The bus, for a model that reaches it itself: EasyDMA, the PPI's tasks.
    virtual void attach_bus(Bus& bus) { (void)bus; }
    // The CPU went to sleep (WFI, WFE) or woke, for a model that minds it.
    virtual void cpu_sleep_changed(bool asleep) { (void)asleep; }
    // The table describes a register at `offset`.
    bool decodes(uint32_t offset) const { return offset < size() && find(offset & ~3u) != nullptr; }
    // Each event the model raises from now on also reaches `router` (the
    // PPI), named by its register's address in this slot at `base`, where
    // routes_event() lets it.
    void route_events(EventRouter& router, uint32_t base);

protected:
    Peripheral(const ModelContext& context, RegisterTable table, uint32_t size = kSlotSize);

    // Behaviour hooks.
    // Whether event n goes to the PPI when raised (the RTC's EVTEN).
    virtual bool routes_event(unsigned event) const { return (void)event, true; }
    // A Task register was written with bit 0 set.
    virtual void on_task(uint32_t offset) { (void)offset; }
    // A hook::kOnWrite register was written (`value` masked by its
    // write_mask); store() what the register keeps.
    virtual void on_write(uint32_t offset, uint32_t value) { (void)offset, (void)value; }
    // The value of a hook::kComputed register, without side effects (the
    // debugger and the dump read it too).
    virtual uint32_t computed(uint32_t offset) const { return reg(offset); }
    // A firmware read of a hook::kComputed register: override where reading
    // has an effect (popping a FIFO).
    virtual uint32_t read_computed(uint32_t offset) { return computed(offset); }
    // After the registers are reset: the model's state beyond them.
    virtual void reset_state() {}
    virtual void dump_state(std::string& out) const { (void)out; }
    // An offset the table lacks: reads as zero and ignores writes, as the
    // slot's unused addresses do on the chip, with one warning per offset.
    virtual uint32_t unknown_read(uint32_t offset);
    virtual void unknown_write(uint32_t offset, uint32_t value);
    virtual uint32_t unknown_peek(uint32_t offset) const;

    uint32_t reg(uint32_t offset) const { return words_[offset >> 2].value; }
    void store(uint32_t offset, uint32_t value) { words_[offset >> 2].value = value; }
    EventLines& lines() { return *lines_; }
    const EventLines& lines() const { return *lines_; }
    unsigned channels() const { return channels_; }

    // Warns the first time `key` is seen (keys are the model's choice).
    void warn_once(uint32_t key, const std::string& text);

private:
    // How a word of the slot reads. A task reads as its stored 0.
    enum class Kind : uint8_t { Unknown, Stored, Event, Inten, Alias, Computed };
    struct Word {
        uint32_t value;
        uint16_t reg;  // 1 + table index, 0 for none
        Kind kind;
    };
    static constexpr uint32_t kEventsBase = 0x100;

    const Register* find(uint32_t offset) const {
        const uint16_t index = words_[offset >> 2].reg;
        return index ? &table_[index - 1] : nullptr;
    }
    // Inline, the paths firmware polls: a stored register and an event.
    uint32_t read_word(uint32_t offset) {
        const Word& word = words_[offset >> 2];
        if (word.kind == Kind::Stored) [[likely]]
            return word.value;
        if (word.kind == Kind::Event) return lines_->is_set((offset - kEventsBase) >> 2);
        return read_other(offset);
    }
    uint32_t read_other(uint32_t offset);
    // Event n was raised: its shortcuts, then the router.
    void raised(unsigned event);
    static Kind kind_of(const Register& r);
    uint32_t peek_word(uint32_t offset) const;
    void write_word(uint32_t offset, uint32_t value);
    // A stored (not a task or event) register takes `value`.
    void assign(const Register& r, uint32_t offset, uint32_t value);

    RegisterTable table_;
    unsigned channels_;
    int line_;
    std::optional<EventLines> lines_;   // when the table has events
    const Register* shorts_ = nullptr;  // the SHORTS register, when the table has shortcuts
    EventRouter* router_ = nullptr;
    uint32_t base_ = 0;  // where route_events put the slot
    std::vector<Word> words_;
    const WarningSink& warn_;
    std::set<uint32_t> warned_;
    mutable std::set<uint32_t> peek_warned_;
};

}  // namespace sim
