// What the RADIO does to a packet's bits on their way to the air and back:
// a stream of bits in air order, the configurable CRC and the data
// whitening. Both the model and whatever reads the air (a capture) use them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

// Bits in the order they are on air, packed first bit in bit 0 of byte 0.
class BitStream {
public:
    void push(bool bit) {
        if (size_ % 8 == 0) bytes_.push_back(0);
        if (bit) bytes_.back() |= uint8_t(1u << (size_ % 8));
        ++size_;
    }
    // `width` bits of `value`, least significant first, or most significant
    // first when `msb_first` (PCNF1.ENDIAN big).
    void push(uint32_t value, unsigned width, bool msb_first = false) {
        for (unsigned i = 0; i < width; ++i) push((value >> (msb_first ? width - 1 - i : i)) & 1);
    }
    // A bit past the end reads 0: the receiver hears silence.
    bool at(std::size_t i) const { return i < size_ && ((bytes_[i / 8] >> (i % 8)) & 1); }
    uint32_t field(std::size_t first, unsigned width, bool msb_first = false) const {
        uint32_t value = 0;
        for (unsigned i = 0; i < width; ++i)
            if (at(first + i)) value |= 1u << (msb_first ? width - 1 - i : i);
        return value;
    }
    void flip(std::size_t i) {
        if (i < size_) bytes_[i / 8] ^= uint8_t(1u << (i % 8));
    }
    std::size_t size() const { return size_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    std::size_t size_ = 0;
};

// The CRC as CRCCNF, CRCPOLY and CRCINIT configure it: a `bytes`-byte
// shift register fed the bits in air order, sent most significant bit first.
class RadioCrc {
public:
    RadioCrc(unsigned bytes, uint32_t poly, uint32_t init)
        : width_(8 * bytes),
          mask_(bytes ? uint32_t((1ull << width_) - 1) : 0),
          poly_(poly & mask_),
          value_(init & mask_) {}
    void feed(bool bit) {
        if (!width_) return;
        const bool feedback = ((value_ >> (width_ - 1)) & 1) != bit;
        value_ = (value_ << 1) & mask_;
        if (feedback) value_ ^= poly_;
    }
    void feed(const BitStream& bits, std::size_t first, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) feed(bits.at(first + i));
    }
    uint32_t value() const { return value_; }
    unsigned width() const { return width_; }

private:
    unsigned width_;
    uint32_t mask_, poly_, value_;
};

// Data whitening: the 7-bit LFSR x^7 + x^4 + 1 started from DATAWHITEIV
// (bit 6 always 1), register position k held in bit 6 - k
// (research/radio-facts.md, 5). Applying it twice gives the bits back.
void whiten(BitStream& bits, std::size_t first, uint32_t iv);

}  // namespace sim
