// RADIO and the air: the state machine and its timings, TIFS through the
// shortcuts, CRC and whitening, the EasyDMA layouts, address and device
// address match, RSSI, the bit counter and collisions. Boards share one
// event queue and one air; offsets are the register map's numbers.
#include "air/air.h"
#include "nrf52_test_board.h"
#include "nrf52/radio_coding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>

namespace sim::test {
namespace {

constexpr uint32_t kRadio = 0x40001000, kRam = 0x20000000, kRxBuffer = kRam + 0x400;
constexpr uint32_t kTxEn = 0x000, kRxEn = 0x004, kStart = 0x008, kStop = 0x00C, kDisable = 0x010;
constexpr uint32_t kReady = 0x100, kAddress = 0x104, kPayload = 0x108, kEnd = 0x10C, kDisabled = 0x110,
                   kDevMatch = 0x114, kDevMiss = 0x118, kRssiEnd = 0x11C, kBcMatch = 0x128, kCrcOk = 0x130,
                   kCrcError = 0x134;
constexpr uint32_t kShorts = 0x200, kCrcStatus = 0x400, kRxMatch = 0x408, kDai = 0x410, kPacketPtr = 0x504,
                   kFrequency = 0x508, kTxPower = 0x50C, kMode = 0x510, kPcnf0 = 0x514, kPcnf1 = 0x518, kBase0 = 0x51C,
                   kBase1 = 0x520, kPrefix0 = 0x524, kTxAddress = 0x52C, kRxAddresses = 0x530, kCrcCnf = 0x534,
                   kCrcPoly = 0x538, kCrcInit = 0x53C, kTifs = 0x544, kRssiSample = 0x548, kState = 0x550,
                   kDataWhiteIv = 0x554, kBcc = 0x560, kDab0 = 0x600, kDap0 = 0x620, kDacnf = 0x640, kModeCnf0 = 0x650,
                   kPower = 0xFFC;
constexpr uint32_t kReadyStart = 1u << 0, kEndDisable = 1u << 1, kDisabledTxEn = 1u << 2, kDisabledRxEn = 1u << 3,
                   kAddressRssiStart = 1u << 4, kAddressBcStart = 1u << 6;
constexpr uint64_t kUs = 64;  // core cycles

struct Node {
    IrqLines irq;
    std::vector<std::string> warnings;
    Nrf52Chip chip;
    Bus bus;

    explicit Node(EventQueue& events) : chip(events, irq, {}) {
        chip.on_warning = [this](const std::string& text) { warnings.push_back(text); };
        bus.map_memory("ram", kRam, 0x1000, true);
        chip.map(bus);
    }
    uint32_t reg(uint32_t offset) {
        uint32_t value = 0;
        EXPECT_TRUE(bus.read(kRadio + offset, 4, value));
        return value;
    }
    void set(uint32_t offset, uint32_t value) { EXPECT_TRUE(bus.write(kRadio + offset, 4, value)); }
    void put(uint32_t address, std::vector<uint8_t> bytes) {
        ASSERT_TRUE(bus.load(address, bytes.data(), bytes.size()));
    }
    std::vector<uint8_t> get(uint32_t address, std::size_t n) {
        std::vector<uint8_t> bytes(n);
        EXPECT_TRUE(bus.peek(address, bytes.data(), n));
        return bytes;
    }
    // The advertising recipe of research/radio-facts.md, 2, on `channel` (37-39).
    void ble(unsigned channel = 37) {
        set(kMode, 3);
        set(kFrequency, channel == 37 ? 2 : channel == 38 ? 26 : 80);
        set(kPcnf0, 8 | 1u << 8);
        set(kPcnf1, 37 | 3u << 16 | 1u << 25);
        set(kBase0, 0x89BED600);
        set(kPrefix0, 0x8E);
        set(kTxAddress, 0);
        set(kRxAddresses, 1);
        set(kCrcCnf, 3 | 1u << 8);
        set(kCrcPoly, 0x00065B);
        set(kCrcInit, 0x555555);
        set(kDataWhiteIv, channel);
    }
    Radio::State state() const { return chip.radio()->state(); }
};

// An ADV_NONCONN_IND, TxAdd random, AdvA C0:11:22:33:44:55 and the AD "Flags 0x06".
const std::vector<uint8_t> kAdvPdu = {0x42, 9, 0x55, 0x44, 0x33, 0x22, 0x11, 0xC0, 0x02, 0x01, 0x06};

// Runs the queue event by event until `offset`'s event of `node` is set, or
// to `limit`: the cycle it was set at.
uint64_t until(EventQueue& events, Node& node, uint32_t offset, uint64_t limit = 10'000 * kUs) {
    while (!node.reg(offset) && events.next_due() <= limit) {
        events.advance_to(events.next_due());
        events.run_due();
    }
    EXPECT_TRUE(node.reg(offset)) << std::hex << "event 0x" << offset << " by cycle " << std::dec << limit;
    return events.now();
}

void run_to(EventQueue& events, uint64_t cycle) {
    while (events.next_due() <= cycle) {
        events.advance_to(events.next_due());
        events.run_due();
    }
    events.advance_to(cycle);
}

struct RadioTest : ::testing::Test {
    EventQueue events;
    std::deque<Node> nodes;
    Air air;

