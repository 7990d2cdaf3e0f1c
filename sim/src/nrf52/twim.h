// TWIM0/1, the I2C controller with EasyDMA (ENABLE = 6), on the slot each
// shares with an SPIM: STARTTX addresses the target at ADDRESS for a write
// and sends TXD.MAXCNT bytes from RAM, STARTRX addresses it for a read and
// fills RXD.MAXCNT bytes; the LASTTX and LASTRX shorts chain a repeated
// START, a SUSPEND or the STOP. An address or data NACK sets ERRORSRC and
// raises ERROR; the bus is then held until STOP. Registers as in
// research/storage-buses-facts.md, 3.1.
#pragma once

#include "bus/i2c_bus.h"
#include "nrf52/easy_dma.h"
#include "nrf52/model.h"
#include "time/scheduled_event.h"

#include <cstdint>

namespace sim {

extern const Model kTwimModel;

class Twim : public Peripheral {
public:
    static constexpr uint32_t kTasksStartRx = 0x000, kTasksStartTx = 0x008, kTasksStop = 0x014, kTasksSuspend = 0x01C,
                              kTasksResume = 0x020, kShorts = 0x200, kInten = 0x300, kErrorSrc = 0x4C4, kEnable = 0x500,
                              kPselScl = 0x508, kPselSda = 0x50C, kFrequency = 0x524, kRxdPtr = 0x534,
                              kRxdMaxcnt = 0x538, kRxdAmount = 0x53C, kRxdList = 0x540, kTxdPtr = 0x544,
                              kTxdMaxcnt = 0x548, kTxdAmount = 0x54C, kTxdList = 0x550, kAddress = 0x588;
    enum Event : unsigned {
        kStopped = 1,
        kError = 9,
        kSuspended = 18,
        kRxStarted = 19,
        kTxStarted = 20,
        kLastRx = 23,
        kLastTx = 24
    };
    static constexpr uint32_t kEnableTwim = 6;
    static constexpr uint32_t kErrorOverrun = 1u << 0, kErrorAnack = 1u << 1, kErrorDnack = 1u << 2;

    explicit Twim(const ModelContext& context);

    bool selected() const override { return enabled(); }
    bool busy() const override { return step_.pending(); }
    void attach_bus(Bus& bus) override { dma_.attach(bus); }

private:
    // What the controller does between STARTTX or STARTRX and STOP.
    enum class Phase : uint8_t { Idle, Address, Tx, Rx, Held, Suspended };
    // A task or short that takes effect once the byte on the wire is done.
    enum class Next : uint8_t { None, StartTx, StartRx, Suspend, Stop };

    void on_task(uint32_t offset) override;
    void on_write(uint32_t offset, uint32_t value) override;
    uint32_t computed(uint32_t offset) const override;
    void reset_state() override;
    void dump_state(std::string& out) const override;

    bool enabled() const { return reg(kEnable) == kEnableTwim; }
    bool byte_on_wire() const { return step_.pending() || stalled_; }
    // Runs `done` after `bits` SCL periods, or never while a target holds SCL.
    void clock(unsigned bits, EventQueue::Callback done);
    void start(bool read);
    void addressed(bool read);
    void send_next();
    void receive_next();
    void byte_done();
    void take(Next next);
    void stop();
    void fail(uint32_t source);

    const I2cBus& i2c_;
    EasyDma dma_;
    ScheduledEvent step_;
    Phase phase_ = Phase::Idle;
    Next next_ = Next::None;
    bool bus_open_ = false;  // a START without its STOP yet
    bool stalled_ = false;   // SCL held low by a target: the clock stands still
    bool read_ = false;      // the transfer started last is a read
    I2cTarget* target_ = nullptr;
    uint32_t ptr_ = 0, max_ = 0, count_ = 0;
};

}  // namespace sim
