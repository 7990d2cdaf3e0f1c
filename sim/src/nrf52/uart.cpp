// UART0, frames timed as nrf52/uart_frame.h says. A byte in flight
// finishes after STOPTX; disabling the UART abandons it and empties the
// receive FIFO. ENABLE = 8 hands the slot to UARTE0 (nrf52/uarte.h).
#include "nrf52/uart.h"

#include "nrf52/uart_frame.h"

#include <fmt/core.h>

namespace sim {

namespace {

// The keys start at 0x1000, above every register offset in the table below, the highest of which
// is 0x56C.
enum Warning : uint32_t { kTaskWhileDisabled = 0x1000, kTxdNotStarted, kTxdBusy, kTxdNoClock, kRxLost };

constexpr Field kShortsFields[] = {
    {"CTS_STARTRX", 3, 1, "CTS event starts the receiver"},
    {"NCTS_STOPRX", 4, 1, "NCTS event stops the receiver"},
};
constexpr Field kErrorSrcFields[] = {
    {"OVERRUN", 0, 1, "A start bit arrived while RXD still held unread data"},
    {"PARITY", 1, 1, "A character with bad parity arrived"},
    {"FRAMING", 2, 1, "No valid stop bit"},
    {"BREAK", 3, 1, "The line was held low longer than a frame"},
};
constexpr Field kEnableFields[] = {{"ENABLE", 0, 4, "4 enables the UART"}};
constexpr Field kConfigFields[] = {
    {"HWFC", 0, 1, "Hardware flow control"},
    {"PARITY", 1, 3, "0 excludes the parity bit, 7 includes it"},
};

using enum Access;
// clang-format off
constexpr Register kRegisters[] = {
    {.offset = Uart::kTasksStartRx, .name = "TASKS_STARTRX", .access = Task, .description = "Start the receiver"},
    {.offset = Uart::kTasksStopRx, .name = "TASKS_STOPRX", .access = Task, .description = "Stop the receiver"},
    {.offset = Uart::kTasksStartTx, .name = "TASKS_STARTTX", .access = Task, .description = "Start the transmitter"},
    {.offset = Uart::kTasksStopTx, .name = "TASKS_STOPTX", .access = Task, .description = "Stop the transmitter"},
    {.offset = Uart::kTasksSuspend, .name = "TASKS_SUSPEND", .access = Task, .description = "Suspend the UART"},
    {.offset = 0x100, .name = "EVENTS_CTS", .access = Event, .description = "CTS activated"},
    {.offset = 0x104, .name = "EVENTS_NCTS", .access = Event, .description = "CTS deactivated"},
    {.offset = Uart::kEventsRxdRdy, .name = "EVENTS_RXDRDY", .access = Event, .description = "A byte is in RXD"},
    {.offset = Uart::kEventsTxdRdy, .name = "EVENTS_TXDRDY", .access = Event, .description = "A byte was sent"},
    {.offset = Uart::kEventsError, .name = "EVENTS_ERROR", .access = Event, .description = "An error was found"},
    {.offset = Uart::kEventsRxto, .name = "EVENTS_RXTO", .access = Event, .description = "Receiver timeout"},
    {.offset = Uart::kShorts, .name = "SHORTS", .access = ReadWrite, .write_mask = 0x18,
     .description = "Shortcuts between events and tasks", .fields = kShortsFields},
    intenset(),
    intenclr(),
    {.offset = Uart::kErrorSrc, .name = "ERRORSRC", .access = WriteOneToClear, .description = "Error source",
     .fields = kErrorSrcFields},
    {.offset = Uart::kEnable, .name = "ENABLE", .access = ReadWrite, .write_mask = 0xF, .hooks = hook::kOnWrite,
     .description = "Enable the UART", .fields = kEnableFields},
    {.offset = Uart::kPselRts, .name = "PSELRTS", .access = ReadWrite, .reset = 0xFFFFFFFF,
     .description = "Pin of RTS"},
    {.offset = Uart::kPselTxd, .name = "PSELTXD", .access = ReadWrite, .reset = 0xFFFFFFFF,
     .description = "Pin of TXD"},
    {.offset = Uart::kPselCts, .name = "PSELCTS", .access = ReadWrite, .reset = 0xFFFFFFFF,
     .description = "Pin of CTS"},
    {.offset = Uart::kPselRxd, .name = "PSELRXD", .access = ReadWrite, .reset = 0xFFFFFFFF,
     .description = "Pin of RXD"},
    {.offset = Uart::kRxd, .name = "RXD", .access = ReadOnly, .hooks = hook::kComputed,
     .description = "The received byte; reading takes the next one from the FIFO"},
    {.offset = Uart::kTxd, .name = "TXD", .access = ReadWrite, .hooks = hook::kOnWrite,
     .description = "The byte to send (reads 0)"},
    {.offset = Uart::kBaudrate, .name = "BAUDRATE", .access = ReadWrite, .reset = Uart::kBaudrateReset,
     .description = "Baud rate: BAUDRATE * 16 MHz / 2^32"},
    {.offset = Uart::kConfig, .name = "CONFIG", .access = ReadWrite, .write_mask = 0xF,
     .description = "Parity and hardware flow control", .fields = kConfigFields},
};
// clang-format on

}  // namespace

const Model kUartModel{"UART", "Universal asynchronous receiver/transmitter", kRegisters, make_model<Uart>};

Uart::Uart(const ModelContext& context)
    : Peripheral(context, kRegisters), tx_done_(context.events), rx_timeout_(context.events) {}

// Both events are cancelled first so that nothing scheduled before the reset can raise TXDRDY or
// RXTO after it. The line callbacks are left as they are, so whatever is attached to the line
// stays attached.
void Uart::reset_state() {
    tx_done_.cancel();
    rx_timeout_.cancel();
    tx_started_ = rx_started_ = false;
    rx_fifo_.clear();
    rxd_ = 0;
    tx_bytes_ = rx_bytes_ = rx_overruns_ = rx_lost_ = 0;
}

// Worked out afresh from the registers on each call. At the reset BAUDRATE of 0x04000000 without
// parity, ten bits take 10 * 64 * 4 = 2560 core cycles; the parity bit makes that 2816.
std::optional<uint64_t> Uart::frame_cycles() const { return uart_frame_cycles(reg(kBaudrate), reg(kConfig)); }

bool Uart::busy() const { return tx_done_.pending() || rx_timeout_.pending(); }

// Every byte refused here adds to rx_lost_, while the warning is given once, so the counter in the
// dump is the one to trust for how many were lost.
void Uart::receive(uint8_t byte) {
    if (!receiving()) {
        ++rx_lost_;
        warn_once(kRxLost,
                  fmt::format("{}: byte {:#04x} arrived while the receiver is not started: lost", name(), byte));
        return;
    }
    ++rx_bytes_;
    // The front of the FIFO is RXD: RXDRDY comes when a byte moves into it,
    // here when it arrives to an empty FIFO or pushes the oldest out, and
    // otherwise when a read of RXD brings the next one in.
    bool into_rxd = rx_fifo_.empty();
    // The pop comes before the push, so the FIFO never grows past its depth. With bytes 1 to 6
    // unread, byte 7 drops 1 and leaves 2 to 7; the front has changed, hence RXDRDY although the
    // FIFO was not empty.
    if (rx_fifo_.size() == kRxFifoDepth) {
        rx_fifo_.pop_front();
        ++rx_overruns_;
        store(kErrorSrc, reg(kErrorSrc) | kErrorOverrun);
        lines().raise(kError);
        into_rxd = true;
    }
    rx_fifo_.push_back(byte);
    if (into_rxd) lines().raise(kRxdRdy);
}

// Shows what RXD holds without taking it from the FIFO; read_computed() is the one that consumes.
// With the FIFO empty both give the byte read last.
uint32_t Uart::computed(uint32_t) const { return rx_fifo_.empty() ? rxd_ : rx_fifo_.front(); }

// With A and B waiting, the first read returns A and raises RXDRDY because B moved to the front.
// The second returns B and raises nothing, and a third returns B again.
uint32_t Uart::read_computed(uint32_t) {
    if (!rx_fifo_.empty()) {
        rxd_ = rx_fifo_.front();
        rx_fifo_.pop_front();
        if (!rx_fifo_.empty()) lines().raise(kRxdRdy);
    }
    return rxd_;
}

// There is no transmit queue: a byte is either scheduled at once or dropped with a warning.
// Firmware therefore has to wait for TXDRDY before it writes the next one.
void Uart::write_txd(uint32_t value) {
    uint8_t byte = value & 0xFF;
    if (!enabled() || !tx_started_)
        return warn_once(kTxdNotStarted, fmt::format("{}: TXD {:#04x} written before STARTTX: ignored", name(), byte));
    if (tx_done_.pending())
        return warn_once(kTxdBusy,
                         fmt::format("{}: TXD {:#04x} written while a byte is being sent: ignored", name(), byte));
    auto frame = frame_cycles();
    if (!frame) return warn_once(kTxdNoClock, name() + ": TXD written with BAUDRATE 0: the byte is never sent");
    // The byte and the frame length are fixed here, so a later change of BAUDRATE or CONFIG does
    // not touch the byte in flight. STOPTX only clears tx_started_, which is why this event still
    // completes.
    tx_done_.schedule_in(*frame, [this, byte] { finish_transmit(byte); });
}

// The line gets the byte before TXDRDY is raised, so firmware reacting to the event cannot
// overtake it. With no on_transmit set the byte is still counted and the event still comes.
void Uart::finish_transmit(uint8_t byte) {
    ++tx_bytes_;
    if (on_transmit) on_transmit(byte);
    lines().raise(kTxdRdy);
}

void Uart::on_task(uint32_t offset) {
    // SUSPEND passes this check because it changes no state: it is reported as an unknown write
    // whether the UART is enabled or not.
    if (!enabled() && offset != kTasksSuspend)
        return warn_once(kTaskWhileDisabled,
                         fmt::format("{}: task at {:#05x} while disabled: ignored", name(), offset));
    switch (offset) {
    case kTasksStartRx:
        // A repeated STARTRX must not call on_receiver_started again, as the callback marks the
        // change from stopped to started.
        if (rx_started_) return;
        rx_started_ = true;
        if (on_receiver_started) on_receiver_started();
        return;
    case kTasksStopRx:
        rx_started_ = false;
        // RXTO follows one frame after STOPRX, or with no delay when BAUDRATE is 0 and no frame
        // time exists. Bytes already in the FIFO stay readable, but those arriving from now on are
        // lost.
        rx_timeout_.schedule_in(frame_cycles().value_or(0), [this] { lines().raise(kRxto); });
        return;
    case kTasksStartTx: tx_started_ = true; return;
    case kTasksStopTx: tx_started_ = false; return;
    case kTasksSuspend: return unknown_write(offset, 1);
    }
}

// TXD and ENABLE are the registers given kOnWrite in the table above, so whatever is not TXD is
// taken as ENABLE. Another register with that hook needs its own branch here, or its value would
// land in ENABLE.
void Uart::on_write(uint32_t offset, uint32_t value) {
    if (offset == kTxd) return write_txd(value);
    set_enable(value);
}

// The value is stored first because enabled() reads the register back. Writing 4 again while
// enabled disturbs nothing; any other value, 8 included, drops the started flags, so STARTTX and
// STARTRX are needed again after enabling. The counters and the last byte read survive.
void Uart::set_enable(uint32_t value) {
    store(kEnable, value);
    if (enabled()) return;
    tx_done_.cancel();
    rx_timeout_.cancel();
    tx_started_ = rx_started_ = false;
    rx_fifo_.clear();
}

// RXD here is the byte firmware read last, not the front of the FIFO that a read would return
// next.
void Uart::dump_state(std::string& out) const {
    out += fmt::format("  TX {}{}  RX {}  FIFO {}/{}  RXD={:#04x}\n", tx_started_ ? "started" : "stopped",
                       tx_done_.pending() ? " (sending)" : "", rx_started_ ? "started" : "stopped", rx_fifo_.size(),
                       kRxFifoDepth, rxd_);
    out += fmt::format("  sent {} received {} overruns {} lost {}\n", tx_bytes_, rx_bytes_, rx_overruns_, rx_lost_);
}

}  // namespace sim
