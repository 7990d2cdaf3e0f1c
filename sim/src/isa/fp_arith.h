// Single-precision arithmetic of the FPv4-SP unit as the architecture's
// pseudocode defines it (FPUnpack, FPProcessNaNs, FPRound and the operations
// built on them): rounding modes, flush-to-zero, default NaN, alternative
// half precision and the cumulative exception flags of FPSCR. Computed in
// integers, so results and flags are bit-exact whatever the host's floating
// point does (tininess is detected before rounding, as on the core).
#pragma once

#include <cstdint>

namespace sim::isa::fp {

// FPSCR fields.
constexpr uint32_t kFpscrN = 1u << 31;
constexpr uint32_t kFpscrZ = 1u << 30;
constexpr uint32_t kFpscrC = 1u << 29;
constexpr uint32_t kFpscrV = 1u << 28;
constexpr uint32_t kFpscrAhp = 1u << 26;
constexpr uint32_t kFpscrDn = 1u << 25;
constexpr uint32_t kFpscrFz = 1u << 24;
constexpr unsigned kFpscrRModePos = 22;
constexpr uint32_t kFpscrRModeMask = 3u << kFpscrRModePos;
constexpr uint32_t kFpscrIdc = 1u << 7;
constexpr uint32_t kFpscrIxc = 1u << 4;
constexpr uint32_t kFpscrUfc = 1u << 3;
constexpr uint32_t kFpscrOfc = 1u << 2;
constexpr uint32_t kFpscrDzc = 1u << 1;
constexpr uint32_t kFpscrIoc = 1u << 0;
// The bits software can write; the others read as zero on this core.
constexpr uint32_t kFpscrWritable = 0xF7C0009Fu;

constexpr uint32_t kDefaultNan = 0x7FC00000u;
constexpr uint16_t kDefaultNanHalf = 0x7E00u;

enum class Rounding : uint8_t { Nearest = 0, PlusInfinity = 1, MinusInfinity = 2, Zero = 3 };

constexpr uint32_t negate(uint32_t value) { return value ^ 0x80000000u; }
constexpr uint32_t absolute(uint32_t value) { return value & 0x7FFFFFFFu; }

// The operations under one FPSCR value: each reads the control bits and
// ORs the exception flags it raises into the same word, as the core does.
class Unit {
public:
    explicit Unit(uint32_t& fpscr) : fpscr_(fpscr) {}

    uint32_t add(uint32_t a, uint32_t b);
    // a - b. NaN operands pass through as they are: b's sign flips only
    // when b is a number.
    uint32_t sub(uint32_t a, uint32_t b);
    uint32_t mul(uint32_t a, uint32_t b);
    uint32_t div(uint32_t a, uint32_t b);
    uint32_t sqrt(uint32_t a);
    // addend + a * b with one rounding (VFMA and its negated forms).
    uint32_t fused_mul_add(uint32_t addend, uint32_t a, uint32_t b);

    // NZCV for FPSCR's top bits. A signalling NaN raises Invalid Operation;
    // with signal_quiet_nan (VCMPE) a quiet one does too.
    uint32_t compare(uint32_t a, uint32_t b, bool signal_quiet_nan);

    // Float to a 16- or 32-bit integer scaled by 2^fraction_bits, saturated,
    // rounded toward zero or by FPSCR. The result is the integer's bits.
    uint32_t to_fixed(uint32_t value, unsigned bits, unsigned fraction_bits, bool is_unsigned, bool round_to_zero);
    // A 16- or 32-bit integer (already sign- or zero-extended by the
    // caller's choice of is_unsigned) divided by 2^fraction_bits to float,
    // rounded by FPSCR, or to nearest (fixed-point VCVT).
    uint32_t from_fixed(uint32_t value, unsigned bits, unsigned fraction_bits, bool is_unsigned,
                        bool round_to_nearest = false);

    uint32_t half_to_single(uint16_t half);
    uint16_t single_to_half(uint32_t value);

private:
    struct Unpacked;
    struct Exact;

    Unpacked unpack(uint32_t value);
    uint32_t process_nan(const Unpacked& operand);
    bool process_nans(const Unpacked& a, const Unpacked& b, uint32_t& result);
    bool process_nans3(const Unpacked& a, const Unpacked& b, const Unpacked& c, uint32_t& result);
    uint32_t round(const Exact& value, unsigned exponent_bits, unsigned fraction_bits);
    uint32_t sum(const Exact& a, const Exact& b);
    uint32_t add_or_subtract(uint32_t a, uint32_t b, bool subtract);
    uint32_t integer_to_float(uint32_t value, unsigned bits, unsigned fraction_bits, bool is_unsigned);
    Rounding rounding() const {
        return forced_nearest_ ? Rounding::Nearest : static_cast<Rounding>((fpscr_ >> kFpscrRModePos) & 3);
    }
    void raise(uint32_t flags) { fpscr_ |= flags; }
    uint32_t invalid() {
        raise(kFpscrIoc);
        return kDefaultNan;
    }

    uint32_t& fpscr_;
    bool forced_nearest_ = false;
};

}  // namespace sim::isa::fp
