// SPIM. A byte takes eight SCK periods at FREQUENCY * 16 MHz / 2^32 (M8,
// 0x80000000, is 8 MHz); ENDTX and ENDRX come as the last byte of their
// buffer is done, END once both are. What the notes leave open is this
// model's reading: bytes follow one another without a gap; STOP ends the
// transfer after the byte on the wire (STOPPED, and END if it was the last);
// SUSPEND pauses between bytes. The modelled parts take mode 0 or 3: in
// mode 1 or 2 they sample on the wrong edge and see no command (one warning),
// and LSB-first order reaches them bit-reversed, as it would on the wires.
// Pins not connected reach no target (MISO idles high). Erratum 58 (an
// extra byte when RXD.MAXCNT = 1) is not modelled.
#include "nrf52/spim.h"

#include <fmt/core.h>

namespace sim {

namespace {

// Runs a transfer as a chain of scheduled bytes. start() copies the pointers and lengths;
// next_byte() picks the outgoing byte and schedules the moment it is done. The callback then
// exchanges it through wire(), stores the answer, advances count_ and calls next_byte() again,
// until end(). STOP and SUSPEND leave a byte on the wire alone: they set flags that the callback
// reads after it, STOP first. Disabling or a reset cancels the byte instead. running_ stays true
// through a pause, so START is refused until the transfer has ended.
constexpr uint32_t kShortsEndStart = 1u << 17;
// Bit 31 of a PSEL register. The registers reset to all ones, so a pin counts as disconnected
// until firmware writes it.
constexpr uint32_t kPselDisconnected = 1u << 31;
// 2^26 * 16 MHz / 2^32 is 250 kHz.
constexpr uint32_t kFrequencyK250 = 0x04000000;
constexpr unsigned kBitsPerByte = 8;
// Keys for warn_once, one per kind of warning, so that reporting one kind does not use up
// another's single message.
enum Warning : uint32_t { kTaskWhileDisabled = 0x1000, kNoClock, kNotRam, kMode, kBusy };

// CPHA and CPOL together give the mode: CONFIG 0x6 is mode 3, most significant bit first.
constexpr Field kConfigFields[] = {
    {"ORDER", 0, 1, "1: least significant bit first"},
    {"CPHA", 1, 1, "1: sample on the trailing edge"},
    {"CPOL", 2, 1, "1: SCK idles high"},
};
constexpr Field kShortsFields[] = {{"END_START", 17, 1, "END starts the next transfer"}};

using enum Access;
using S = Spim;
// clang-format off
constexpr Register kRegisters[] = {
    {.offset = S::kTasksStart, .name = "TASKS_START", .access = Task, .description = "Start a transfer"},
    {.offset = S::kTasksStop, .name = "TASKS_STOP", .access = Task, .description = "Stop after the byte on the wire"},
    {.offset = S::kTasksSuspend, .name = "TASKS_SUSPEND", .access = Task, .description = "Suspend between bytes"},
    {.offset = S::kTasksResume, .name = "TASKS_RESUME", .access = Task, .description = "Resume"},
    {.offset = 0x104, .name = "EVENTS_STOPPED", .access = Event, .description = "The transfer was stopped"},
    {.offset = 0x110, .name = "EVENTS_ENDRX", .access = Event, .description = "RXD.MAXCNT bytes received"},
    {.offset = 0x118, .name = "EVENTS_END", .access = Event, .description = "Both buffers are done"},
    {.offset = 0x120, .name = "EVENTS_ENDTX", .access = Event, .description = "TXD.MAXCNT bytes sent"},
    {.offset = 0x14C, .name = "EVENTS_STARTED", .access = Event, .description = "The pointers were taken"},
    {.offset = S::kShorts, .name = "SHORTS", .access = ReadWrite, .write_mask = kShortsEndStart,
     .description = "Shortcuts between events and tasks", .fields = kShortsFields},
    {.offset = S::kInten, .name = "INTEN", .access = ReadWrite, .hooks = hook::kComputed | hook::kOnWrite,
     .description = "The interrupt enables, written whole"},
    intenset(),
    intenclr(),
    {.offset = S::kEnable, .name = "ENABLE", .access = ReadWrite, .write_mask = 0xF, .hooks = hook::kOnWrite,
     .description = "7 enables the SPIM"},
    {.offset = S::kPselSck, .name = "PSEL.SCK", .access = ReadWrite, .reset = 0xFFFFFFFF, .write_mask = 0x8000001F,
     .description = "Pin of SCK", .fields = kEasyDmaPselFields},
    {.offset = S::kPselMosi, .name = "PSEL.MOSI", .access = ReadWrite, .reset = 0xFFFFFFFF, .write_mask = 0x8000001F,
     .description = "Pin of MOSI", .fields = kEasyDmaPselFields},
    {.offset = S::kPselMiso, .name = "PSEL.MISO", .access = ReadWrite, .reset = 0xFFFFFFFF, .write_mask = 0x8000001F,
     .description = "Pin of MISO", .fields = kEasyDmaPselFields},
    {.offset = S::kFrequency, .name = "FREQUENCY", .access = ReadWrite, .reset = kFrequencyK250,
     .description = "SCK: K125 0x02000000 up to M8 0x80000000"},
    {.offset = S::kRxdPtr, .name = "RXD.PTR", .access = ReadWrite, .description = "Receive buffer (RAM)"},
    {.offset = S::kRxdMaxcnt, .name = "RXD.MAXCNT", .access = ReadWrite, .write_mask = 0xFF,
     .description = "Bytes to receive"},
    {.offset = S::kRxdAmount, .name = "RXD.AMOUNT", .access = ReadOnly, .description = "Bytes received last"},
    {.offset = S::kRxdList, .name = "RXD.LIST", .access = ReadWrite, .write_mask = 0x3, .description = "List type",
     .fields = kEasyDmaListFields},
    {.offset = S::kTxdPtr, .name = "TXD.PTR", .access = ReadWrite, .description = "Transmit buffer (RAM)"},
    {.offset = S::kTxdMaxcnt, .name = "TXD.MAXCNT", .access = ReadWrite, .write_mask = 0xFF,
     .description = "Bytes to send"},
    {.offset = S::kTxdAmount, .name = "TXD.AMOUNT", .access = ReadOnly, .description = "Bytes sent last"},
    {.offset = S::kTxdList, .name = "TXD.LIST", .access = ReadWrite, .write_mask = 0x3, .description = "List type",
     .fields = kEasyDmaListFields},
    {.offset = S::kConfig, .name = "CONFIG", .access = ReadWrite, .write_mask = 0x7, .description = "Mode and bit order",
     .fields = kConfigFields},
    {.offset = S::kOrc, .name = "ORC", .access = ReadWrite, .write_mask = 0xFF,
     .description = "Byte sent once TXD is used up"},
};
// clang-format on

uint8_t reversed(uint8_t byte) {
    // Bit n lands in bit 7 - n: 0x9F becomes 0xF9. Applying it twice gives the byte back, so
    // wire() uses it in both directions.
    uint8_t out = 0;
    for (unsigned bit = 0; bit < 8; ++bit)
        if (byte & (1u << bit)) out |= uint8_t(0x80u >> bit);
    return out;
}

}  // namespace

const Model kSpimModel{"SPIM", "SPI controller with EasyDMA", kRegisters, make_model<Spim>};

// spi_ is a reference, so the bus must outlive the model. dma_ gets its bus later, through
// attach_bus(), which has to come before the first transfer.
Spim::Spim(const ModelContext& context) : Peripheral(context, kRegisters), spi_(context.spi), byte_(context.events) {}

void Spim::reset_state() {
    // Without the cancel, the pending callback would go on with a transfer whose state has just
    // been zeroed.
    byte_.cancel();
    running_ = stopping_ = suspending_ = suspended_ = false;
    tx_ptr_ = tx_max_ = rx_ptr_ = rx_max_ = count_ = 0;
}

void Spim::start() {
    if (running_) return warn_once(kBusy, name() + ": START during a transfer: ignored");
    const uint32_t frequency = reg(kFrequency);
    // next_byte() divides by FREQUENCY, so a transfer does not begin with 0.
    if (frequency == 0) return warn_once(kNoClock, name() + ": FREQUENCY 0: SCK does not run");
    // The transfer works on these copies. Firmware may therefore write the pointers and lengths of
    // the next transfer as soon as STARTED is raised, without disturbing this one.
    tx_ptr_ = reg(kTxdPtr);
    tx_max_ = reg(kTxdMaxcnt);
    rx_ptr_ = reg(kRxdPtr);
    rx_max_ = reg(kRxdMaxcnt);
    // List type 1 moves the register past the buffer, ready for the next START: PTR 0x20000000
    // with MAXCNT 4 becomes 0x20000004. tx_ptr_ keeps the old address, which this transfer still
    // needs.
    if (reg(kTxdList) == 1) store(kTxdPtr, tx_ptr_ + tx_max_);
    if (reg(kRxdList) == 1) store(kRxdPtr, rx_ptr_ + rx_max_);
    count_ = 0;
    store(kTxdAmount, 0);
    store(kRxdAmount, 0);
    // Set before next_byte(), which calls end() at once when both lengths are 0; set afterwards,
    // it would leave a finished transfer marked as running.
    running_ = true;
    lines().raise(kStarted);
    next_byte();
}

uint8_t Spim::wire(uint8_t mosi) {
    const uint32_t config = reg(kConfig);
    // One disconnected pin among the three is enough to cut the target off. The transfer still
    // takes its full time and receives idle bytes.
    const bool connected = !((reg(kPselSck) | reg(kPselMosi) | reg(kPselMiso)) & kPselDisconnected);
    if (!connected || spi_.empty()) return SpiBus::kIdleMiso;
    // Modes 0 and 3 have CPHA equal to CPOL; modes 1 and 2 have them different.
    if (bool(config & kConfigCpha) != bool(config & kConfigCpol)) {
        warn_once(kMode, name() + ": SPI mode 1 or 2: the devices take mode 0 or 3 and see no valid bits");
        return SpiBus::kIdleMiso;
    }
    const bool lsb = config & kConfigLsbFirst;
    // The target works most significant bit first, so in LSB-first order it sees the mirrored
    // byte, and its answer is mirrored on the way back.
    const uint8_t miso = spi_.exchange(lsb ? reversed(mosi) : mosi);
    return lsb ? reversed(miso) : miso;
}

void Spim::next_byte() {
    // The longer buffer sets the length: TX 1 and RX 4 make four bytes, the last three of them
    // ORC.
    if (count_ >= std::max(tx_max_, rx_max_)) return end();
    // ORC is the default, and stays in place when TXD is used up or its address cannot be read.
    uint8_t mosi = uint8_t(reg(kOrc));
    if (count_ < tx_max_ && !dma_.read(tx_ptr_ + count_, &mosi, 1))
        warn_once(kNotRam, fmt::format("{}: TXD.PTR {:#010x} is not in RAM: ORC is sent", name(), tx_ptr_));
    const uint32_t frequency = reg(kFrequency);
    // In core cycles at 64 MHz, four per 16 MHz tick, an SCK period is 2^34 / FREQUENCY, and a
    // byte eight of those. Adding half the divisor rounds to the nearest cycle. M8 gives 64
    // cycles, K250 gives 2048.
    const uint64_t cycles = ((uint64_t(kBitsPerByte) << 34) + frequency / 2) / frequency;
    // The outgoing byte was read from RAM when its time on the wire began and is captured here;
    // the received one is stored when that time is over.
    byte_.schedule_in(cycles, [this, mosi] {
        const uint8_t miso = wire(mosi);
        if (count_ < rx_max_ && !dma_.write(rx_ptr_ + count_, &miso, 1))
            warn_once(kNotRam, fmt::format("{}: RXD.PTR {:#010x} is not in RAM: the byte is lost", name(), rx_ptr_));
        ++count_;
        // Each AMOUNT stops at its own buffer's length while count_ runs on to the longer one.
        // With TX 1 and RX 3, TXD.AMOUNT stays 1 and RXD.AMOUNT reaches 3.
        if (count_ <= tx_max_) store(kTxdAmount, count_);
        if (count_ <= rx_max_) store(kRxdAmount, count_);
        // count_ is at least 1 here, so an empty buffer never matches; end() raises the event for
        // it.
        if (count_ == tx_max_) lines().raise(kEndTx);
        if (count_ == rx_max_) lines().raise(kEndRx);
        if (stopping_) return halt();
        // The pause begins only now, between bytes. If this was the last byte, END waits for
        // RESUME, whose next_byte() finds nothing left and calls end().
        if (suspending_) {
            suspending_ = false;
            suspended_ = true;
            return;
        }
        next_byte();
    });
}

void Spim::end() {
    // Cleared before the END_START shortcut below, as start() refuses to run while it is set.
    running_ = false;
    if (tx_max_ == 0) lines().raise(kEndTx);
    if (rx_max_ == 0) lines().raise(kEndRx);
    lines().raise(kEnd);
    if (reg(kShorts) & kShortsEndStart) start();
}

void Spim::halt() {
    // With TX 4 and RX 2, a stop after the fourth byte raises END and then STOPPED; after the
    // third, STOPPED alone.
    const bool done = count_ >= std::max(tx_max_, rx_max_);
    // A stopping_ left set would halt the next transfer after its first byte.
    running_ = stopping_ = suspending_ = suspended_ = false;
    if (done) lines().raise(kEnd);
    lines().raise(kStopped);
}

void Spim::on_task(uint32_t offset) {
    if (!enabled())
        return warn_once(kTaskWhileDisabled,
                         fmt::format("{}: task at {:#05x} while disabled: ignored", name(), offset));
    switch (offset) {
    case kTasksStart: return start();
    case kTasksStop:
        // With a byte on the wire the callback does the halting, once that byte is exchanged and
        // counted. Otherwise no callback is due, so STOP is answered at once.
        if (byte_.pending()) {
            stopping_ = true;
            return;
        }
        return halt();
    case kTasksSuspend:
        if (byte_.pending())
            suspending_ = true;
        else if (running_)
            suspended_ = true;
        return;
    case kTasksResume:
        // Without this check, a RESUME outside a pause would call next_byte() for a transfer that
        // is idle or still has a byte on the wire.
        if (!suspended_) return;
        suspended_ = false;
        return next_byte();
    }
}

void Spim::on_write(uint32_t offset, uint32_t value) {
    switch (offset) {
    case kInten:
        // The set register at 0x304 can only add enables, so all are cleared through 0x308 first.
        // With 0x42 enabled, writing 0x40 leaves 0x40.
        lines().write(0x308, 0xFFFFFFFF);
        lines().write(0x304, value);
        return;
    case kEnable:
        // Stored first, because enabled() reads the register back.
        store(kEnable, value);
        if (!enabled()) {
            // Disabling drops the transfer without STOPPED or END, and the byte on the wire is
            // neither exchanged nor counted.
            byte_.cancel();
            running_ = stopping_ = suspending_ = suspended_ = false;
        }
        return;
    }
}

uint32_t Spim::computed(uint32_t offset) const {
    (void)offset;  // INTEN
    // INTEN has no storage of its own: it reads back what the interrupt lines hold, including
    // changes made through INTENSET and INTENCLR.
    return lines().enabled();
}

void Spim::dump_state(std::string& out) const {
    // The counts and pointers are those of the latest transfer and remain after it has ended.
    out += fmt::format("  {}{} (byte {}, TX {} at {:#010x}, RX {} at {:#010x})\n", running_ ? "running" : "idle",
                       suspended_ ? ", suspended" : "", count_, tx_max_, tx_ptr_, rx_max_, rx_ptr_);
}

}  // namespace sim
