// UARTE0, the UART with EasyDMA, on the instance it shares with UART0
// (ENABLE = 8 selects it): the transmitter sends TXD.MAXCNT bytes from
// RAM at TXD.PTR, one frame each, then ENDTX; the receiver fills RXD.MAXCNT
// bytes at RXD.PTR, then ENDRX, with the ENDRX_STARTRX short to start the
// next buffer at once (double buffering: the pointers are latched at
// STARTRX, RXSTARTED and TXSTARTED say when). Registers as in
// research/storage-buses-facts.md, 3.3.
#pragma once

#include "bus/serial_line.h"
#include "nrf52/easy_dma.h"
#include "nrf52/model.h"
#include "time/scheduled_event.h"

#include <cstdint>
#include <deque>
#include <optional>

namespace sim {

extern const Model kUarteModel;

class Uarte : public Peripheral, public SerialLine {
public:
    static constexpr uint32_t kTasksStartRx = 0x000, kTasksStopRx = 0x004, kTasksStartTx = 0x008, kTasksStopTx = 0x00C,
                              kTasksFlushRx = 0x02C, kShorts = 0x200, kInten = 0x300, kErrorSrc = 0x480,
                              kEnable = 0x500, kBaudrate = 0x524, kRxdPtr = 0x534, kRxdMaxcnt = 0x538,
                              kRxdAmount = 0x53C, kTxdPtr = 0x544, kTxdMaxcnt = 0x548, kTxdAmount = 0x54C,
                              kConfig = 0x56C;
    enum Event : unsigned {
        kCts = 0,
        kNcts = 1,
        kRxdRdy = 2,
        kEndRx = 4,
        kTxdRdy = 7,
        kEndTx = 8,
        kError = 9,
        kRxto = 17,
        kRxStarted = 19,
        kTxStarted = 20,
        kTxStopped = 22
    };
    static constexpr uint32_t kEnableUarte = 8;
    // Bytes the receiver holds while no buffer is started (after ENDRX, or
    // after STOPRX): up to four, as nrfx's note on STOPRX says.
    static constexpr std::size_t kRxFifoDepth = 4;

    explicit Uarte(const ModelContext& context);

    // SerialLine. A byte that comes with no buffer started waits in the
    // receiver's FIFO for the next STARTRX (or FLUSHRX); a fifth is an
    // OVERRUN and is lost.
    void receive(uint8_t byte) override;
    bool receiving() const override { return enabled() && rx_on_; }
    std::optional<uint64_t> frame_cycles() const override;

    bool selected() const override { return enabled(); }
    bool busy() const override;
    void attach_bus(Bus& bus) override { dma_.attach(bus); }

private:
    void on_task(uint32_t offset) override;
    void on_write(uint32_t offset, uint32_t value) override;
    uint32_t computed(uint32_t offset) const override;
    void reset_state() override;
    void dump_state(std::string& out) const override;

    bool enabled() const { return reg(kEnable) == kEnableUarte; }
    void start_rx();
    void take(uint8_t byte);
    void end_rx();
    void start_tx();
    void send_next();
    void end_tx();
    void set_enable(uint32_t value);

    EasyDma dma_;
    // Receiver: on from STARTRX to STOPRX; a buffer from STARTRX to ENDRX.
    bool rx_on_ = false, rx_buffer_ = false;
    uint32_t rx_ptr_ = 0, rx_max_ = 0, rx_count_ = 0;
    std::deque<uint8_t> rx_fifo_;
    ScheduledEvent rx_timeout_;
    // Transmitter: a transfer from STARTTX to ENDTX.
    bool tx_on_ = false, tx_stopping_ = false;
    uint32_t tx_ptr_ = 0, tx_max_ = 0, tx_count_ = 0;
    ScheduledEvent tx_byte_;
    uint64_t tx_bytes_ = 0, rx_bytes_ = 0, rx_overruns_ = 0;
};

}  // namespace sim
