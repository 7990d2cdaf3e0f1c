/*
 * Collects level changes of the board's pins and UART lines and writes them as a Value Change
 * Dump. pins() and uart_frame() append to one shared list, which can be out of time order because
 * a frame is reported at its end; vcd() sorts a copy before writing.
 */
#include "host/waveform.h"

#include <fmt/core.h>

#include <algorithm>
#include <array>

namespace sim {

namespace {

struct Signal {
    const char* name;
    unsigned pin;  // P0.n; for the UART lines only what it is wired to
    char id;
};
// The DK's wiring; the UART lines come last.
constexpr std::array<Signal, 10> kSignals = {{
    {"LED1", 17, '!'},
    {"LED2", 18, '"'},
    {"LED3", 19, '#'},
    {"LED4", 20, '$'},
    {"BUTTON1", 13, '%'},
    {"BUTTON2", 14, '&'},
    {"BUTTON3", 15, '\''},
    {"BUTTON4", 16, '('},
    {"UART_TX", 6, ')'},
    {"UART_RX", 8, '*'},
}};
// Changes refer to signals by index in kSignals, so the eight pins must come first, then TX and
// RX.
constexpr unsigned kFirstUart = 8, kPinSignals = 8;
constexpr unsigned kFrameBits = 10;  // start, 8 data bits, stop

}  // namespace

void Waveform::pins(uint32_t levels, uint64_t cycle) {
    for (unsigned i = 0; i < kPinSignals; ++i) {
        bool level = levels >> kSignals[i].pin & 1;
        // The first call records all eight pins, later ones just the differences.
        if (!pins_seen_ || level != bool(levels_ >> kSignals[i].pin & 1)) changes_.push_back({cycle, i, level});
    }
    pins_seen_ = true;
    levels_ = levels;
}

void Waveform::uart_frame(bool tx, uint8_t byte, uint64_t end_cycle, uint64_t frame_cycles) {
    const unsigned signal = tx ? kFirstUart : kFirstUart + 1;
    const uint64_t start = end_cycle >= frame_cycles ? end_cycle - frame_cycles : 0;
    for (unsigned bit = 0; bit < kFrameBits; ++bit) {
        // Data goes out lowest bit first: 0x41 gives 0, then 1 0 0 0 0 0 1 0, then 1.
        bool level = bit == 0 ? false : bit == kFrameBits - 1 ? true : (byte >> (bit - 1) & 1);
        // Multiplying before dividing keeps rounding from adding up: in a 5555-cycle frame bit 3
        // starts at 1666, not 1665.
        changes_.push_back({start + frame_cycles * bit / kFrameBits, signal, level});
    }
}

std::string Waveform::vcd(uint64_t end_cycle) const {
    const uint64_t ps_per_cycle = 1'000'000'000'000ull / clock_hz_;
    std::string out =
        "$comment nrf52sim: the nRF52 DK's LEDs, buttons and console UART $end\n"
        "$timescale 1ps $end\n$scope module nrf52dk $end\n";
    for (const Signal& s : kSignals) out += fmt::format("$var wire 1 {} {} $end\n", s.id, s.name);
    out += "$upscope $end\n$enddefinitions $end\n";
    // UART lines idle high; the pins start as first reported.
    std::vector<Change> changes = changes_;
    // Stable, so changes in the same cycle keep their recorded order and the last one wins.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const Change& a, const Change& b) { return a.cycle < b.cycle; });
    out += "#0\n$dumpvars\n";
    std::array<int, kSignals.size()> level;
    // -1 marks a level not known at cycle 0, dumped as 'x'.
    level.fill(-1);
    level[kFirstUart] = level[kFirstUart + 1] = 1;
    for (const Change& c : changes)
        if (c.cycle == 0) level[c.signal] = c.level;
    for (unsigned i = 0; i < kSignals.size(); ++i)
        out += fmt::format("{}{}\n", level[i] < 0 ? 'x' : char('0' + level[i]), kSignals[i].id);
    out += "$end\n";
    uint64_t time = 0;
    for (const Change& c : changes) {
        // Cycle 0 is already in the dump above, and equal neighbouring bits need no new line.
        if (c.cycle == 0 || level[c.signal] == int(c.level)) continue;
        if (c.cycle != time) out += fmt::format("#{}\n", c.cycle * ps_per_cycle);
        time = c.cycle;
        level[c.signal] = c.level;
        out += fmt::format("{}{}\n", int(c.level), kSignals[c.signal].id);
    }
    out += fmt::format("#{}\n", std::max(end_cycle, time) * ps_per_cycle);
    return out;
}

}  // namespace sim
