// UART0, the legacy (non-EasyDMA) UART: a transmitter that takes one byte at
// a time and completes it one frame later, and a receiver behind a 6-byte
// FIFO. Frame times follow BAUDRATE as the chip's baud generator does.
#pragma once

#include "bus/serial_line.h"
#include "nrf52/model.h"
#include "time/scheduled_event.h"

#include <cstdint>
#include <deque>
#include <optional>

namespace sim {

extern const Model kUartModel;

class Uart : public Peripheral, public SerialLine {
public:
    static constexpr uint32_t kTasksStartRx = 0x000, kTasksStopRx = 0x004, kTasksStartTx = 0x008, kTasksStopTx = 0x00C,
                              kTasksSuspend = 0x01C, kEventsRxdRdy = 0x108, kEventsTxdRdy = 0x11C, kEventsError = 0x124,
                              kEventsRxto = 0x144, kShorts = 0x200, kErrorSrc = 0x480, kEnable = 0x500,
                              kPselRts = 0x508, kPselTxd = 0x50C, kPselCts = 0x510, kPselRxd = 0x514, kRxd = 0x518,
                              kTxd = 0x51C, kBaudrate = 0x524, kConfig = 0x56C;
    enum Event : unsigned { kCts = 0, kNcts = 1, kRxdRdy = 2, kTxdRdy = 7, kError = 9, kRxto = 17 };
    static constexpr uint32_t kErrorOverrun = 1u << 0;
    static constexpr uint32_t kEnableUart = 4;
    static constexpr uint32_t kBaudrateReset = 0x04000000;
    static constexpr std::size_t kRxFifoDepth = 6;

    explicit Uart(const ModelContext& context);

    // SerialLine. on_receiver_started: STARTRX took effect.
    // A byte's stop bit arrived on the receive line. It is lost when the
    // receiver is not listening. The FIFO holds six bytes "before data is
    // overwritten", and ERRORSRC.OVERRUN means "a start bit is received
    // while the previous data still lies in RXD (previous data is lost)"
    // (nRF52832 datasheet, UART: reception and ERRORSRC): so a
    // seventh unread byte drops the oldest, the one RXD would give next, and
    // raises OVERRUN and ERROR.
    void receive(uint8_t byte) override;
    bool receiving() const override { return enabled() && rx_started_; }
    // At the current BAUDRATE and CONFIG.
    std::optional<uint64_t> frame_cycles() const override;

    // A byte is being sent or a receiver timeout is due.
    bool busy() const override;
    bool selected() const override { return enabled(); }

private:
    void on_task(uint32_t offset) override;
    void on_write(uint32_t offset, uint32_t value) override;
    uint32_t computed(uint32_t offset) const override;
    uint32_t read_computed(uint32_t offset) override;
    void reset_state() override;
    void dump_state(std::string& out) const override;

    bool enabled() const { return reg(kEnable) == kEnableUart; }
    void write_txd(uint32_t value);
    void finish_transmit(uint8_t byte);
    void set_enable(uint32_t value);

    bool tx_started_ = false, rx_started_ = false;
    ScheduledEvent tx_done_, rx_timeout_;
    std::deque<uint8_t> rx_fifo_;
    uint8_t rxd_ = 0;
    uint64_t tx_bytes_ = 0, rx_bytes_ = 0, rx_overruns_ = 0, rx_lost_ = 0;
};

}  // namespace sim
