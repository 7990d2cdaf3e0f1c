// SPIM0-2, the SPI controller with EasyDMA (ENABLE = 7; SPIM0 and SPIM1
// share their slots with TWIM0 and TWIM1): START clocks out TXD.MAXCNT
// bytes from RAM, then ORC, for as many bytes as the longer of the two
// buffers, and stores RXD.MAXCNT of those received. The chip has no
// chip-select of its own: targets are selected by GPIO (bus/spi_bus.h).
// Registers as in research/storage-buses-facts.md, 3.2.
#pragma once

#include "bus/spi_bus.h"
#include "nrf52/easy_dma.h"
#include "nrf52/model.h"
#include "time/scheduled_event.h"

#include <cstdint>

namespace sim {

extern const Model kSpimModel;

class Spim : public Peripheral {
public:
    static constexpr uint32_t kTasksStart = 0x010, kTasksStop = 0x014, kTasksSuspend = 0x01C, kTasksResume = 0x020,
                              kShorts = 0x200, kInten = 0x300, kEnable = 0x500, kPselSck = 0x508, kPselMosi = 0x50C,
                              kPselMiso = 0x510, kFrequency = 0x524, kRxdPtr = 0x534, kRxdMaxcnt = 0x538,
                              kRxdAmount = 0x53C, kRxdList = 0x540, kTxdPtr = 0x544, kTxdMaxcnt = 0x548,
                              kTxdAmount = 0x54C, kTxdList = 0x550, kConfig = 0x554, kOrc = 0x5C0;
    enum Event : unsigned { kStopped = 1, kEndRx = 4, kEnd = 6, kEndTx = 8, kStarted = 19 };
    static constexpr uint32_t kEnableSpim = 7;
    static constexpr uint32_t kConfigLsbFirst = 1u << 0, kConfigCpha = 1u << 1, kConfigCpol = 1u << 2;

    explicit Spim(const ModelContext& context);

    bool selected() const override { return enabled(); }
    bool busy() const override { return byte_.pending(); }
    void attach_bus(Bus& bus) override { dma_.attach(bus); }

private:
    void on_task(uint32_t offset) override;
    void on_write(uint32_t offset, uint32_t value) override;
    uint32_t computed(uint32_t offset) const override;
    void reset_state() override;
    void dump_state(std::string& out) const override;

    bool enabled() const { return reg(kEnable) == kEnableSpim; }
    void start();
    void next_byte();
    void end();
    void halt();
    uint8_t wire(uint8_t mosi);

    const SpiBus& spi_;
    EasyDma dma_;
    ScheduledEvent byte_;
    bool running_ = false, stopping_ = false, suspending_ = false, suspended_ = false;
    uint32_t tx_ptr_ = 0, tx_max_ = 0, rx_ptr_ = 0, rx_max_ = 0, count_ = 0;
};

}  // namespace sim
