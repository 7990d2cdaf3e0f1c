// RADIO. Register map, state names and timings: research/radio-facts.md
// (1-3). The chip's own RADIO chapter is not in the notes (its gaps, 1), so
// these are this model's readings: ramp-up takes 40 us fast and 130 us (TX)
// or 129 us (RX) normal, the BabbleSim figures the notes list; an enable
// through DISABLED_TXEN or DISABLED_RXEN right after a packet times READY
// to TIFS after that packet's end (so that READY_START sends TIFS later),
// through DISABLED_RXEN, TIFS less the RX chain delay (9 us at 1 Mbit, 5 at
// 2, BabbleSim's), so that the receiver is listening when the answer
// starts; TX ramp-down takes 6 us and RX none. Otherwise the chain delays
// are not modelled: a packet's first bit is on air at START and heard as
// it is sent. Addresses go on air least significant bit first
// whatever ENDIAN says, which applies to S0, LENGTH, S1 and the payload. A
// received packet reaches RAM whole at END. DISABLE while disabled does
// nothing. RSSISAMPLE with nothing on the frequency reads 127, the field's
// largest value: no document here gives the radio's noise floor.
#include "nrf52/radio.h"

#include "nrf52/core_clock.h"

#include <fmt/core.h>

#include <algorithm>

