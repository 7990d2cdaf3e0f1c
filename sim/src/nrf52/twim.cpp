// TWIM. Each byte takes nine SCL periods (eight bits and the ACK); a START,
// a repeated START and a STOP take one each, which is this model's reading:
// the research notes give no figure for them. SCL runs at FREQUENCY * 16 MHz
// / 2^32, so K400 (0x06400000) gives 390.6 kHz, as erratum 219's note has
// it. LASTTX and LASTRX are raised as the last byte starts, and their shorts
// act once it is done. What the notes leave open is also this model's
// reading: after the last byte of a read with no STOP, STARTTX or SUSPEND to
// follow, the controller clocks in one more byte that has nowhere to go
// (OVERRUN); pins not connected (PSEL.CONNECT) reach no target, so the
// address is NACKed. Erratum 109 (DMA without the 64 MHz clock) is not modelled.
#include "nrf52/twim.h"

#include <fmt/core.h>

namespace sim {

namespace {

constexpr uint32_t kShortsLastTxStartRx = 1u << 7, kShortsLastTxSuspend = 1u << 8, kShortsLastTxStop = 1u << 9,
                   kShortsLastRxStartTx = 1u << 10, kShortsLastRxStop = 1u << 12;
constexpr uint32_t kShortsMask =
    kShortsLastTxStartRx | kShortsLastTxSuspend | kShortsLastTxStop | kShortsLastRxStartTx | kShortsLastRxStop;
constexpr uint32_t kPselDisconnected = 1u << 31;
constexpr uint32_t kFrequencyK250 = 0x04000000;
constexpr unsigned kBitsPerByte = 9, kBitsPerCondition = 1;
enum Warning : uint32_t { kTaskWhileDisabled = 0x1000, kNoClock, kNotRam };

constexpr Field kShortsFields[] = {
    {"LASTTX_STARTRX", 7, 1, "LASTTX starts a read (repeated START)"},
    {"LASTTX_SUSPEND", 8, 1, "LASTTX suspends"},
    {"LASTTX_STOP", 9, 1, "LASTTX stops"},
    {"LASTRX_STARTTX", 10, 1, "LASTRX starts a write (repeated START)"},
    {"LASTRX_STOP", 12, 1, "LASTRX stops"},
};
constexpr Field kErrorSrcFields[] = {
    {"OVERRUN", 0, 1, "A byte was received with the buffer full"},
    {"ANACK", 1, 1, "NACK after the address"},
    {"DNACK", 2, 1, "NACK after a data byte"},
};

using enum Access;
using T = Twim;
// clang-format off
constexpr Register kRegisters[] = {
    {.offset = T::kTasksStartRx, .name = "TASKS_STARTRX", .access = Task, .description = "Start a read"},
    {.offset = T::kTasksStartTx, .name = "TASKS_STARTTX", .access = Task, .description = "Start a write"},
    {.offset = T::kTasksStop, .name = "TASKS_STOP", .access = Task, .description = "STOP after the byte on the wire"},
    {.offset = T::kTasksSuspend, .name = "TASKS_SUSPEND", .access = Task, .description = "Suspend after the byte"},
    {.offset = T::kTasksResume, .name = "TASKS_RESUME", .access = Task, .description = "Resume"},
    {.offset = 0x104, .name = "EVENTS_STOPPED", .access = Event, .description = "The STOP is on the bus"},
    {.offset = 0x124, .name = "EVENTS_ERROR", .access = Event, .description = "A NACK or an overrun"},
    {.offset = 0x148, .name = "EVENTS_SUSPENDED", .access = Event, .description = "Suspended"},
    {.offset = 0x14C, .name = "EVENTS_RXSTARTED", .access = Event, .description = "RXD.PTR was taken"},
    {.offset = 0x150, .name = "EVENTS_TXSTARTED", .access = Event, .description = "TXD.PTR was taken"},
    {.offset = 0x15C, .name = "EVENTS_LASTRX", .access = Event, .description = "The last byte's read started"},
    {.offset = 0x160, .name = "EVENTS_LASTTX", .access = Event, .description = "The last byte's write started"},
    {.offset = T::kShorts, .name = "SHORTS", .access = ReadWrite, .write_mask = kShortsMask,
     .description = "Shortcuts between events and tasks", .fields = kShortsFields},
    {.offset = T::kInten, .name = "INTEN", .access = ReadWrite, .hooks = hook::kComputed | hook::kOnWrite,
     .description = "The interrupt enables, written whole"},
    intenset(),
    intenclr(),
    {.offset = T::kErrorSrc, .name = "ERRORSRC", .access = WriteOneToClear, .description = "Error source",
     .fields = kErrorSrcFields},
    {.offset = T::kEnable, .name = "ENABLE", .access = ReadWrite, .write_mask = 0xF, .hooks = hook::kOnWrite,
     .description = "6 enables the TWIM"},
    {.offset = T::kPselScl, .name = "PSEL.SCL", .access = ReadWrite, .reset = 0xFFFFFFFF,
     .write_mask = 0x8000001F, .description = "Pin of SCL", .fields = kEasyDmaPselFields},
    {.offset = T::kPselSda, .name = "PSEL.SDA", .access = ReadWrite, .reset = 0xFFFFFFFF,
     .write_mask = 0x8000001F, .description = "Pin of SDA", .fields = kEasyDmaPselFields},
    {.offset = T::kFrequency, .name = "FREQUENCY", .access = ReadWrite, .reset = kFrequencyK250,
     .description = "SCL: K100 0x01980000, K250 0x04000000, K400 0x06400000"},
    {.offset = T::kRxdPtr, .name = "RXD.PTR", .access = ReadWrite, .description = "Receive buffer (RAM)"},
    {.offset = T::kRxdMaxcnt, .name = "RXD.MAXCNT", .access = ReadWrite, .write_mask = 0xFF,
     .description = "Bytes to read"},
    {.offset = T::kRxdAmount, .name = "RXD.AMOUNT", .access = ReadOnly, .description = "Bytes read last"},
    {.offset = T::kRxdList, .name = "RXD.LIST", .access = ReadWrite, .write_mask = 0x3, .description = "List type",
     .fields = kEasyDmaListFields},
    {.offset = T::kTxdPtr, .name = "TXD.PTR", .access = ReadWrite, .description = "Transmit buffer (RAM)"},
    {.offset = T::kTxdMaxcnt, .name = "TXD.MAXCNT", .access = ReadWrite, .write_mask = 0xFF,
     .description = "Bytes to write"},
    {.offset = T::kTxdAmount, .name = "TXD.AMOUNT", .access = ReadOnly,
     .description = "Bytes written last, a NACKed one included"},
    {.offset = T::kTxdList, .name = "TXD.LIST", .access = ReadWrite, .write_mask = 0x3, .description = "List type",
     .fields = kEasyDmaListFields},
    {.offset = T::kAddress, .name = "ADDRESS", .access = ReadWrite, .write_mask = 0x7F,
     .description = "7-bit address of the target"},
};
// clang-format on

}  // namespace

const Model kTwimModel{"TWIM", "I2C controller with EasyDMA", kRegisters, make_model<Twim>};

Twim::Twim(const ModelContext& context) : Peripheral(context, kRegisters), i2c_(context.i2c), step_(context.events) {}

void Twim::reset_state() {
    step_.cancel();
    phase_ = Phase::Idle;
    next_ = Next::None;
    bus_open_ = stalled_ = read_ = false;
    target_ = nullptr;
    ptr_ = max_ = count_ = 0;
}

void Twim::clock(unsigned bits, EventQueue::Callback done) {
    const uint32_t frequency = reg(kFrequency);
    if (frequency == 0) return warn_once(kNoClock, name() + ": FREQUENCY 0: SCL does not run, nothing completes");
    if (i2c_.scl_held()) {
        stalled_ = true;  // the clock waits for SCL to go high, which it never does here
        return;
    }
    // One SCL period is 2^32 / FREQUENCY ticks of 16 MHz: 2^34 / FREQUENCY core cycles.
    const uint64_t cycles = ((uint64_t(bits) << 34) + frequency / 2) / frequency;
    step_.schedule_in(cycles, std::move(done));
}

void Twim::start(bool read) {
    const uint32_t ptr_reg = read ? kRxdPtr : kTxdPtr;
    ptr_ = reg(ptr_reg);
    max_ = reg(read ? kRxdMaxcnt : kTxdMaxcnt);
    count_ = 0;
    read_ = read;
    next_ = Next::None;
    store(read ? kRxdAmount : kTxdAmount, 0);
    if (reg(read ? kRxdList : kTxdList) == 1) store(ptr_reg, ptr_ + max_);
    lines().raise(read ? kRxStarted : kTxStarted);
    phase_ = Phase::Address;
    clock(kBitsPerCondition + kBitsPerByte, [this, read] { addressed(read); });
}

void Twim::addressed(bool read) {
    bus_open_ = true;
    const bool connected = !(reg(kPselScl) & kPselDisconnected) && !(reg(kPselSda) & kPselDisconnected);
    target_ = connected ? i2c_.at(uint8_t(reg(kAddress))) : nullptr;
    if (!target_ || !target_->start(read)) return fail(kErrorAnack);
    phase_ = read ? Phase::Rx : Phase::Tx;
    read ? receive_next() : send_next();
}

void Twim::send_next() {
    if (count_ == max_) {  // TXD.MAXCNT 0: the address alone
        lines().raise(kLastTx);
        return byte_done();
    }
    uint8_t byte = 0;
    if (!dma_.read(ptr_ + count_, &byte, 1)) {
        warn_once(kNotRam,
                  fmt::format("{}: buffer at {:#010x} is not in RAM: the transfer stops", name(), ptr_ + count_));
        return stop();
    }
    if (count_ + 1 == max_) lines().raise(kLastTx);
    clock(kBitsPerByte, [this, byte] {
        store(kTxdAmount, ++count_);
        if (!target_->write(byte)) return fail(kErrorDnack);
        byte_done();
    });
}

void Twim::receive_next() {
    if (count_ == max_) {
        lines().raise(kLastRx);
        return byte_done();
    }
    const bool last = count_ + 1 == max_;
    if (last) lines().raise(kLastRx);
    clock(kBitsPerByte, [this, last] {
        const uint8_t byte = target_->read(!last);  // the controller NACKs the buffer's last byte
        if (!dma_.write(ptr_ + count_, &byte, 1))
            warn_once(kNotRam,
                      fmt::format("{}: buffer at {:#010x} is not in RAM: the byte is lost", name(), ptr_ + count_));
        store(kRxdAmount, ++count_);
        byte_done();
    });
}

// After each byte: a pending task or short, else the next byte, else the
// bus waits (a write) or runs into an overrun (a read).
void Twim::byte_done() {
    const bool last = count_ == max_;
    if (last && next_ == Next::None) {
        const uint32_t shorts = reg(kShorts);
        if (phase_ == Phase::Tx)
            next_ = shorts & kShortsLastTxStartRx   ? Next::StartRx
                    : shorts & kShortsLastTxSuspend ? Next::Suspend
                    : shorts & kShortsLastTxStop    ? Next::Stop
                                                    : Next::None;
        else
            next_ = shorts & kShortsLastRxStartTx ? Next::StartTx
                    : shorts & kShortsLastRxStop  ? Next::Stop
                                                  : Next::None;
    }
    if (next_ != Next::None) return take(std::exchange(next_, Next::None));
    if (!last) return phase_ == Phase::Tx ? send_next() : receive_next();
    if (phase_ == Phase::Tx) {
        phase_ = Phase::Held;
        return;
    }
    clock(kBitsPerByte, [this] {
        target_->read(false);
        fail(kErrorOverrun);
    });
}

void Twim::take(Next next) {
    switch (next) {
    case Next::None: return;
    case Next::StartTx: return start(false);
    case Next::StartRx: return start(true);
    case Next::Suspend: phase_ = Phase::Suspended; return lines().raise(kSuspended);
    case Next::Stop: return stop();
    }
}

void Twim::fail(uint32_t source) {
    store(kErrorSrc, reg(kErrorSrc) | source);
    phase_ = Phase::Held;
    lines().raise(kError);
    if (next_ == Next::Stop || (reg(kShorts) & (kShortsLastTxStop | kShortsLastRxStop))) {
        next_ = Next::None;
        stop();
    }
}

void Twim::stop() {
    phase_ = Phase::Held;
    if (!bus_open_) {
        phase_ = Phase::Idle;
        return lines().raise(kStopped);
    }
    clock(kBitsPerCondition, [this] {
        if (target_) target_->stop();
        target_ = nullptr;
        bus_open_ = false;
        next_ = Next::None;  // a STOP asked for again while this one was on the wire
        phase_ = Phase::Idle;
        lines().raise(kStopped);
    });
}

void Twim::on_task(uint32_t offset) {
    if (!enabled())
        return warn_once(kTaskWhileDisabled,
                         fmt::format("{}: task at {:#05x} while disabled: ignored", name(), offset));
    const Next next = offset == kTasksStartTx   ? Next::StartTx
                      : offset == kTasksStartRx ? Next::StartRx
                      : offset == kTasksSuspend ? Next::Suspend
                      : offset == kTasksStop    ? Next::Stop
                                                : Next::None;
    if (offset == kTasksResume) {
        if (phase_ != Phase::Suspended) return;
        phase_ = read_ ? Phase::Rx : Phase::Tx;
        if (count_ == max_) {
            phase_ = Phase::Held;  // suspended after its last byte: the bus waits for a task
            return;
        }
        return read_ ? receive_next() : send_next();
    }
    if (byte_on_wire()) {
        if (!stalled_) next_ = next;  // with SCL held, nothing more reaches the bus
        return;
    }
    take(next);
}

void Twim::on_write(uint32_t offset, uint32_t value) {
    switch (offset) {
    case kInten:
        lines().write(0x308, 0xFFFFFFFF);
        lines().write(0x304, value);
        return;
    case kEnable:
        store(kEnable, value);
        if (!enabled()) {  // disabling abandons the transfer, a held bus included
            step_.cancel();
            phase_ = Phase::Idle;
            next_ = Next::None;
            bus_open_ = stalled_ = false;
            target_ = nullptr;
        }
        return;
    }
}

uint32_t Twim::computed(uint32_t offset) const {
    (void)offset;  // INTEN
    return lines().enabled();
}

void Twim::dump_state(std::string& out) const {
    constexpr const char* kPhases[] = {"idle", "address", "writing", "reading", "holding the bus", "suspended"};
    out += fmt::format("  {}{} ({} of {} at {:#010x}){}\n", kPhases[unsigned(phase_)], bus_open_ ? ", bus open" : "",
                       count_, max_, ptr_, stalled_ ? ", SCL held low" : "");
}

}  // namespace sim
