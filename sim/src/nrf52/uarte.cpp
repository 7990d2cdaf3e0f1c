// UARTE0. Bytes move between the line and RAM one at a time, each read
// from TXD.PTR as its frame starts and written to RXD.PTR as its stop bit
// arrives. What the research notes leave open is this model's reading: a
// MAXCNT of 0 ends at once (AMOUNT 0); STOPTX ends a transfer after the byte
// in flight (ENDTX, then TXSTOPPED); STOPRX ends the buffer with the bytes
// it has (ENDRX, no short) and gives RXTO one frame later; a buffer outside
// RAM is a warning, and its transfer ends. Hardware flow control is not
// modelled: nothing drives CTS, so CONFIG.HWFC warns and sends regardless.
#include "nrf52/uarte.h"

#include "nrf52/uart_frame.h"

#include <fmt/core.h>

namespace sim {

namespace {

// The bits end_rx() tests; SHORTS uses the same two as its write mask, so no other bit can be set.
constexpr uint32_t kShortsEndRxStartRx = 1u << 5, kShortsEndRxStopRx = 1u << 6;
constexpr uint32_t kErrorOverrun = 1u << 0;
constexpr uint32_t kConfigHwfc = 1u << 0;
// 0x04000000 is 1/64 of 2^32, and 16 MHz / 64 gives 250000 baud.
constexpr uint32_t kBaudrateReset = 0x04000000;
enum Warning : uint32_t { kTaskWhileDisabled = 0x1000, kRxLost, kRxNotRam, kTxNotRam, kTxNoClock, kTxBusy, kHwfc };

constexpr Field kShortsFields[] = {
    {"ENDRX_STARTRX", 5, 1, "ENDRX starts the receiver again"},
    {"ENDRX_STOPRX", 6, 1, "ENDRX stops the receiver"},
};
constexpr Field kErrorSrcFields[] = {
    {"OVERRUN", 0, 1, "A byte arrived with the receiver's FIFO full"},
    {"PARITY", 1, 1, "A character with bad parity arrived"},
    {"FRAMING", 2, 1, "No valid stop bit"},
    {"BREAK", 3, 1, "The line was held low longer than a frame"},
};
constexpr Field kEnableFields[] = {{"ENABLE", 0, 4, "8 enables the UARTE"}};
constexpr Field kConfigFields[] = {
    {"HWFC", 0, 1, "Hardware flow control"},
    {"PARITY", 1, 3, "0 excludes the parity bit, 7 includes it"},
};

using enum Access;
using U = Uarte;
// clang-format off
constexpr Register kRegisters[] = {
    {.offset = U::kTasksStartRx, .name = "TASKS_STARTRX", .access = Task, .description = "Start the receiver"},
    {.offset = U::kTasksStopRx, .name = "TASKS_STOPRX", .access = Task, .description = "Stop the receiver"},
    {.offset = U::kTasksStartTx, .name = "TASKS_STARTTX", .access = Task, .description = "Start a transfer"},
    {.offset = U::kTasksStopTx, .name = "TASKS_STOPTX", .access = Task, .description = "Stop the transmitter"},
    {.offset = U::kTasksFlushRx, .name = "TASKS_FLUSHRX", .access = Task,
     .description = "Move the receiver's FIFO into RXD.PTR"},
    {.offset = 0x100, .name = "EVENTS_CTS", .access = Event, .description = "CTS activated"},
    {.offset = 0x104, .name = "EVENTS_NCTS", .access = Event, .description = "CTS deactivated"},
    {.offset = 0x108, .name = "EVENTS_RXDRDY", .access = Event, .description = "A byte was received"},
    {.offset = 0x110, .name = "EVENTS_ENDRX", .access = Event, .description = "The receive buffer is filled"},
    {.offset = 0x11C, .name = "EVENTS_TXDRDY", .access = Event, .description = "A byte was sent"},
    {.offset = 0x120, .name = "EVENTS_ENDTX", .access = Event, .description = "The transmit buffer is sent"},
    {.offset = 0x124, .name = "EVENTS_ERROR", .access = Event, .description = "An error was found"},
    {.offset = 0x144, .name = "EVENTS_RXTO", .access = Event, .description = "Receiver timeout"},
    {.offset = 0x14C, .name = "EVENTS_RXSTARTED", .access = Event, .description = "RXD.PTR was taken"},
    {.offset = 0x150, .name = "EVENTS_TXSTARTED", .access = Event, .description = "TXD.PTR was taken"},
    {.offset = 0x158, .name = "EVENTS_TXSTOPPED", .access = Event, .description = "The transmitter stopped"},
    {.offset = U::kShorts, .name = "SHORTS", .access = ReadWrite, .write_mask = kShortsEndRxStartRx | kShortsEndRxStopRx,
     .description = "Shortcuts between events and tasks", .fields = kShortsFields},
    {.offset = U::kInten, .name = "INTEN", .access = ReadWrite, .hooks = hook::kComputed | hook::kOnWrite,
     .description = "The interrupt enables, written whole"},
    intenset(),
    intenclr(),
    {.offset = U::kErrorSrc, .name = "ERRORSRC", .access = WriteOneToClear, .description = "Error source",
     .fields = kErrorSrcFields},
    {.offset = U::kEnable, .name = "ENABLE", .access = ReadWrite, .write_mask = 0xF, .hooks = hook::kOnWrite,
     .description = "Enable the UARTE", .fields = kEnableFields},
    {.offset = 0x508, .name = "PSEL.RTS", .access = ReadWrite, .reset = 0xFFFFFFFF, .description = "Pin of RTS"},
    {.offset = 0x50C, .name = "PSEL.TXD", .access = ReadWrite, .reset = 0xFFFFFFFF, .description = "Pin of TXD"},
    {.offset = 0x510, .name = "PSEL.CTS", .access = ReadWrite, .reset = 0xFFFFFFFF, .description = "Pin of CTS"},
    {.offset = 0x514, .name = "PSEL.RXD", .access = ReadWrite, .reset = 0xFFFFFFFF, .description = "Pin of RXD"},
    {.offset = U::kBaudrate, .name = "BAUDRATE", .access = ReadWrite, .reset = kBaudrateReset,
     .description = "Baud rate: BAUDRATE * 16 MHz / 2^32"},
    {.offset = U::kRxdPtr, .name = "RXD.PTR", .access = ReadWrite, .description = "Receive buffer (RAM)"},
    {.offset = U::kRxdMaxcnt, .name = "RXD.MAXCNT", .access = ReadWrite, .write_mask = 0xFF,
     .description = "Bytes in the receive buffer"},
    {.offset = U::kRxdAmount, .name = "RXD.AMOUNT", .access = ReadOnly,
     .description = "Bytes received in the last buffer"},
    {.offset = U::kTxdPtr, .name = "TXD.PTR", .access = ReadWrite, .description = "Transmit buffer (RAM)"},
    {.offset = U::kTxdMaxcnt, .name = "TXD.MAXCNT", .access = ReadWrite, .write_mask = 0xFF,
     .description = "Bytes in the transmit buffer"},
    {.offset = U::kTxdAmount, .name = "TXD.AMOUNT", .access = ReadOnly,
     .description = "Bytes sent in the last transfer"},
    {.offset = U::kConfig, .name = "CONFIG", .access = ReadWrite, .write_mask = 0xF, .hooks = hook::kOnWrite,
     .description = "Parity and hardware flow control", .fields = kConfigFields},
};
// clang-format on

}  // namespace

const Model kUarteModel{"UARTE", "UART with EasyDMA", kRegisters, make_model<Uarte>};

Uarte::Uarte(const ModelContext& context)
    : Peripheral(context, kRegisters), rx_timeout_(context.events), tx_byte_(context.events) {}

// Cancelling both events comes first: a byte callback left in the queue would count itself into
// the cleared transfer state. The line callbacks are not touched.
void Uarte::reset_state() {
    rx_timeout_.cancel();
    tx_byte_.cancel();
    rx_on_ = rx_buffer_ = tx_on_ = tx_stopping_ = false;
    rx_ptr_ = rx_max_ = rx_count_ = tx_ptr_ = tx_max_ = tx_count_ = 0;
    rx_fifo_.clear();
    tx_bytes_ = rx_bytes_ = rx_overruns_ = 0;
}

std::optional<uint64_t> Uarte::frame_cycles() const { return uart_frame_cycles(reg(kBaudrate), reg(kConfig)); }

// Only scheduled events count. A receive buffer that is open and waiting for bytes does not make
// the UARTE busy, since nothing will happen until the line delivers one.
bool Uarte::busy() const { return tx_byte_.pending() || rx_timeout_.pending(); }

// A byte goes straight to RAM while a buffer is open, and into the FIFO between buffers, where the
// next STARTRX or FLUSHRX collects it.
void Uarte::receive(uint8_t byte) {
    if (!receiving()) {
        return warn_once(kRxLost,
                         fmt::format("{}: byte {:#04x} arrived while the receiver is not started: lost", name(), byte));
    }
    ++rx_bytes_;
    // Passing the FIFO by keeps the byte order, because start_rx() empties the FIFO before it
    // leaves a buffer open.
    if (rx_buffer_) return take(byte);
    // When the FIFO is full the arriving byte is dropped and the waiting ones are kept, the
    // reverse of UART0, which drops its oldest. The dropped byte has already been counted in
    // rx_bytes_.
    if (rx_fifo_.size() == kRxFifoDepth) {
        ++rx_overruns_;
        store(kErrorSrc, reg(kErrorSrc) | kErrorOverrun);
        return lines().raise(kError);
    }
    rx_fifo_.push_back(byte);
    lines().raise(kRxdRdy);
}

// Stores one byte in the open buffer, whether it comes from the line or from the FIFO.
void Uarte::take(uint8_t byte) {
    if (!dma_.write(rx_ptr_ + rx_count_, &byte, 1))
        warn_once(kRxNotRam,
                  fmt::format("{}: RXD.PTR {:#010x} is not in RAM: received bytes are lost", name(), rx_ptr_));
    // The count moves on even if the write failed, so a buffer outside RAM still fills up and
    // reaches ENDRX.
    ++rx_count_;
    lines().raise(kRxdRdy);
    // Equality is enough: the count starts at 0 and grows by one, and start_rx() ends a buffer of
    // size 0 before any byte is taken.
    if (rx_count_ == rx_max_) end_rx();
}

void Uarte::start_rx() {
    // The receiver is on again, so an RXTO still due from an earlier STOPRX must not arrive.
    rx_timeout_.cancel();
    // Pointer and size are copied here and the registers not read again for this buffer, so
    // firmware can set up the next buffer as soon as RXSTARTED is raised.
    rx_ptr_ = reg(kRxdPtr);
    rx_max_ = reg(kRxdMaxcnt);
    rx_count_ = 0;
    rx_buffer_ = true;
    // False for a first STARTRX, true when the ENDRX_STARTRX short or a second STARTRX opens a new
    // buffer on a running receiver.
    const bool was_on = std::exchange(rx_on_, true);
    lines().raise(kRxStarted);
    if (rx_max_ == 0) return end_rx();
    // take() can end the buffer, so rx_buffer_ is tested before each byte. With five bytes
    // waiting, MAXCNT 2 and no shorts, two move to RAM, ENDRX is raised and three stay in the
    // FIFO.
    while (rx_buffer_ && !rx_fifo_.empty()) {
        const uint8_t byte = rx_fifo_.front();
        rx_fifo_.pop_front();
        take(byte);
    }
    // Called last, so that bytes sent in answer to it come after those that waited in the FIFO.
    if (!was_on && on_receiver_started) on_receiver_started();
}

// Closes the buffer before anything is raised, and stores AMOUNT before ENDRX so that firmware
// handling the event finds the final count.
void Uarte::end_rx() {
    rx_buffer_ = false;
    store(kRxdAmount, rx_count_);
    lines().raise(kEndRx);
    if (!rx_on_) return;  // STOPRX ended the buffer: no short
    // STOPRX is tested first, so it wins if both shorts are set. The buffer is already closed by
    // now, so the task raises no second ENDRX and goes on to schedule RXTO.
    if (reg(kShorts) & kShortsEndRxStopRx) return on_task(kTasksStopRx);
    if (reg(kShorts) & kShortsEndRxStartRx) start_rx();
}

void Uarte::start_tx() {
    if (tx_on_) return warn_once(kTxBusy, name() + ": STARTTX during a transfer: ignored");
    tx_on_ = true;
    // As on the receive side, the transfer works from these copies, and TXD.PTR and TXD.MAXCNT may
    // be rewritten once TXSTARTED is raised.
    tx_ptr_ = reg(kTxdPtr);
    tx_max_ = reg(kTxdMaxcnt);
    tx_count_ = 0;
    lines().raise(kTxStarted);
    // Without this, send_next() would send a byte, and the count, then 1, would already be past
    // the 0 it is compared with.
    if (tx_max_ == 0) return end_tx();
    send_next();
}

// Sends one byte and calls itself from that byte's completion, so one event at a time is pending
// and frames follow each other without a gap. If the read fails, the transfer ends with AMOUNT at
// the bytes sent so far.
void Uarte::send_next() {
    uint8_t byte = 0;
    if (!dma_.read(tx_ptr_ + tx_count_, &byte, 1)) {
        warn_once(kTxNotRam, fmt::format("{}: TXD.PTR {:#010x} is not in RAM: the transfer ends", name(), tx_ptr_));
        return end_tx();
    }
    // Taken anew for each byte: a change of BAUDRATE or parity applies from the next frame, not
    // the one in flight.
    auto frame = frame_cycles();
    if (!frame) return warn_once(kTxNoClock, name() + ": STARTTX with BAUDRATE 0: nothing is ever sent");
    tx_byte_.schedule_in(*frame, [this, byte] {
        ++tx_count_;
        ++tx_bytes_;
        if (on_transmit) on_transmit(byte);
        lines().raise(kTxdRdy);
        // A stop request is looked at only once the byte is counted and delivered. With MAXCNT 10
        // and STOPTX during the fourth byte, the transfer ends with AMOUNT 4.
        if (tx_stopping_ || tx_count_ == tx_max_) return end_tx();
        send_next();
    });
}

void Uarte::end_tx() {
    tx_on_ = false;
    store(kTxdAmount, tx_count_);
    lines().raise(kEndTx);
    // The request is cleared as it is read; left set, it would cut the next transfer short after
    // its first byte.
    if (std::exchange(tx_stopping_, false)) lines().raise(kTxStopped);
}

void Uarte::on_task(uint32_t offset) {
    if (!enabled())
        return warn_once(kTaskWhileDisabled,
                         fmt::format("{}: task at {:#05x} while disabled: ignored", name(), offset));
    switch (offset) {
    case kTasksStartRx: return start_rx();
    case kTasksStopRx:
        if (!rx_on_) return;
        // Cleared before end_rx(), which takes it as the sign to skip the shorts. Otherwise
        // ENDRX_STARTRX would open a new buffer in the middle of the stop.
        rx_on_ = false;
        if (rx_buffer_) end_rx();
        // One frame after the stop, or with no delay when BAUDRATE is 0 and there is no frame
        // time.
        rx_timeout_.schedule_in(frame_cycles().value_or(0), [this] { lines().raise(kRxto); });
        return;
    case kTasksStartTx: return start_tx();
    case kTasksStopTx:
        if (tx_on_) {
            tx_stopping_ = true;  // after the byte in flight
            return;
        }
        // With no transfer running there is no byte to wait for, so TXSTOPPED comes at once and
        // without ENDTX.
        return lines().raise(kTxStopped);
    case kTasksFlushRx: {
        // With an empty FIFO, AMOUNT keeps its value (nrfx's note).
        rx_ptr_ = reg(kRxdPtr);
        rx_max_ = reg(kRxdMaxcnt);
        if (!rx_fifo_.empty()) {
            rx_count_ = 0;
            // Bytes that do not fit stay for a later flush or STARTRX: with five waiting and
            // MAXCNT 3, AMOUNT becomes 3 and two remain.
            while (rx_count_ < rx_max_ && !rx_fifo_.empty()) {
                const uint8_t byte = rx_fifo_.front();
                rx_fifo_.pop_front();
                if (!dma_.write(rx_ptr_ + rx_count_, &byte, 1))
                    warn_once(kRxNotRam, fmt::format("{}: RXD.PTR {:#010x} is not in RAM", name(), rx_ptr_));
                ++rx_count_;
            }
            store(kRxdAmount, rx_count_);
        }
        // Raised directly rather than through end_rx(), so a flush triggers neither short. It
        // comes even when the FIFO was empty, so firmware waiting for ENDRX is not left hanging.
        return lines().raise(kEndRx);
    }
    }
}

// Anything but the enabling value abandons both directions silently: no ENDRX, ENDTX, RXTO or
// TXSTOPPED follows, the byte in flight never reaches the line, and the AMOUNT registers keep
// their old values.
void Uarte::set_enable(uint32_t value) {
    store(kEnable, value);
    if (enabled()) return;
    rx_timeout_.cancel();
    tx_byte_.cancel();
    rx_on_ = rx_buffer_ = tx_on_ = tx_stopping_ = false;
    rx_fifo_.clear();
}

void Uarte::on_write(uint32_t offset, uint32_t value) {
    switch (offset) {
    case kInten:
        // INTEN replaces the whole set, so all enables are cleared through INTENCLR before the new
        // ones are set through INTENSET. With 0x10 enabled, writing 0x100 must leave 0x100, not
        // 0x110.
        lines().write(0x308, 0xFFFFFFFF);
        lines().write(0x304, value);
        return;
    case kEnable: return set_enable(value);
    case kConfig:
        // frame_cycles() reads the parity setting back from CONFIG, so it must be stored whether
        // or not HWFC is set.
        store(kConfig, value);
        if (value & kConfigHwfc)
            warn_once(kHwfc, name() + ": CONFIG.HWFC: flow control is not modelled (CTS is never driven)");
        return;
    }
}

// The offset is ignored, so another computed register would need a test here to avoid reading as
// the interrupt enables.
uint32_t Uarte::computed(uint32_t offset) const {
    (void)offset;  // INTEN
    return lines().enabled();
}

// Counts and pointers are not cleared when a transfer ends, so next to "off" or "idle" they
// describe the last one.
void Uarte::dump_state(std::string& out) const {
    out += fmt::format("  RX {}{} ({} of {} at {:#010x}), FIFO {}/{}  TX {} ({} of {} at {:#010x})\n",
                       rx_on_ ? "on" : "off", rx_buffer_ ? ", buffer" : "", rx_count_, rx_max_, rx_ptr_,
                       rx_fifo_.size(), kRxFifoDepth, tx_on_ ? "sending" : "idle", tx_count_, tx_max_, tx_ptr_);
    out += fmt::format("  sent {} received {} overruns {}\n", tx_bytes_, rx_bytes_, rx_overruns_);
}

}  // namespace sim