namespace sim {

namespace {

constexpr uint32_t kTxEn = 0x000, kRxEn = 0x004, kStart = 0x008, kStop = 0x00C, kDisable = 0x010, kRssiStart = 0x014,
                   kRssiStop = 0x018, kBcStart = 0x01C, kBcStop = 0x020;
constexpr uint32_t kShorts = 0x200, kCrcStatus = 0x400, kRxMatch = 0x408, kRxCrc = 0x40C, kDai = 0x410,
                   kPacketPtr = 0x504, kFrequency = 0x508, kTxPower = 0x50C, kMode = 0x510, kPcnf0 = 0x514,
                   kPcnf1 = 0x518, kBase0 = 0x51C, kBase1 = 0x520, kPrefix0 = 0x524, kPrefix1 = 0x528,
                   kTxAddress = 0x52C, kRxAddresses = 0x530, kCrcCnf = 0x534, kCrcPoly = 0x538, kCrcInit = 0x53C,
                   kTifs = 0x544, kRssiSample = 0x548, kState = 0x550, kDataWhiteIv = 0x554, kBcc = 0x560, kDab = 0x600,
                   kDap = 0x620, kDacnf = 0x640, kModeCnf0 = 0x650, kPower = 0xFFC;
// Event n has its register at 0x100 + 4 * n, so kBcMatch (10) is EVENTS_BCMATCH at 0x128 and
// kCrcError (13) is 0x134. The numbers skip where the register table has no event, so a new entry
// needs its explicit value.
enum Event : unsigned {
    kReady = 0,
    kAddress = 1,
    kPayload = 2,
    kEnd = 3,
    kDisabled = 4,
    kDevMatch = 5,
    kDevMiss = 6,
    kRssiEnd = 7,
    kBcMatch = 10,
    kCrcOk = 12,
    kCrcError = 13,
};
enum Mode : uint32_t { kNrf1Mbit = 0, kNrf2Mbit = 1, kNrf250Kbit = 2, kBle1Mbit = 3, kBle2Mbit = 4 };
// Keys for warn_once. All the "not in RAM" messages, sending and receiving, share kNotRam.
enum Warning : uint32_t { kBadMode = 0x1000, kBadTask, kNotRam };

// Converts microseconds to core clock cycles, the unit of every time scheduled here.
constexpr uint64_t us(uint64_t n) { return kCoreClock.cycles_from_us(n); }
constexpr uint64_t kFastRampUp = us(40), kTxRampUp = us(130), kRxRampUp = us(129), kTxRampDown = us(6);
constexpr uint64_t kRssiSampleCycles = 16;  // 0.25 us
constexpr uint32_t kIdleRssiSample = 127;

// Each entry is a name, its SHORTS bit, the event's register and the task it triggers. Bit 7 has
// no shortcut, which is why the SHORTS write mask is 0x17F (bits 0-6 and 8); a shortcut added here
// needs its bit in that mask too.
constexpr Short kShortcuts[] = {
    {"READY_START", 0, 0x100, kStart},           {"END_DISABLE", 1, 0x10C, kDisable},
    {"DISABLED_TXEN", 2, 0x110, kTxEn},          {"DISABLED_RXEN", 3, 0x110, kRxEn},
    {"ADDRESS_RSSISTART", 4, 0x104, kRssiStart}, {"END_START", 5, 0x10C, kStart},
    {"ADDRESS_BCSTART", 6, 0x104, kBcStart},     {"DISABLED_RSSISTOP", 8, 0x110, kRssiStop},
};
constexpr Field kFrequencyFields[] = {{"FREQUENCY", 0, 7, "MHz above the base"},
                                      {"MAP", 8, 1, "Base: 0 2400 MHz, 1 2360 MHz"}};
constexpr Field kPcnf0Fields[] = {{"LFLEN", 0, 4, "LENGTH field, bits"},
                                  {"S0LEN", 8, 1, "S0 field, bytes"},
                                  {"S1LEN", 16, 4, "S1 field, bits"},
                                  {"S1INCL", 20, 1, "S1 always in RAM"},
                                  {"PLEN", 24, 1, "Preamble: 0 8 bits, 1 16 bits"}};
constexpr Field kPcnf1Fields[] = {{"MAXLEN", 0, 8, "Largest payload, bytes"},
                                  {"STATLEN", 8, 8, "Bytes added to LENGTH"},
                                  {"BALEN", 16, 3, "Base address, bytes"},
                                  {"ENDIAN", 24, 1, "Fields on air: 0 little, 1 big endian"},
                                  {"WHITEEN", 25, 1, "Data whitening"}};
constexpr Field kCrcCnfFields[] = {{"LEN", 0, 2, "CRC bytes, 0 for none"},
                                   {"SKIPADDR", 8, 1, "The address is not in the CRC"}};
constexpr Field kModeCnf0Fields[] = {{"RU", 0, 1, "Fast ramp-up"}, {"DTX", 8, 2, "Bit sent while idle"}};

using enum Access;
// clang-format off
constexpr Register kRegisters[] = {
    {.offset = kTxEn, .name = "TASKS_TXEN", .access = Task, .description = "Enable the radio in TX mode"},
    {.offset = kRxEn, .name = "TASKS_RXEN", .access = Task, .description = "Enable the radio in RX mode"},
    {.offset = kStart, .name = "TASKS_START", .access = Task, .description = "Start sending or receiving"},
    {.offset = kStop, .name = "TASKS_STOP", .access = Task, .description = "Stop sending or receiving"},
    {.offset = kDisable, .name = "TASKS_DISABLE", .access = Task, .description = "Disable the radio"},
    {.offset = kRssiStart, .name = "TASKS_RSSISTART", .access = Task, .description = "Sample the RSSI"},
    {.offset = kRssiStop, .name = "TASKS_RSSISTOP", .access = Task, .description = "Stop sampling"},
    {.offset = kBcStart, .name = "TASKS_BCSTART", .access = Task, .description = "Start the bit counter"},
    {.offset = kBcStop, .name = "TASKS_BCSTOP", .access = Task, .description = "Stop the bit counter"},
    {.offset = 0x100, .name = "EVENTS_READY", .access = Event, .description = "Ramped up"},
    {.offset = 0x104, .name = "EVENTS_ADDRESS", .access = Event, .description = "Address sent or received"},
    {.offset = 0x108, .name = "EVENTS_PAYLOAD", .access = Event, .description = "Payload sent or received"},
    {.offset = 0x10C, .name = "EVENTS_END", .access = Event, .description = "Packet sent or received"},
    {.offset = 0x110, .name = "EVENTS_DISABLED", .access = Event, .description = "The radio is disabled"},
    {.offset = 0x114, .name = "EVENTS_DEVMATCH", .access = Event, .description = "A device address matched"},
    {.offset = 0x118, .name = "EVENTS_DEVMISS", .access = Event, .description = "No device address matched"},
    {.offset = 0x11C, .name = "EVENTS_RSSIEND", .access = Event, .description = "RSSISAMPLE holds a sample"},
    {.offset = 0x128, .name = "EVENTS_BCMATCH", .access = Event, .description = "The bit counter reached BCC"},
    {.offset = 0x130, .name = "EVENTS_CRCOK", .access = Event, .description = "Received with a good CRC"},
    {.offset = 0x134, .name = "EVENTS_CRCERROR", .access = Event, .description = "Received with a CRC error"},
    {.offset = kShorts, .name = "SHORTS", .access = ReadWrite, .write_mask = 0x17F,
     .description = "Shortcuts between events and tasks", .shorts = kShortcuts},
    intenset(),
    intenclr(),
    {.offset = kCrcStatus, .name = "CRCSTATUS", .access = ReadOnly, .description = "The last CRC: 1 ok"},
    {.offset = kRxMatch, .name = "RXMATCH", .access = ReadOnly, .description = "Logical address received on"},
    {.offset = kRxCrc, .name = "RXCRC", .access = ReadOnly, .description = "CRC field received"},
    {.offset = kDai, .name = "DAI", .access = ReadOnly, .description = "Device address matched"},
    {.offset = kPacketPtr, .name = "PACKETPTR", .access = ReadWrite, .description = "Packet in RAM"},
    {.offset = kFrequency, .name = "FREQUENCY", .access = ReadWrite, .reset = 2, .write_mask = 0x17F,
     .description = "Frequency", .fields = kFrequencyFields},
    {.offset = kTxPower, .name = "TXPOWER", .access = ReadWrite, .write_mask = 0xFF,
     .description = "Output power, dBm (two's complement)"},
    {.offset = kMode, .name = "MODE", .access = ReadWrite, .write_mask = 0xF, .description = "Data rate and modulation"},
    {.offset = kPcnf0, .name = "PCNF0", .access = ReadWrite, .write_mask = 0x011F010F,
     .description = "Packet configuration 0", .fields = kPcnf0Fields},
    {.offset = kPcnf1, .name = "PCNF1", .access = ReadWrite, .write_mask = 0x0307FFFF,
     .description = "Packet configuration 1", .fields = kPcnf1Fields},
    {.offset = kBase0, .name = "BASE0", .access = ReadWrite, .description = "Base address of logical address 0"},
    {.offset = kBase1, .name = "BASE1", .access = ReadWrite, .description = "Base address of logical 1-7"},
    {.offset = kPrefix0, .name = "PREFIX0", .access = ReadWrite, .description = "Prefixes of logical 0-3"},
    {.offset = kPrefix1, .name = "PREFIX1", .access = ReadWrite, .description = "Prefixes of logical 4-7"},
    {.offset = kTxAddress, .name = "TXADDRESS", .access = ReadWrite, .write_mask = 0x7,
     .description = "Logical address sent on"},
    {.offset = kRxAddresses, .name = "RXADDRESSES", .access = ReadWrite, .write_mask = 0xFF,
     .description = "Logical addresses received on (bit n)"},
    {.offset = kCrcCnf, .name = "CRCCNF", .access = ReadWrite, .write_mask = 0x103, .description = "CRC",
     .fields = kCrcCnfFields},
    {.offset = kCrcPoly, .name = "CRCPOLY", .access = ReadWrite, .write_mask = 0xFFFFFF,
     .description = "CRC polynomial (x^len implied)"},
    {.offset = kCrcInit, .name = "CRCINIT", .access = ReadWrite, .write_mask = 0xFFFFFF,
     .description = "CRC initial value"},
    {.offset = kTifs, .name = "TIFS", .access = ReadWrite, .write_mask = 0xFF, .description = "Inter-frame space, us"},
    {.offset = kRssiSample, .name = "RSSISAMPLE", .access = ReadOnly, .description = "RSSI: -RSSISAMPLE dBm"},
    {.offset = kState, .name = "STATE", .access = ReadOnly, .description = "The radio's state"},
    {.offset = kDataWhiteIv, .name = "DATAWHITEIV", .access = ReadWrite, .reset = 0x40, .write_mask = 0x7F,
     .hooks = hook::kOnWrite, .description = "Whitening's initial value (bit 6 always 1)"},
    {.offset = kBcc, .name = "BCC", .access = ReadWrite, .hooks = hook::kOnWrite,
     .description = "Bit counter compare"},
    {.offset = kDab, .name = "DAB", .access = ReadWrite, .count = 8, .description = "Device address base"},
    {.offset = kDap, .name = "DAP", .access = ReadWrite, .write_mask = 0xFFFF, .count = 8,
     .description = "Device address prefix"},
    {.offset = kDacnf, .name = "DACNF", .access = ReadWrite, .write_mask = 0xFFFF,
     .description = "Device address match: ENA bits 0-7, TXADD bits 8-15"},
    {.offset = kModeCnf0, .name = "MODECNF0", .access = ReadWrite, .reset = 0x200, .write_mask = 0x301,
     .description = "Radio mode configuration", .fields = kModeCnf0Fields},
    {.offset = kPower, .name = "POWER", .access = ReadWrite, .reset = 1, .write_mask = 1, .hooks = hook::kOnWrite,
     .description = "Off then on resets the radio"},
};
// clang-format on

// The largest packet in RAM: S0, a 2-byte LENGTH, a 2-byte S1, 255 bytes of payload.
constexpr std::size_t kMaxRamPacket = 1 + 2 + 2 + 255;

// The header has two sizes, as its fields take whole bytes in RAM but only their own bits on air.
// With S0LEN 1, LFLEN 6 and S1LEN 2, ram_header() is 1 + 1 + 1 = 3 bytes while air_header() is 8 +
// 6 + 2 = 16 bits.
struct Layout {
    unsigned s0_bytes, length_bits, s1_bits, length_bytes, s1_bytes;
    unsigned ram_header() const { return s0_bytes + length_bytes + s1_bytes; }
    unsigned air_header() const { return 8 * s0_bytes + length_bits + s1_bits; }
};

// Zero bytes give 0, so an absent field reads as 0. The result holds at most four bytes; LENGTH
// and S1 need no more than two.
uint32_t little_endian(const uint8_t* bytes, unsigned n) {
    uint32_t value = 0;
    for (unsigned i = 0; i < n; ++i) value |= uint32_t(bytes[i]) << (8 * i);
    return value;
}

Layout layout(uint32_t pcnf0) {
    Layout l{.s0_bytes = (pcnf0 >> 8) & 1,
             .length_bits = pcnf0 & 0xF,
             .s1_bits = (pcnf0 >> 16) & 0xF,
             .length_bytes = 0,
             .s1_bytes = 0};
    l.length_bytes = (l.length_bits + 7) / 8;
    // With S1LEN 0, S1INCL still reserves one byte in RAM that shifts the payload by one, though
    // no S1 bit goes on air. With S1LEN above 0, S1INCL makes no difference.
    l.s1_bytes = l.s1_bits ? (l.s1_bits + 7) / 8 : (pcnf0 >> 20) & 1;
    return l;
}

}  // namespace

const Model kRadioModel{"RADIO", "2.4 GHz radio", kRegisters, make_model<Radio>};

Radio::Radio(const ModelContext& context)
    : Peripheral(context, kRegisters),
      events_(context.events),
      ramp_(context.events),
      step_(context.events),
      bit_counter_(context.events),
      rssi_(context.events) {}

// Ramping, a packet under way, a running bit count or an RSSI sample count as busy. A receiver
// that merely listens has nothing scheduled and so does not.
bool Radio::busy() const { return ramp_.pending() || step_.pending() || bit_counter_.pending() || rssi_.pending(); }

// Stops the timers but leaves sending_ and rx_ alone, so the callers drop those themselves. The
// two belong together: the steps of a transmission read sending_->end and must not run once
// sending_ is gone.
void Radio::cancel_all() {
    ramp_.cancel();
    step_.cancel();
    bit_counter_.cancel();
    rssi_.cancel();
    counting_ = false;
}

// Ends everything silently: no DISABLED or END is raised. The packet on air is cut before sending_
// is released, because the cut needs it.
void Radio::reset_state() {
    cancel_all();
    if (sending_ && air_) air_->cut(node_, *sending_, events_.now());
    sending_.reset();
    rx_ = {};
    heard_.clear();
    state_ = State::Disabled;
    last_end_ = 0;
    turnaround_ = false;
}

void Radio::dump_state(std::string& out) const {
    out += fmt::format("  state {}, {} packets sent, {} received ({} with a CRC error)\n", unsigned(state_), sent_,
                       received_, crc_errors_);
}

// Changes state_ and the STATE register together, so that firmware reading STATE sees what the
// model acts on.
void Radio::set_state(State state) {
    state_ = state;
    store(kState, uint32_t(state));
}

// The reset value 2 gives 2402 MHz; 0x102, with MAP set, gives 2362 MHz.
unsigned Radio::frequency() const {
    const uint32_t f = reg(kFrequency);
    return ((f >> 8) & 1 ? 2360 : 2400) + (f & 0x7F);
}

// At a 64 MHz core clock a bit takes 32 cycles at 2 Mbit, 256 at 250 kbit and 64 at 1 Mbit. An
// unknown MODE falls to the 1 Mbit case, as the warning in enable() says.
uint64_t Radio::bit_cycles() const {
    switch (reg(kMode)) {
    case kNrf2Mbit:
    case kBle2Mbit: return kCoreClock.hz / 2'000'000;
    case kNrf250Kbit: return kCoreClock.hz / 250'000;
    default: return kCoreClock.hz / 1'000'000;
    }
}

// BLE: one preamble byte at 1 Mbit, two at 2 Mbit (the LE 2M PHY); the
// proprietary modes as PCNF0.PLEN says.
unsigned Radio::preamble_bits() const {
    // The preamble counts only towards the time on air; start_tx() puts no preamble bits in the
    // packet.
    const uint32_t mode = reg(kMode);
    if (mode == kBle1Mbit) return 8;
    if (mode == kBle2Mbit) return 16;
    return (reg(kPcnf0) >> 24) & 1 ? 16 : 8;
}

// BALEN is held to 2-4 and the prefix adds one, so the result is 3 to 5 bytes: BALEN 0 gives 3,
// BALEN 7 gives 5. The upper limit also keeps the shift by 4 - base_bytes in logical_address()
// from going negative.
unsigned Radio::address_bytes() const { return std::clamp((reg(kPcnf1) >> 16) & 7, 2u, 4u) + 1; }

// The top BALEN bytes of the base, then the prefix byte.
uint64_t Radio::logical_address(unsigned n) const {
    // With BALEN 3, BASE0 0x89BED600 and prefix 0x8E, the base is shifted down by 8 to 0x89BED6
    // and the prefix lands above it at bit 24: 0x8E89BED6, the access address of BLE advertising.
    const unsigned base_bytes = address_bytes() - 1;
    const uint32_t base = reg(n == 0 ? kBase0 : kBase1);
    // Each prefix register packs four prefixes, one to a byte: logical address 5 takes bits 8-15
    // of PREFIX1.
    const uint32_t prefix = (reg(n < 4 ? kPrefix0 : kPrefix1) >> (8 * (n % 4))) & 0xFF;
    return (uint64_t(base) >> (8 * (4 - base_bytes))) | (uint64_t(prefix) << (8 * base_bytes));
}

// Only DATAWHITEIV, BCC and POWER have the write hook, so what is neither of the first two is
// POWER. Another register given the hook needs its own branch before that.
void Radio::on_write(uint32_t offset, uint32_t value) {
    if (offset == kDataWhiteIv) return store(offset, value | 0x40);
    if (offset == kBcc) {
        store(offset, value);
        // A BCC written while the counter runs moves the match, still counted from the same
        // starting point. Firmware can thus set the next compare value from a BCMATCH handler.
        return schedule_bit_counter();
    }
    // POWER: off stops everything; on again resets the radio.
    if (!(value & 1)) {
        reset_state();
        return store(kPower, 0);
    }
    // Only a change from off to on resets; writing 1 while the radio is on leaves a packet under
    // way undisturbed.
    if (!(reg(kPower) & 1)) reset();
}

void Radio::on_task(uint32_t offset) {
    if (!(reg(kPower) & 1)) return;  // powered off
    switch (offset) {
    case kTxEn: return enable(true);
    case kRxEn: return enable(false);
    case kStart: return start();
    case kStop: return stop();
    case kDisable: return disable();
    case kRssiStart: {
        // The level is taken now and only stored when the sample completes. While a packet is
        // being received it is that packet's own RSSI, otherwise the strongest signal on the
        // frequency. RSSISAMPLE holds the negated dBm, so -60 dBm becomes 60 and anything above 0
        // dBm becomes 0.
        const uint32_t sample = rx_.packet ? uint32_t(std::clamp(-rx_.rssi, 0, 127)) : uint32_t(strongest_heard());
        rssi_.schedule_in(kRssiSampleCycles, [this, sample] {
            store(kRssiSample, sample);
            lines().raise(kRssiEnd);
        });
        return;
    }
    // A sample not yet complete is dropped: RSSISAMPLE keeps its old value and RSSIEND does not
    // come.
    case kRssiStop: return rssi_.cancel();
    case kBcStart:
        // Counting starts at the end of the address of the packet received or sent, not at the
        // task, so a BCSTART some cycles late still matches on the right bit. At 1 Mbit, BCC 16
        // matches 16 us after the address. Without a packet it counts from now.
        counting_from_ = rx_.packet ? rx_.packet->address_end : sending_ ? sending_->address_end : events_.now();
        counting_ = true;
        return schedule_bit_counter();
    case kBcStop: counting_ = false; return bit_counter_.cancel();
    }
}

int Radio::strongest_heard() const {
    // Starting at the idle level makes an empty frequency read 127. With -70 and -40 dBm on air,
    // best ends at -40 and the result is 40.
    int best = -int(kIdleRssiSample);
    for (const Heard& h : heard_)
        if (h.frequency == frequency() && h.end > events_.now()) best = std::max(best, h.rssi);
    return std::clamp(-best, 0, 127);
}

void Radio::schedule_bit_counter() {
    if (!counting_) return;
    const uint64_t at = counting_from_ + uint64_t(reg(kBcc)) * bit_cycles();
    // A compare point already passed gives no match, and the match pending for an earlier BCC is
    // dropped. A point exactly at the present cycle still matches.
    if (at < events_.now()) return bit_counter_.cancel();
    bit_counter_.schedule_at(at, [this] { lines().raise(kBcMatch); });
}

void Radio::enable(bool tx) {
    if (state_ != State::Disabled) {
        return warn_once(kBadTask,
                         fmt::format("{}: {} in state {}: ignored", name(), tx ? "TXEN" : "RXEN", unsigned(state_)));
    }
    if (reg(kMode) > kBle2Mbit)
        warn_once(kBadMode, fmt::format("{}: MODE {} is not a mode of this chip: taken as 1 Mbit", name(), reg(kMode)));
    // The state changes before READY is scheduled, so a second TXEN or RXEN during ramp-up is
    // refused above.
    set_state(tx ? State::TxRu : State::RxRu);
    const uint64_t ramp = reg(kModeCnf0) & 1 ? kFastRampUp : tx ? kTxRampUp : kRxRampUp;
    uint64_t ready = EventQueue::after(events_.now(), ramp);
    // turnaround_ is set only while disable() raises DISABLED, so this applies to an enable made
    // from within that event, as its shortcuts do. An enable by a later register write takes the
    // plain ramp-up time.
    if (turnaround_) {
        // With TIFS 150, TX is ready 150 us after the last packet's end, RX at 1 Mbit after 150 -
        // 9 = 141 us and at 2 Mbit after 145 us. The min keeps the unsigned subtraction from
        // wrapping when TIFS is below the chain delay; TIFS 0 then gives last_end_ itself.
        const uint64_t tifs = us(reg(kTifs) & 0xFF), chain = tx ? 0 : bit_cycles() == us(1) / 2 ? us(5) : us(9);
        // TIFS can only delay READY, never shorten the ramp-up. If the last packet ended long ago,
        // the ramp-up alone decides.
        ready = std::max(ready, last_end_ + tifs - std::min(tifs, chain));
    }
    ramp_.schedule_at(ready, [this, tx] {
        // The idle state must be set before READY is raised: READY_START runs start(), which
        // accepts only TxIdle or RxIdle.
        set_state(tx ? State::TxIdle : State::RxIdle);
        lines().raise(kReady);
    });
}

void Radio::start() {
    if (state_ == State::TxIdle) return start_tx();
    if (state_ == State::RxIdle) {
        // hear() compares this with a packet's start, so a packet already on air when the receiver
        // starts is not received.
        rx_since_ = events_.now();
        return set_state(State::Rx);
    }
    warn_once(kBadTask, fmt::format("{}: START in state {}: ignored", name(), unsigned(state_)));
}

// Abandons a packet and returns to the idle state with the radio still enabled. No END is raised
// and last_end_ is unchanged. In every other state the task does nothing, which leaves a ramp-up
// running.
void Radio::stop() {
    if (state_ == State::Tx) {
        if (air_) air_->cut(node_, *sending_, events_.now());
        sending_.reset();
        set_state(State::TxIdle);
    } else if (state_ == State::Rx) {
        rx_ = {};
        set_state(State::RxIdle);
    } else {
        return;
    }
    // The pending step belongs to the packet just dropped and would use sending_ or rx_.packet, so
    // it has to go with it.
    step_.cancel();
    bit_counter_.cancel();
    counting_ = false;
}

void Radio::disable() {
    const bool tx = state_ == State::TxRu || state_ == State::TxIdle || state_ == State::Tx;
    // A second DISABLE during ramp-down is ignored, so it neither restarts the ramp-down nor
    // raises DISABLED twice.
    if (state_ == State::Disabled || state_ == State::TxDisable || state_ == State::RxDisable) return;
    if (sending_ && air_) air_->cut(node_, *sending_, events_.now());
    sending_.reset();
    rx_ = {};
    // This also cancels an unfinished ramp-up, so DISABLE straight after TXEN leads to DISABLED
    // without a READY.
    cancel_all();
    set_state(tx ? State::TxDisable : State::RxDisable);
    ramp_.schedule_in(tx ? kTxRampDown : 0, [this] {
        // enable() accepts only the Disabled state, so the state is set before DISABLED is raised
        // and its shortcuts run. turnaround_ is true for just that call, which is how enable()
        // knows to time READY by TIFS.
        set_state(State::Disabled);
        turnaround_ = true;
        lines().raise(kDisabled);
        turnaround_ = false;
    });
}

void Radio::start_tx() {
    const uint32_t pcnf1 = reg(kPcnf1), crccnf = reg(kCrcCnf);
    const bool big_endian = (pcnf1 >> 24) & 1;
    const Layout l = layout(reg(kPcnf0));
    const uint32_t ptr = reg(kPacketPtr);
    // Zeroed so that a failed read sends zeros rather than stale memory.
    uint8_t ram[kMaxRamPacket] = {};
    // The header is read first because its LENGTH decides how much payload to fetch.
    if (!dma_.read(ptr, ram, l.ram_header()))
        warn_once(kNotRam,
                  fmt::format("{}: PACKETPTR {:#010x} is not in RAM: the packet is sent as zeros", name(), ptr));
    const uint32_t length = little_endian(ram + l.s0_bytes, l.length_bytes);
    // Only the LFLEN low bits of LENGTH count; STATLEN is added and MAXLEN caps the sum. LENGTH 40
    // with STATLEN 3 and MAXLEN 37 sends 37 bytes. MAXLEN is at most 255, which keeps the payload
    // inside kMaxRamPacket.
    const unsigned payload = std::min((length & ((1u << l.length_bits) - 1)) + ((pcnf1 >> 8) & 0xFF), pcnf1 & 0xFF);
    uint8_t* body = ram + l.ram_header();
    if (payload && !dma_.read(ptr + l.ram_header(), body, payload))
        warn_once(kNotRam,
                  fmt::format("{}: PACKETPTR {:#010x} is not in RAM: the packet is sent as zeros", name(), ptr));

    auto packet = std::make_shared<AirPacket>();
    packet->frequency = frequency();
    packet->mode = reg(kMode);
    packet->address_bytes = address_bytes();
    packet->address = logical_address(reg(kTxAddress) & 7);
    BitStream& bits = packet->bits;
    if (l.s0_bytes) bits.push(ram[0], 8, big_endian);
    bits.push(length, l.length_bits, big_endian);
    if (l.s1_bits) bits.push(little_endian(ram + l.s0_bytes + l.length_bytes, l.s1_bytes), l.s1_bits, big_endian);
    for (unsigned i = 0; i < payload; ++i) bits.push(body[i], 8, big_endian);
    // Taken before the CRC is appended: it bounds what the CRC covers and gives the time of
    // PAYLOAD.
    const std::size_t data_bits = bits.size();
    RadioCrc crc(crccnf & 3, reg(kCrcPoly), reg(kCrcInit));
    // The address is not part of bits, so it is fed to the CRC separately, least significant bit
    // first as it goes on air, unless SKIPADDR is set.
    if (!((crccnf >> 8) & 1))
        for (unsigned i = 0; i < 8 * packet->address_bytes; ++i) crc.feed((packet->address >> i) & 1);
    crc.feed(bits, 0, data_bits);
    bits.push(crc.value(), crc.width(), /*msb_first=*/true);
    // Whitening comes after the CRC: the CRC is computed over plain data and is itself whitened.
    // The receiver undoes the whole stream in receive_address() before it reads any field.
    if ((pcnf1 >> 25) & 1) whiten(bits, 0, reg(kDataWhiteIv));

    const uint64_t bit = bit_cycles(), now = events_.now();
    packet->bit_cycles = bit;
    packet->start = now;
    // For BLE at 1 Mbit this is 8 + 32 bits, 40 us after START; at 2 Mbit 16 + 32 bits, 24 us.
    // Everything in bits, from S0 to the CRC, follows the address.
    packet->address_end = now + (preamble_bits() + 8 * packet->address_bytes) * bit;
    packet->end = packet->address_end + bits.size() * bit;
    // The register's low byte is signed: 0xFC is -4 dBm.
    packet->tx_power = int8_t(reg(kTxPower) & 0xFF);
    sending_ = packet;
    set_state(State::Tx);
    ++sent_;
    if (air_) air_->transmit(node_, packet);

    const uint64_t payload_end = packet->address_end + data_bits * bit;
    // One timer walks through the packet, each step scheduling the next: ADDRESS, PAYLOAD, END.
    // Cancelling step_ at any point therefore ends the whole chain.
    step_.schedule_at(packet->address_end, [this, payload_end] {
        lines().raise(kAddress);
        step_.schedule_at(payload_end, [this] {
            lines().raise(kPayload);
            step_.schedule_at(sending_->end, [this] {
                // The packet is released and the radio idle before END, so END_START finds TxIdle
                // and can send again, and END_DISABLE has no packet left to cut.
                sending_.reset();
                set_state(State::TxIdle);
                end_packet();
            });
        });
    });
}

// END of a packet sent or received: the bit counter stops, then END (and
// its shortcuts) with the radio idle.
void Radio::end_packet() {
    bit_counter_.cancel();
    counting_ = false;
    // enable() measures TIFS from this moment, so it is recorded before END can set off the
    // shortcuts that lead there.
    last_end_ = events_.now();
    lines().raise(kEnd);
}

// Takes note of every packet passed in, on any frequency and in any radio state, because RSSI
// samples and collisions depend on them too. Only then does it decide whether the receiver locks
// on to this one.
void Radio::hear(std::shared_ptr<const AirPacket> packet, int rssi) {
    const uint64_t start = packet->start;
    // A packet ending exactly when this one starts is dropped and does not count as overlapping.
    std::erase_if(heard_, [start](const Heard& h) { return h.end <= start; });
    // Worked out before the new packet joins heard_, or it would overlap itself.
    const bool overlapped =
        std::any_of(heard_.begin(), heard_.end(), [&](const Heard& h) { return h.frequency == packet->frequency; });
    heard_.push_back({packet->frequency, packet->end, rssi});
    // Any later packet on the same frequency spoils the one being received, whatever its strength
    // or mode.
    if (rx_.packet && rx_.packet->frequency == packet->frequency) rx_.corrupted = true;
    if (state_ != State::Rx || rx_since_ > start || rx_.packet || packet->frequency != frequency() ||
        packet->mode != reg(kMode) || packet->address_bytes != address_bytes())
        return;
    // If several enabled logical addresses are equal, the lowest number is the one reported in
    // RXMATCH. With no match the radio keeps listening.
    for (unsigned n = 0; n < 8; ++n)
        if ((reg(kRxAddresses) >> n) & 1 && logical_address(n) == packet->address)
            return lock(std::move(packet), n, rssi, overlapped);
}

void Radio::cut(const AirPacket& packet, uint64_t cycle) {
    // Heard keeps no reference to its packet, so the entry is found by end time and frequency.
    // Shortening it stops the signal counting for RSSI and for collisions from this cycle on.
    for (Heard& h : heard_)
        if (h.end == packet.end && h.frequency == packet.frequency) h.end = cycle;
    // A truncated packet is still received to its planned end and then fails its CRC.
    if (rx_.packet.get() == &packet) rx_.corrupted = true;
}

void Radio::lock(std::shared_ptr<const AirPacket> packet, unsigned logical, int rssi, bool overlapped) {
    // The bits are copied because the packet is shared and const, while reception dewhitens them
    // and may flip one in place. A packet that overlapped an earlier one starts out corrupted.
    rx_ = {.packet = packet, .bits = packet->bits, .rssi = rssi, .corrupted = overlapped};
    store(kRxMatch, logical);
    step_.schedule_at(packet->address_end, [this] { receive_address(); });
}

void Radio::receive_address() {
    const uint32_t pcnf1 = reg(kPcnf1), dacnf = reg(kDacnf);
    const bool big_endian = (pcnf1 >> 24) & 1;
    const Layout l = layout(reg(kPcnf0));
    // This must come before LENGTH is read, since the header is whitened too.
    if ((pcnf1 >> 25) & 1) whiten(rx_.bits, 0, reg(kDataWhiteIv));
    rx_.header_bits = l.air_header();
    const uint32_t length = rx_.bits.field(8 * l.s0_bytes, l.length_bits, big_endian);
    rx_.payload_bytes = std::min(length + ((pcnf1 >> 8) & 0xFF), pcnf1 & 0xFF);
    // Copied out before ADDRESS is raised, since a shortcut or task set off by it may clear rx_
    // and with it the packet.
    const uint64_t bit = rx_.packet->bit_cycles, start = rx_.packet->address_end;
    const uint64_t payload_end = start + (rx_.header_bits + 8 * rx_.payload_bytes) * bit;
    lines().raise(kAddress);
    if (!rx_.packet) return;  // a shortcut stopped the reception
    // Schedules PAYLOAD and then the end of the packet. It runs at once when no device address is
    // enabled, otherwise after the match is decided, so DEVMATCH or DEVMISS precedes PAYLOAD.
    auto payload = [this, payload_end] {
        step_.schedule_at(payload_end, [this] {
            lines().raise(kPayload);
            if (rx_.packet)
                step_.schedule_at(
                    rx_.packet->address_end +
                        (rx_.header_bits + 8 * rx_.payload_bytes + 8 * (reg(kCrcCnf) & 3)) * rx_.packet->bit_cycles,
                    [this] { receive_end(); });
        });
    };
    if (!(dacnf & 0xFF)) return payload();
    // Device address match: the 48 bits after the header, and TxAdd (S0 bit 6).
    const unsigned first = rx_.header_bits;
    // With a 16-bit header at 1 Mbit the decision falls 16 + 48 = 64 us after the address. A
    // payload shorter than 6 bytes is decided at its own end, which keeps this step from falling
    // after payload_end.
    const uint64_t devmatch_at = start + (first + std::min(48u, 8 * rx_.payload_bytes)) * bit;
    step_.schedule_at(devmatch_at, [this, first, dacnf, big_endian, payload] {
        const uint32_t low = rx_.bits.field(first, 32, big_endian), high = rx_.bits.field(first + 32, 16, big_endian);
        const unsigned txadd = rx_.bits.at(6);
        for (unsigned i = 0; i < 8; ++i) {
            // DAB holds the low 32 bits of the address and DAP the high 16. Entry 2 is enabled by
            // DACNF bit 2 and expects TxAdd to equal bit 10. The length check rules out a match on
            // bits beyond a short payload; the first matching entry wins.
            if (rx_.payload_bytes >= 6 && (dacnf >> i) & 1 && reg(kDab + 4 * i) == low && reg(kDap + 4 * i) == high &&
                ((dacnf >> (8 + i)) & 1) == txadd) {
                store(kDai, i);
                lines().raise(kDevMatch);
                // Handling the event may have stopped the reception, so the packet is checked
                // again before more is scheduled.
                return rx_.packet ? payload() : void();
            }
        }
        lines().raise(kDevMiss);
        if (rx_.packet) payload();
    });
}

void Radio::receive_end() {
    const uint32_t crccnf = reg(kCrcCnf);
    const bool big_endian = (reg(kPcnf1) >> 24) & 1;
    const Layout l = layout(reg(kPcnf0));
    const std::size_t data_bits = rx_.header_bits + 8 * rx_.payload_bytes;
    const unsigned crc_bits = 8 * (crccnf & 3);
    // Corruption is modelled by flipping the last bit of the CRC field, so the ordinary comparison
    // below fails. With 96 data bits and a 3-byte CRC that is bit 119.
    if (rx_.corrupted) rx_.bits.flip(data_bits + crc_bits - 1);
    RadioCrc crc(crccnf & 3, reg(kCrcPoly), reg(kCrcInit));
    if (!((crccnf >> 8) & 1))
        for (unsigned i = 0; i < 8 * rx_.packet->address_bytes; ++i) crc.feed((rx_.packet->address >> i) & 1);
    crc.feed(rx_.bits, 0, data_bits);
    // The CRC was sent most significant bit first whatever ENDIAN says, so it is read back the
    // same way.
    const uint32_t received_crc = rx_.bits.field(data_bits, crc_bits, /*msb_first=*/true);
    const bool ok = crc.value() == received_crc;

    // Rebuilds the RAM layout that start_tx() reads: each header field widened to whole bytes,
    // then the payload. It is written even when the CRC is wrong, and firmware tells the cases
    // apart by CRCSTATUS.
    uint8_t ram[kMaxRamPacket] = {};
    std::size_t at = 0, bit = 0;
    // The comma makes both assignments depend on S0 being there; without it, LENGTH starts at bit
    // 0.
    if (l.s0_bytes) ram[at++] = uint8_t(rx_.bits.field(0, 8, big_endian)), bit = 8;
    const uint32_t length = rx_.bits.field(bit, l.length_bits, big_endian);
    for (unsigned i = 0; i < l.length_bytes; ++i) ram[at++] = uint8_t(length >> (8 * i));
    bit += l.length_bits;
    const uint32_t s1 = rx_.bits.field(bit, l.s1_bits, big_endian);
    for (unsigned i = 0; i < l.s1_bytes; ++i) ram[at++] = uint8_t(s1 >> (8 * i));
    for (unsigned i = 0; i < rx_.payload_bytes; ++i)
        ram[at++] = uint8_t(rx_.bits.field(data_bits - 8 * (rx_.payload_bytes - i), 8, big_endian));
    if (!dma_.write(reg(kPacketPtr), ram, at))
        warn_once(kNotRam, fmt::format("{}: PACKETPTR {:#010x} is not in RAM: the packet received is lost", name(),
                                       reg(kPacketPtr)));
    // The registers and RAM are filled before any event, so a handler or a task set off by CRCOK
    // or END sees this packet's results.
    store(kRxCrc, received_crc);
    store(kCrcStatus, ok);
    ++received_;
    crc_errors_ += !ok;
    // Reception is over and the state idle before the events, so that END_START can begin
    // listening for the next packet at once. CRCOK or CRCERROR comes before END, in the same
    // cycle.
    rx_ = {};
    set_state(State::RxIdle);
    lines().raise(ok ? kCrcOk : kCrcError);
    end_packet();
}

}  // namespace sim
