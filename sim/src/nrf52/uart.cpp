// UART0. The baud generator adds BAUDRATE to a 32-bit accumulator at 16 MHz,
// so the rate is BAUDRATE * 16 MHz / 2^32 (0x01D7E000 gives 115203 baud);
// a frame is a start bit, 8 data bits, the parity bit if enabled and one
// stop bit. A byte in flight finishes after STOPTX; disabling the UART
// abandons it and empties the receive FIFO.
#include "nrf52/uart.h"

#include "nrf52/core_clock.h"

#include <fmt/core.h>

namespace sim {

namespace {
constexpr uint32_t kImplementedEvents = (1u << Uart::kCts) | (1u << Uart::kNcts) | (1u << Uart::kRxdRdy) |
                                        (1u << Uart::kTxdRdy) | (1u << Uart::kError) | (1u << Uart::kRxto);
// CONFIG bits 1 to 3; any of them set makes the frame one bit longer.
constexpr uint32_t kConfigParityMask = 0x7u << 1;
constexpr uint64_t kBaudGeneratorHz = 16'000'000;
constexpr uint32_t kEnableUarte = 8;
// One warn_once key for each condition, so a report of one does not silence the others.
enum Warning : uint32_t { kTaskWhileDisabled = 0x1000, kTxdNotStarted, kTxdBusy, kTxdNoClock, kRxLost, kUarte };
}  // namespace

Uart::Uart(EventQueue& events, IrqSink& irq, unsigned line, const WarningSink& warn)
    : Peripheral("UART0", 0x1000, warn), lines_(irq, line, kImplementedEvents), tx_done_(events), rx_timeout_(events) {
    // The member initialisers leave the PSEL registers at 0, and reset() gives them their real
    // reset value. The qualified call makes plain that no override runs from the constructor.
    Uart::reset();
}

// Pending completions are cancelled, so a byte in flight never reaches on_transmit. The two hooks
// themselves stay installed.
void Uart::reset() {
    tx_done_.cancel();
    rx_timeout_.cancel();
    lines_.reset();
    enable_ = shorts_ = errorsrc_ = config_ = 0;
    psel_rts_ = psel_txd_ = psel_cts_ = psel_rxd_ = 0xFFFFFFFF;
    baudrate_ = kBaudrateReset;
    tx_started_ = rx_started_ = false;
    rx_fifo_.clear();
    rxd_ = 0;
    tx_bytes_ = rx_bytes_ = rx_overruns_ = rx_lost_ = 0;
}

// BAUDRATE 0 is turned away first, as it would be a division by zero. Without parity, 0x01D7E000
// at 64 MHz gives 10 * 2^32 * 4 / 30924800, about 5555.4, so 5555 cycles.
std::optional<uint64_t> Uart::frame_cycles() const {
    if (baudrate_ == 0) return std::nullopt;
    // Start bit, 8 data bits and stop bit make 10; parity makes 11.
    uint64_t bits = (config_ & kConfigParityMask) ? 11 : 10;
    // A frame lasts bits / (BAUDRATE * 16 MHz / 2^32) seconds, rounded to core cycles.
    static_assert(kCoreClock.hz % kBaudGeneratorHz == 0);
    // Needs the core clock to be a whole multiple of 16 MHz, which the assertion above enforces.
    // The largest product, 11 * 2^32 * 4, is far below 2^64.
    uint64_t scaled = (bits << 32) * (kCoreClock.hz / kBaudGeneratorHz);
    // Adding half the divisor rounds to the nearest cycle instead of down.
    return (scaled + baudrate_ / 2) / baudrate_;
}

// Bytes waiting in the receive FIFO do not count, since they wait for firmware and not for time to
// pass.
bool Uart::busy() const { return tx_done_.pending() || rx_timeout_.pending(); }

void Uart::receive(uint8_t byte) {
    if (!receiving()) {
        ++rx_lost_;
        warn_once(kRxLost, fmt::format("UART0: byte {:#04x} arrived while the receiver is not started: lost", byte));
        return;
    }
    ++rx_bytes_;
    // Dropping the oldest byte before the push keeps the FIFO at six at most. The new byte still
    // counts as received and still raises RXDRDY below.
    if (rx_fifo_.size() == kRxFifoDepth) {
        rx_fifo_.pop_front();
        ++rx_overruns_;
        errorsrc_ |= kErrorOverrun;
        lines_.raise(kError);
    }
    rx_fifo_.push_back(byte);
    lines_.raise(kRxdRdy);
}

// Reading RXD consumes a byte, so it must be called only for a register read by firmware. With the
// FIFO empty it returns the last byte again.
uint32_t Uart::read_rxd() {
    if (!rx_fifo_.empty()) {
        rxd_ = rx_fifo_.front();
        rx_fifo_.pop_front();
        // Raises RXDRDY again for the next byte, so a handler that clears the event and then reads
        // one byte per event still drains the FIFO.
        if (!rx_fifo_.empty()) lines_.raise(kRxdRdy);
    }
    return rxd_;
}

void Uart::write_txd(uint32_t value) {
    uint8_t byte = value & 0xFF;
    // The checks go from receiver of the write to clock: transmitter started, no byte in flight,
    // baud generator running. A refused byte is dropped, not queued, so firmware must wait for
    // TXDRDY between bytes.
    if (!enabled() || !tx_started_)
        return warn_once(kTxdNotStarted, fmt::format("UART0: TXD {:#04x} written before STARTTX: ignored", byte));
    if (tx_done_.pending())
        return warn_once(kTxdBusy, fmt::format("UART0: TXD {:#04x} written while a byte is being sent: ignored", byte));
    auto frame = frame_cycles();
    if (!frame)
        return warn_once(kTxdNoClock, "UART0: TXD written with BAUDRATE 0: the byte is never sent");
    // The byte is captured now and the frame time is fixed now; a later BAUDRATE write affects
    // only the next byte.
    tx_done_.schedule_in(*frame, [this, byte] { finish_transmit(byte); });
}

// Does not look at tx_started_, which is how a byte in flight survives STOPTX. The hook gets the
// byte before TXDRDY is raised.
void Uart::finish_transmit(uint8_t byte) {
    ++tx_bytes_;
    if (on_transmit) on_transmit(byte);
    lines_.raise(kTxdRdy);
}

void Uart::run_task(uint32_t offset) {
    // SUSPEND passes this check so that it is reported as unmodelled even while the UART is
    // disabled.
    if (!enabled() && offset != kTasksSuspend)
        return warn_once(kTaskWhileDisabled, fmt::format("UART0: task at {:#05x} while disabled: ignored", offset));
    switch (offset) {
    case kTasksStartRx:
        // A repeated STARTRX must not call the hook a second time.
        if (rx_started_) return;
        // Set before the hook runs, so that a hook which calls receive() at once finds the
        // receiver listening.
        rx_started_ = true;
        if (on_receiver_started) on_receiver_started();
        return;
    case kTasksStopRx: {
        rx_started_ = false;
        // RXTO follows one frame after STOPRX, or with no delay when BAUDRATE is 0 and a frame has
        // no length. The FIFO is kept, so bytes already received can still be read.
        rx_timeout_.schedule_in(frame_cycles().value_or(0), [this] { lines_.raise(kRxto); });
        return;
    }
    case kTasksStartTx: tx_started_ = true; return;
    case kTasksStopTx: tx_started_ = false; return;
    case kTasksSuspend: return unmodelled_write(offset, 1);
    }
}

// Only the value 4 enables this UART. Any other, including 8 after its warning, goes on to the
// shutdown below; writing 4 again disturbs nothing.
void Uart::set_enable(uint32_t value) {
    enable_ = value & 0xF;
    if (enable_ == kEnableUarte) warn_once(kUarte, "UART0: ENABLE=8 selects the EasyDMA UARTE, which is not modelled");
    if (enabled()) return;
    // With both entries cancelled, neither TXDRDY nor RXTO comes after the disable. RXD, ERRORSRC
    // and the configuration registers keep their values.
    tx_done_.cancel();
    rx_timeout_.cancel();
    tx_started_ = rx_started_ = false;
    rx_fifo_.clear();
}

uint32_t Uart::read_register(uint32_t offset) {
    if (lines_.decodes(offset)) return lines_.read(offset);
    switch (offset) {
    case kTasksStartRx: case kTasksStopRx: case kTasksStartTx: case kTasksStopTx: case kTasksSuspend:
    case kTxd:
        return 0;
    case kShorts: return shorts_;
    case kErrorSrc: return errorsrc_;
    case kEnable: return enable_;
    case kPselRts: return psel_rts_;
    case kPselTxd: return psel_txd_;
    case kPselCts: return psel_cts_;
    case kPselRxd: return psel_rxd_;
    // The one register read in this switch that changes state: it takes a byte from the FIFO.
    case kRxd: return read_rxd();
    case kBaudrate: return baudrate_;
    case kConfig: return config_;
    default: return unmodelled_read(offset);
    }
}

void Uart::write_register(uint32_t offset, uint32_t value) {
    if (lines_.decodes(offset)) return lines_.write(offset, value);
    switch (offset) {
    case kTasksStartRx: case kTasksStopRx: case kTasksStartTx: case kTasksStopTx: case kTasksSuspend:
        if (value & 1) run_task(offset);
        return;
    case kShorts: shorts_ = value & 0x18; return;
    case kErrorSrc: errorsrc_ &= ~value; return;  // write 1 to clear
    case kEnable: return set_enable(value);
    case kPselRts: psel_rts_ = value; return;
    case kPselTxd: psel_txd_ = value; return;
    case kPselCts: psel_cts_ = value; return;
    case kPselRxd: psel_rxd_ = value; return;
    case kRxd: return;  // read-only
    case kTxd: return write_txd(value);
    case kBaudrate: baudrate_ = value; return;
    case kConfig: config_ = value & 0xF; return;
    default: return unmodelled_write(offset, value);
    }
}

// Shows rxd_ and the FIFO size directly instead of going through read_rxd(), so a dump takes no
// byte away from the firmware.
void Uart::dump(std::string& out) const {
    out += fmt::format("UART0: ENABLE={} BAUDRATE={:#010x} CONFIG={:#x} PSEL TXD={:#x} RXD={:#x} RTS={:#x} CTS={:#x}\n",
                       enable_, baudrate_, config_, psel_txd_, psel_rxd_, psel_rts_, psel_cts_);
    out += fmt::format("  TX {}{}  RX {}  FIFO {}/{}  RXD={:#04x}  ERRORSRC={:#x}\n",
                       tx_started_ ? "started" : "stopped", tx_done_.pending() ? " (sending)" : "",
                       rx_started_ ? "started" : "stopped", rx_fifo_.size(), kRxFifoDepth, rxd_, errorsrc_);
    out += fmt::format("  events={:#07x} INTEN={:#07x} line={}  sent {} received {} overruns {} lost {}\n",
                       lines_.events(), lines_.enabled(), int(lines_.line()), tx_bytes_, rx_bytes_, rx_overruns_,
                       rx_lost_);
}

}  // namespace sim
