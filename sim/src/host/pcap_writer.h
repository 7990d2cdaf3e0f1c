// The air's packets as a capture file that Wireshark and tshark read: pcap
// with nanosecond timestamps (the simulated time of each packet's start),
// link type 256, LINKTYPE_BLUETOOTH_LE_LL_WITH_PHDR: the RF channel, the
// RSSI, then the access address, the PDU and the CRC as on air. The bytes
// are de-whitened as a sniffer on that channel would (with the channel's
// BLE whitening, whatever the sender used), and the header's CRC-checked
// flags are left clear, so that the reader checks every CRC itself
// (research/ble-capture-facts.md, 1-3). Only BLE packets fit the link
// type: a packet in a proprietary mode, or off the BLE channels, is not
// written but counted.
#pragma once

#include "nrf52/air_packet.h"
#include "time/clock.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace sim {

class PcapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PcapWriter {
public:
    static constexpr uint32_t kLinkType = 256;  // LINKTYPE_BLUETOOTH_LE_LL_WITH_PHDR

    // Opens `path` ("-": standard output; a FIFO waits for its reader) and
    // writes the file's header. Throws PcapError.
    PcapWriter(const std::string& path, const Clock& clock);
    ~PcapWriter();
    PcapWriter(const PcapWriter&) = delete;
    PcapWriter& operator=(const PcapWriter&) = delete;

    // One packet heard at `rssi` dBm, flushed at once so that a reader of a
    // pipe sees it live; a packet that is not BLE is only counted.
    void write(const AirPacket& packet, int rssi);
    uint64_t written() const { return written_; }
    uint64_t skipped() const { return skipped_; }
    // A write that failed (the disk full, the reader gone): what, or empty.
    const std::string& error() const { return error_; }

private:
    void put(const void* data, size_t size);

    std::FILE* out_;
    bool owned_;
    Clock clock_;
    std::string path_, error_;
    uint64_t written_ = 0, skipped_ = 0;
};

// The BLE channel index (0-39) of an RF channel at `mhz`, or -1 off them.
int ble_channel_index(unsigned mhz);

}  // namespace sim
