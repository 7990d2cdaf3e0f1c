// RADIO: the 2.4 GHz transceiver in its BLE 1 and 2 Mbit and proprietary
// 1 Mbit, 2 Mbit and 250 kbit modes. The state machine and its ramp-up
// times, the packet read from and written to RAM by EasyDMA as PCNF0/PCNF1
// lay it out, the address, CRC and whitening as configured, device address
// match, RSSI and the bit counter. Packets go to whatever air the board
// attaches (nrf52/air_packet.h); a radio with none sends into nothing.
#pragma once

#include "nrf52/air_packet.h"
#include "nrf52/easy_dma.h"
#include "nrf52/model.h"
#include "time/scheduled_event.h"

#include <memory>
#include <vector>

namespace sim {

extern const Model kRadioModel;

class Radio : public Peripheral {
public:
    enum class State : uint8_t {
        Disabled = 0,
        RxRu = 1,
        RxIdle = 2,
        Rx = 3,
        RxDisable = 4,
        TxRu = 9,
        TxIdle = 10,
        Tx = 11,
        TxDisable = 12,
    };

    explicit Radio(const ModelContext& context);

    void attach_air(RadioAir& air, unsigned node) { air_ = &air, node_ = node; }
    // Another radio started sending `packet`, which reaches this one at `rssi`
    // dBm. It may be told late (on another board's turn), at most until the
    // packet's address has ended: what it hears is judged as at the
    // packet's start.
    void hear(std::shared_ptr<const AirPacket> packet, int rssi);
    // Its sender stopped it at `cycle`, before its end.
    void cut(const AirPacket& packet, uint64_t cycle);

    State state() const { return state_; }
    bool busy() const override;
    void attach_bus(Bus& bus) override { dma_.attach(bus); }

private:
    struct Heard {
        unsigned frequency;
        uint64_t end;
        int rssi;
    };
    // The packet being received, decoded by this radio's own configuration.
    struct Reception {
        std::shared_ptr<const AirPacket> packet;
        BitStream bits;  // de-whitened
        int rssi = 0;
        bool corrupted = false;
        unsigned header_bits = 0, payload_bytes = 0;
    };

    void on_task(uint32_t offset) override;
    void on_write(uint32_t offset, uint32_t value) override;
    void reset_state() override;
    void dump_state(std::string& out) const override;

    void enable(bool tx);
    void start();
    void stop();
    void disable();
    void start_tx();
    void lock(std::shared_ptr<const AirPacket> packet, unsigned logical, int rssi, bool overlapped);
    void receive_address();
    void receive_end();
    void end_packet();
    void schedule_bit_counter();
    void set_state(State state);
    void cancel_all();

    unsigned frequency() const;
    uint64_t bit_cycles() const;
    unsigned preamble_bits() const;
    unsigned address_bytes() const;
    uint64_t logical_address(unsigned n) const;
    int strongest_heard() const;

    EventQueue& events_;
    EasyDma dma_;
    RadioAir* air_ = nullptr;
    unsigned node_ = 0;
    State state_ = State::Disabled;
    ScheduledEvent ramp_, step_, bit_counter_, rssi_;
    std::shared_ptr<const AirPacket> sending_;
    Reception rx_;
    std::vector<Heard> heard_;
    uint64_t last_end_ = 0;       // cycle the last packet sent or received ended
    uint64_t rx_since_ = 0;       // cycle the radio last entered RX
    bool turnaround_ = false;     // DISABLED is being raised after a packet (the TIFS shortcuts)
    uint64_t counting_from_ = 0;  // the bit counter's zero
    bool counting_ = false;
    uint64_t sent_ = 0, received_ = 0, crc_errors_ = 0;
};

}  // namespace sim