    Node& add() {
        nodes.emplace_back(events);
        air.attach(*nodes.back().chip.radio());
        return nodes.back();
    }
    void run_to(uint64_t cycle) { test::run_to(events, cycle); }
    uint64_t until(Node& node, uint32_t offset) { return test::until(events, node, offset); }
    void send(Node& tx, std::vector<uint8_t> packet, uint32_t shorts = kReadyStart) {
        tx.put(kRam, std::move(packet));
        tx.set(kPacketPtr, kRam);
        tx.set(kShorts, shorts);
        tx.set(kTxEn, 1);
    }
    void listen(Node& rx, uint32_t shorts = kReadyStart) {
        rx.set(kPacketPtr, kRxBuffer);
        rx.set(kShorts, shorts);
        rx.set(kRxEn, 1);
    }
};

// Two boards of their own, for a table of cases: B listens from the start
// (READY_START), A sends once B is ready.
struct TwoBoards {
    EventQueue queue;
    Node a{queue}, b{queue};
    Air air;

    TwoBoards() {
        air.attach(*a.chip.radio());
        air.attach(*b.chip.radio());
    }
    void exchange(const std::vector<uint8_t>& packet) {
        b.set(kPacketPtr, kRxBuffer);
        b.set(kShorts, kReadyStart);
        b.set(kRxEn, 1);
        run_to(queue, 200 * kUs);
        a.put(kRam, packet);
        a.set(kPacketPtr, kRam);
        a.set(kShorts, kReadyStart);
        a.set(kTxEn, 1);
    }
};

TEST(RadioCoding, BleCrcAndWhiteningFollowTheirDefinitions) {
    // The CRC of kAdvPdu: Wireshark's BLE dissector, computing it itself from a
    // capture of this PDU, shows 0x08758e and no error (and flags it with a bit flipped).
    BitStream pdu;
    for (uint8_t byte : kAdvPdu) pdu.push(byte, 8);
    RadioCrc crc(3, 0x65B, 0x555555);
    crc.feed(pdu, 0, pdu.size());
    EXPECT_EQ(crc.value(), 0x08758Eu);
    // The register's residue over the message and its CRC is 0.
    pdu.push(crc.value(), 24, true);
    RadioCrc check(3, 0x65B, 0x555555);
    check.feed(pdu, 0, pdu.size());
    EXPECT_EQ(check.value(), 0u);

    // Whitening against the LFSR as the definition states it: positions 0-6,
    // 0 set and 1-6 the channel (MSB at 1), output from 6 into 0 and XORed into 4.
    for (unsigned channel : {0u, 37u, 39u}) {
        bool p[7] = {true};
        for (unsigned k = 1; k < 7; ++k) p[k] = (channel >> (6 - k)) & 1;
        BitStream zeros;
        zeros.push(0, 32);
        zeros.push(0, 32);
        whiten(zeros, 0, channel);
        for (unsigned i = 0; i < 64; ++i) {
            const bool out = p[6];
            for (unsigned k = 6; k > 0; --k) p[k] = p[k - 1];
            p[0] = out;
            p[4] ^= out;
            ASSERT_EQ(zeros.at(i), out) << "channel " << channel << " bit " << i;
        }
    }
}

TEST_F(RadioTest, AnAdvertisingPacketArrivesWithTheSendersTimings) {
    Node& a = add();
    Node& b = add();
    a.ble();
    b.ble();
    listen(b);
    const uint64_t rx_ready = until(b, kReady);
    EXPECT_EQ(rx_ready, 129 * kUs) << "normal RX ramp-up";
    EXPECT_EQ(b.reg(kState), 3u) << "RX";
    const uint64_t t0 = events.now();
    send(a, kAdvPdu);
    EXPECT_EQ(a.reg(kState), 9u) << "TXRU";
    EXPECT_EQ(until(a, kReady), t0 + 130 * kUs) << "normal TX ramp-up";
    EXPECT_EQ(a.reg(kState), 11u) << "READY_START: TX";
    const uint64_t tx_start = events.now();
    EXPECT_EQ(until(b, kAddress), tx_start + 40 * kUs) << "preamble and access address";
    EXPECT_TRUE(a.reg(kAddress));
    EXPECT_EQ(b.reg(kRxMatch), 0u);
    EXPECT_EQ(until(b, kPayload), tx_start + (40 + 8 * 11) * kUs);
    EXPECT_EQ(until(b, kEnd), tx_start + (40 + 8 * 11 + 24) * kUs) << "after the CRC";
    EXPECT_TRUE(a.reg(kEnd));
    EXPECT_TRUE(b.reg(kCrcOk));
    EXPECT_FALSE(b.reg(kCrcError));
    EXPECT_EQ(b.reg(kCrcStatus), 1u);
    EXPECT_EQ(b.reg(0x40C), 0x08758Eu) << "RXCRC";
    EXPECT_EQ(b.get(kRxBuffer, kAdvPdu.size()), kAdvPdu);
    EXPECT_EQ(a.reg(kState), 10u) << "TXIDLE";
    EXPECT_EQ(b.reg(kState), 2u) << "RXIDLE";
    EXPECT_TRUE(a.warnings.empty() && b.warnings.empty());
}

TEST_F(RadioTest, TheShortcutsTurnAroundInTifs) {
    // A sends and turns to receive; B receives and answers TIFS after A's packet.
    Node& a = add();
    Node& b = add();
    for (Node* n : {&a, &b}) {
        n->ble();
        n->set(kTifs, 150);
    }
    listen(b, kReadyStart | kEndDisable | kDisabledTxEn);
    run_to(200 * kUs);
    send(a, kAdvPdu, kReadyStart | kEndDisable | kDisabledRxEn);
    const uint64_t end = until(b, kEnd);
    EXPECT_TRUE(b.reg(kCrcOk));
    b.put(kRxBuffer, {0x44, 6, 1, 2, 3, 4, 5, 6});  // the answer, from where B's packet pointer is
    b.set(kShorts, kReadyStart | kEndDisable);
    b.set(kReady, 0);
    a.set(kReady, 0);
    EXPECT_EQ(until(a, kReady), end + (150 - 9) * kUs) << "A listens from TIFS less the RX chain delay";
    EXPECT_EQ(until(b, kReady), end + 150 * kUs) << "READY TIFS after the packet's end, START with it";
    EXPECT_EQ(b.reg(kState), 11u);
    a.set(kEnd, 0);
    a.set(kShorts, kReadyStart | kEndDisable);
    EXPECT_EQ(until(a, kEnd), end + (150 + 40 + 8 * 8 + 24) * kUs);
    EXPECT_TRUE(a.reg(kCrcOk));
    EXPECT_EQ(a.get(kRam, 8), (std::vector<uint8_t>{0x44, 6, 1, 2, 3, 4, 5, 6}));
    run_to(events.now() + 10 * kUs);
    EXPECT_EQ(a.reg(kState), 0u) << "END_DISABLE";
    EXPECT_EQ(b.reg(kState), 0u);
}

TEST_F(RadioTest, StateMachineTimingsAndPower) {
    Node& a = add();
    a.ble();
    a.set(kModeCnf0, 1);  // fast ramp-up
    a.set(kTxEn, 1);
    EXPECT_EQ(until(a, kReady), 40 * kUs);
    EXPECT_EQ(a.reg(kState), 10u);
    a.set(kDisable, 1);
    EXPECT_EQ(a.reg(kState), 12u) << "TXDISABLE";
    EXPECT_EQ(until(a, kDisabled), (40 + 6) * kUs) << "TX ramp-down";
    a.set(kDisabled, 0);
    a.set(kReady, 0);
    a.set(kRxEn, 1);
    EXPECT_EQ(until(a, kReady), (46 + 40) * kUs);
    a.set(kStart, 1);
    EXPECT_EQ(a.reg(kState), 3u);
    a.set(kStop, 1);
    EXPECT_EQ(a.reg(kState), 2u) << "STOP: RXIDLE";
    a.set(kDisabled, 0);
    a.set(kDisable, 1);
    EXPECT_EQ(until(a, kDisabled), 86 * kUs) << "RX ramp-down takes no time";
    EXPECT_EQ(a.reg(kState), 0u);
    a.set(kPower, 0);
    a.set(kTxEn, 1);
    EXPECT_EQ(a.reg(kState), 0u) << "powered off: no task runs";
    a.set(kPower, 1);
    EXPECT_EQ(a.reg(kModeCnf0), 0x200u) << "power cycled: registers at reset";
    EXPECT_EQ(a.reg(kDataWhiteIv), 0x40u);
    EXPECT_EQ(a.reg(kFrequency), 2u);
}

// Sender and receiver in one configuration other than BLE's: the packet in
// the receiver's RAM, and its air time.
TEST(Radio, EasyDmaLayoutsAndAirTime) {
    struct Case {
        const char* name;
        uint32_t mode, pcnf0, pcnf1;
        std::vector<uint8_t> sent, received;
        unsigned air_bits;  // after the address
    };
    // The widest: S0, a 15-bit LENGTH of 255 (0x80FF: bit 15 is not sent), a
    // 15-bit S1, all 255 bytes of payload.
    std::vector<uint8_t> widest = {0x5A, 0xFF, 0x80, 0x34, 0xF2};
    for (unsigned i = 0; i < 255; ++i) widest.push_back(uint8_t(i * 7));
    std::vector<uint8_t> widest_received = widest;
    widest_received[2] = 0x00;
    widest_received[4] = 0x72;
    const Case cases[] = {
        {"the widest layout", 0, 1u << 8 | 15 | 15u << 16, 255 | 2u << 16, widest, widest_received,
         8 + 15 + 15 + 8 * 255 + 16},
        {"no S0, 6-bit LENGTH, 2-bit S1, big endian, 2 Mbit",
         1,
         6 | 2u << 16,
         32 | 4u << 16 | 1u << 24,
         {3, 2, 0xA1, 0xB2, 0xC3},
         {3, 2, 0xA1, 0xB2, 0xC3},
         8 + 24 + 16},
        {"S1INCL: an S1 byte in RAM, none on air",
         0,
         1u << 8 | 8 | 1u << 20,
         32 | 2u << 16,
         {0x0F, 2, 0xEE, 0x11, 0x22},
         {0x0F, 2, 0, 0x11, 0x22},
         16 + 16 + 16},
        {"STATLEN adds to LENGTH, MAXLEN truncates, 250 kbit",
         2,
         8,
         5 | 2u << 8 | 2u << 16,
         {4, 1, 2, 3, 4, 5, 6, 7},
         {4, 1, 2, 3, 4, 5},
         8 + 40 + 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoBoards boards;
        EventQueue& queue = boards.queue;
        Node &a = boards.a, &b = boards.b;
        for (Node* n : {&a, &b}) {
            n->set(kMode, c.mode);
            n->set(kPcnf0, c.pcnf0);
            n->set(kPcnf1, c.pcnf1);
            n->set(kBase0, 0x12345678);
            n->set(kRxAddresses, 1);
            n->set(kCrcCnf, 2);
            n->set(kCrcPoly, 0x11021);
            n->set(kCrcInit, 0xFFFF);
        }
        boards.exchange(c.sent);
        const uint64_t address = until(queue, b, kAddress);
        const uint64_t bit = c.mode == 1 ? 32 : c.mode == 2 ? 256 : 64;
        EXPECT_EQ(until(queue, b, kEnd) - address, c.air_bits * bit);
        EXPECT_TRUE(b.reg(kCrcOk));
        EXPECT_EQ(b.get(kRxBuffer, c.received.size()), c.received);
    }
}

// What the receiver is configured for, against a BLE packet: heard or not, CRC.
TEST(Radio, AddressMatchAndConfigurationMismatches) {
    struct Case {
        const char* name;
        std::function<void(Node&)> configure;
        bool address;
        bool crc_ok;
        uint32_t rxmatch = 0;
    };
    const Case cases[] = {
        {"logical address 5 from BASE1 and PREFIX1",
         [](Node& n) {
             n.set(kBase1, 0x89BED6FF);
             n.set(0x528, 0x8E00);  // PREFIX1: AP5 in bits 15:8
             n.set(kRxAddresses, 1u << 5);
         },
         true, true, 5},
        {"another prefix", [](Node& n) { n.set(kPrefix0, 0x8F); }, false, false},
        {"address not enabled", [](Node& n) { n.set(kRxAddresses, 2); }, false, false},
        {"another frequency", [](Node& n) { n.set(kFrequency, 26); }, false, false},
        {"another mode", [](Node& n) { n.set(kMode, 4); }, false, false},
        {"another CRC preset", [](Node& n) { n.set(kCrcInit, 0x555556); }, true, false},
        {"another whitening", [](Node& n) { n.set(kDataWhiteIv, 38); }, true, false},
        {"a shorter MAXLEN truncates", [](Node& n) { n.set(kPcnf1, 5 | 3u << 16 | 1u << 25); }, true, false},
        {"the address in the CRC on one side only", [](Node& n) { n.set(kCrcCnf, 3); }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoBoards boards;
        EventQueue& queue = boards.queue;
        Node &a = boards.a, &b = boards.b;
        a.ble();
        b.ble();
        c.configure(b);
        boards.exchange(kAdvPdu);
        run_to(queue, 10'000 * kUs);
        EXPECT_EQ(b.reg(kAddress), unsigned(c.address));
        EXPECT_EQ(b.reg(kEnd), unsigned(c.address));
        EXPECT_EQ(b.reg(kCrcOk), unsigned(c.address && c.crc_ok));
        EXPECT_EQ(b.reg(kCrcError), unsigned(c.address && !c.crc_ok));
        if (c.address) {
            EXPECT_EQ(b.reg(kRxMatch), c.rxmatch);
        }
    }
}

TEST_F(RadioTest, DeviceAddressMatchComparesAdvAAndTxAdd) {
    Node& a = add();
    Node& b = add();
    a.ble();
    b.ble();
    b.set(kDab0 + 4 * 2, 0x22334455);
    b.set(kDap0 + 4 * 2, 0xC011);
    b.set(kDab0 + 4 * 3, 0x22334455);
    b.set(kDap0 + 4 * 3, 0xC011);
    b.set(kDacnf, 1u << 2 | 1u << 3 | 1u << (8 + 3));  // entry 2 wants TxAdd 0, entry 3 TxAdd 1
    listen(b);
    run_to(200 * kUs);
    send(a, kAdvPdu);
    const uint64_t address = until(b, kAddress);
    EXPECT_EQ(until(b, kDevMatch), address + (16 + 48) * kUs) << "after the header and AdvA";
    EXPECT_EQ(b.reg(kDai), 3u);
    EXPECT_FALSE(b.reg(kDevMiss));
    until(b, kEnd);

    b.set(kDacnf, 1u << 2);  // only TxAdd 0 matches: the packet's is 1
    b.set(kEnd, 0);
    b.set(kStart, 1);
    a.set(kStart, 1);
    until(b, kDevMiss);
    until(b, kEnd);
    EXPECT_TRUE(b.reg(kCrcOk));
}

TEST_F(RadioTest, RssiPerPairAndTheBitCounter) {
    Node& a = add();
    Node& b = add();
    a.ble();
    b.ble();
    air.set_rssi(0, 1, -70);
    a.set(kTxPower, 0xFC);  // -4 dBm
    b.set(kBcc, 16);
    listen(b, kReadyStart | kAddressRssiStart | kAddressBcStart);
    run_to(200 * kUs);
    b.set(kRssiSample, 0);
    send(a, kAdvPdu);
    const uint64_t address = until(b, kAddress);
    EXPECT_EQ(until(b, kRssiEnd), address + 16) << "a sample takes 0.25 us";
    EXPECT_EQ(b.reg(kRssiSample), 74u);
    EXPECT_EQ(until(b, kBcMatch), address + 16 * kUs) << "16 bits after the address";
    b.set(kBcMatch, 0);
    b.set(kBcc, 40);
    EXPECT_EQ(until(b, kBcMatch), address + 40 * kUs) << "a new BCC while counting";
}

TEST_F(RadioTest, OverlappingPacketsOnOneFrequencyCorruptEachOther) {
    Node& a = add();
    Node& b = add();
    Node& c = add();
    // C sends `c_delay_us` after A, or before it with `c_first` (on another
    // address, so that B waits for A's).
    struct Case {
        const char* name;
        unsigned c_channel;
        uint64_t c_delay_us;
        bool a_ok;
        bool c_first = false;
    };
    for (const Case& k : {Case{"same channel, later", 37, 50, false}, Case{"other channel", 38, 50, true},
                          Case{"same channel, after the end", 37, 300, true},
                          Case{"same channel, earlier, another address", 37, 50, false, true}}) {
        SCOPED_TRACE(k.name);
        for (Node* n : {&a, &b, &c}) {
            n->set(kDisable, 1);
            n->set(kShorts, 0);
        }
        run_to(events.now() + 10 * kUs);
        a.ble();
        b.ble();
        c.ble(k.c_channel);
        c.set(kDataWhiteIv, 37);
        if (k.c_first) c.set(kPrefix0, 0x8F);
        for (Node* n : {&a, &b, &c})
            for (uint32_t e : {kReady, kAddress, kEnd, kCrcOk, kCrcError}) n->set(e, 0);
        listen(b);
        run_to(events.now() + 200 * kUs);
        Node& first = k.c_first ? c : a;
        Node& second = k.c_first ? a : c;
        const uint64_t t0 = events.now();
        send(first, kAdvPdu);
        run_to(t0 + k.c_delay_us * kUs);
        send(second, kAdvPdu);
        until(b, kEnd);
        EXPECT_EQ(b.reg(kCrcOk), unsigned(k.a_ok));
        EXPECT_EQ(b.reg(kCrcError), unsigned(!k.a_ok));
    }
}

TEST_F(RadioTest, DisablingASenderCutsItsPacket) {
    Node& a = add();
    Node& b = add();
    a.ble();
    b.ble();
    listen(b);
    run_to(200 * kUs);
    send(a, kAdvPdu);
    until(b, kAddress);
    a.set(kDisable, 1);
    until(b, kEnd);
    EXPECT_TRUE(b.reg(kCrcError));
}

// Boards of their own, each with its event queue, on a held air: what one
// sends in a turn reaches the other at the turn's end, the receiver already
// up to a turn ahead of the packet's start (as air/board_group.h runs them).
struct SeparateBoards : ::testing::Test {
    static constexpr uint64_t kTurn = 8 * kUs;
    EventQueue qa, qb;
    Node a{qa}, b{qb};
    Air air;

    SeparateBoards() {
        air.hold_until_delivered();
        air.attach(*a.chip.radio());
        air.attach(*b.chip.radio());
        a.ble();
        b.ble();
    }
    // Both boards through one turn ending at `end`, B first, then the air.
    void turn(uint64_t end) {
        run_to(qb, end);
        run_to(qa, end);
        air.deliver();
    }
    void turns_to(uint64_t end) {
        for (uint64_t t = std::max(qa.now(), qb.now()); t < end;) turn(t = std::min(t + kTurn, end));
    }
};

TEST_F(SeparateBoards, APacketToldLateArrivesWithTheSendersTimings) {
    b.set(kPacketPtr, kRxBuffer);
    b.set(kShorts, kReadyStart);
    b.set(kRxEn, 1);
    a.set(kModeCnf0, 1);
    turns_to(192 * kUs);
    a.put(kRam, kAdvPdu);
    a.set(kPacketPtr, kRam);
    a.set(kShorts, kReadyStart);
    // TX starts 40 us on, 3 us into a turn: B has run to the turn's end first.
    run_to(qa, 197 * kUs);
    a.set(kTxEn, 1);
    const uint64_t start = 237 * kUs;
    turns_to(240 * kUs);  // the end of the turn the packet started in
    EXPECT_EQ(a.state(), Radio::State::Tx);
    EXPECT_EQ(qb.now(), start + 3 * kUs) << "B ran past the packet's start before it was told";
    EXPECT_EQ(until(qb, b, kAddress, start + 100 * kUs), start + 40 * kUs) << "ADDRESS at the sender's";
    turns_to(start + 200 * kUs);
    EXPECT_TRUE(b.reg(kCrcOk));
    EXPECT_EQ(b.get(kRxBuffer, kAdvPdu.size()), kAdvPdu);
}

TEST_F(SeparateBoards, AReceiverThatStartsListeningAfterThePacketStartsMissesIt) {
    b.set(kModeCnf0, 1);
    a.set(kModeCnf0, 1);
    a.put(kRam, kAdvPdu);
    a.set(kPacketPtr, kRam);
    a.set(kShorts, kReadyStart);
    b.set(kPacketPtr, kRxBuffer);
    b.set(kShorts, kReadyStart);
    a.set(kTxEn, 1);
    run_to(qa, 1 * kUs);
    run_to(qb, 1 * kUs);
    b.set(kRxEn, 1);  // READY 1 us after A's: the packet started before B listened
    turns_to(300 * kUs);
    EXPECT_TRUE(a.reg(kEnd));
    EXPECT_FALSE(b.reg(kAddress));
}

TEST_F(SeparateBoards, ACutToldAfterItsPacketCorruptsIt) {
    b.set(kPacketPtr, kRxBuffer);
    b.set(kShorts, kReadyStart);
    b.set(kRxEn, 1);
    turns_to(200 * kUs);
    a.put(kRam, kAdvPdu);
    a.set(kPacketPtr, kRam);
    a.set(kModeCnf0, 1);
    a.set(kShorts, kReadyStart);
    a.set(kTxEn, 1);
    turns_to(300 * kUs);  // the packet started at 240 us and is on air
    a.set(kDisable, 1);   // told at the next turn's end, the packet long told
    turns_to(600 * kUs);
    EXPECT_TRUE(b.reg(kCrcError));
    EXPECT_FALSE(b.reg(kCrcOk));
}

TEST(AirLoss, TheSameSeedLosesTheSamePackets) {
    // What node 1 hears of 64 packets from node 0, by seed and rate.
    auto heard = [](double rate, uint64_t seed) {
        EventQueue queue;
        Node a{queue}, b{queue};
        Air air;
        air.attach(*a.chip.radio());
        air.attach(*b.chip.radio());
        air.set_loss(rate, seed);
        for (Node* n : {&a, &b}) {
            n->ble();
            n->set(kModeCnf0, 1);
        }
        b.set(kPacketPtr, kRxBuffer);
        b.set(kShorts, kReadyStart | 1u << 5);  // END_START: listen on
        b.set(kRxEn, 1);
        a.put(kRam, kAdvPdu);
        a.set(kPacketPtr, kRam);
        std::string pattern;
        for (int i = 0; i < 64; ++i) {
            a.set(kShorts, kReadyStart | kEndDisable);
            a.set(kTxEn, 1);
            b.set(kCrcOk, 0);
            run_to(queue, queue.now() + 300 * kUs);
            pattern += b.reg(kCrcOk) ? '+' : '-';
        }
        return pattern;
    };
    EXPECT_EQ(heard(0, 1), std::string(64, '+'));
    EXPECT_EQ(heard(1, 1), std::string(64, '-'));
    const std::string half = heard(0.5, 7);
    EXPECT_EQ(heard(0.5, 7), half);
    EXPECT_NE(heard(0.5, 8), half);
    const auto lost = std::count(half.begin(), half.end(), '-');
    EXPECT_GT(lost, 16);
    EXPECT_LT(lost, 48);
}

}  // namespace
}  // namespace sim::test
