// An SPI bus as a controller (SPIM) drives it: targets each behind a
// chip-select pin of GPIO P0 (active low), bytes exchanged most significant
// bit first in mode 0 or 3, which the modelled parts accept. A target is
// selected while its pin is driven low; the edges of CS start and end its
// command. MISO with no target selected idles high.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

class SpiTarget {
public:
    virtual ~SpiTarget() = default;
    // CS went low: a new command begins.
    virtual void select() = 0;
    // CS went high: the command ends (a program or erase starts now).
    virtual void deselect() = 0;
    // One byte in each direction while selected.
    virtual uint8_t exchange(uint8_t mosi) = 0;
};

class SpiBus {
public:
    static constexpr uint8_t kIdleMiso = 0xFF;

    void attach(unsigned cs_pin, SpiTarget& target) { targets_.push_back({cs_pin, &target, false}); }
    bool empty() const { return targets_.empty(); }

    // The pins GPIO P0 drives and the levels it drives them to: a target is
    // selected while its CS is driven low.
    void set_pins(uint32_t driven, uint32_t levels) {
        for (Entry& entry : targets_) {
            const uint32_t bit = 1u << entry.cs_pin;
            const bool selected = (driven & bit) && !(levels & bit);
            if (selected == entry.selected) continue;
            entry.selected = selected;
            selected ? entry.target->select() : entry.target->deselect();
        }
    }
    // Every selected target sees `mosi`; their outputs are wired together
    // (each drives only while selected).
    uint8_t exchange(uint8_t mosi) const {
        uint8_t miso = kIdleMiso;
        for (const Entry& entry : targets_)
            if (entry.selected) miso &= entry.target->exchange(mosi);
        return miso;
    }

private:
    struct Entry {
        unsigned cs_pin;
        SpiTarget* target;
        bool selected;
    };
    std::vector<Entry> targets_;
};

}  // namespace sim
