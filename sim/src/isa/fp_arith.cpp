// Exact values are kept as sign, binary exponent and a 128-bit magnitude, and
// rounded once by the pseudocode's FPRound. A quotient or square root that is
// not exact carries a sticky bit: the true value lies strictly between the
// magnitude and the next integer above it, and the magnitude always has
// enough bits that this never reaches the rounding position.
#include "isa/fp_arith.h"

#include <algorithm>
#include <cassert>

namespace sim::isa::fp {
namespace {

using u128 = unsigned __int128;

// Flushed subnormals count as Zero, so arithmetic that branches on the kind needs no separate
// flush-to-zero test. Signalling and quiet NaNs are kept apart because the signalling kind wins
// selection and raises IOC.
enum class Kind : uint8_t { Zero, Finite, Infinity, QuietNan, SignallingNan };

// Returns 0 for a value of 0, so the position of the top set bit is the result minus one.
int bit_length(u128 value) {
    int length = 0;
    for (; value != 0; value >>= 1) ++length;
    return length;
}

// floor(sqrt(n)) and whether it was exact.
u128 integer_sqrt(u128 n, bool& inexact) {
    // Digit-by-digit method in base 4: n becomes the remainder while result gathers the root. For
    // n = 10, bit starts at 4, leaving n = 6 and result = 4; then bit = 1 leaves n = 1 and result
    // = 3, so the root is 3 and inexact.
    u128 result = 0;
    // 2^126 is the largest power of four a u128 can hold. The loop below lowers it to the largest
    // one not above n, or to 0 when n is 0, which gives an exact root of 0.
    u128 bit = static_cast<u128>(1) << 126;
    while (bit > n) bit >>= 2;
    while (bit != 0) {
        if (n >= result + bit) {
            n -= result + bit;
            result = (result >> 1) + bit;
        } else {
            result >>= 1;
        }
        bit >>= 2;
    }
    // What is left in n is the remainder, which is zero only for a perfect square.
    inexact = n != 0;
    return result;
}

// FPRound's and FPToFixed's one rule for rounding a magnitude up.
bool rounds_up(Rounding mode, bool sign, bool lsb, bool round_bit, bool rest) {
    switch (mode) {
    // round_bit is the first dropped bit and rest says whether anything below it is nonzero. A tie
    // goes to the even neighbour through lsb: 2.5 stays at 2, while 3.5 becomes 4.
    case Rounding::Nearest: return round_bit && (rest || lsb);
    // The directed modes move the magnitude away from zero only when the sign points towards their
    // infinity; otherwise truncation already rounds the right way.
    case Rounding::PlusInfinity: return (round_bit || rest) && !sign;
    case Rounding::MinusInfinity: return (round_bit || rest) && sign;
    case Rounding::Zero: return false;
    }
    return false;
}

constexpr uint32_t zero(bool sign) { return sign ? 0x80000000u : 0; }
constexpr uint32_t infinity(bool sign) { return zero(sign) | 0x7F800000u; }

}  // namespace

// An operand split into its parts. Mantissa and exponent are 0 unless the kind is Finite, while
// bits keeps the original encoding for NaN payloads and for compare().
struct Unit::Unpacked {
    Kind kind;
    bool sign;
    uint32_t mantissa;  // value = mantissa * 2^exponent when Finite
    int exponent;
    uint32_t bits;

    bool is_nan() const { return kind == Kind::QuietNan || kind == Kind::SignallingNan; }
    bool is_zero() const { return kind == Kind::Zero; }
    bool is_infinity() const { return kind == Kind::Infinity; }
};

// An unrounded, nonzero result on its way to round(). Callers deal with zeros, infinities and NaNs
// first, since this form cannot express them.
struct Unit::Exact {
    bool sign;
    int exponent;  // value = (magnitude [+ a fraction below one, if sticky]) * 2^exponent
    u128 magnitude;
    bool sticky;

    static Exact of(const Unpacked& u) { return {u.sign, u.exponent, u.mantissa, false}; }
};

// Raises IDC when flush-to-zero discards a subnormal, so each operand should be unpacked once per
// operation. The flushed zero keeps its sign.
Unit::Unpacked Unit::unpack(uint32_t value) {
    const bool sign = (value >> 31) != 0;
    const uint32_t exponent = (value >> 23) & 0xFF;
    const uint32_t fraction = value & 0x7FFFFF;
    if (exponent == 0) {
        if (fraction != 0 && (fpscr_ & kFpscrFz) != 0) raise(kFpscrIdc);
        if (fraction == 0 || (fpscr_ & kFpscrFz) != 0) return {Kind::Zero, sign, 0, 0, value};
        // A subnormal has no hidden bit and is left unnormalized; round() finds its true length
        // later.
        return {Kind::Finite, sign, fraction, -149, value};
    }
    if (exponent == 0xFF) {
        if (fraction == 0) return {Kind::Infinity, sign, 0, 0, value};
        return {(fraction & 0x400000) != 0 ? Kind::QuietNan : Kind::SignallingNan, sign, 0, 0, value};
    }
    // The bias of 127 plus the 23 fraction bits makes 150. For 1.0 the exponent field is 127,
    // giving 0x800000 * 2^-23.
    return {Kind::Finite, sign, fraction | 0x800000, static_cast<int>(exponent) - 150, value};
}

uint32_t Unit::process_nan(const Unpacked& operand) {
    if (operand.kind == Kind::SignallingNan) raise(kFpscrIoc);
    // Setting bit 22 turns a signalling NaN into a quiet one and keeps its sign and payload; a
    // quiet NaN passes unchanged. Default-NaN mode drops both sign and payload.
    return (fpscr_ & kFpscrDn) != 0 ? kDefaultNan : operand.bits | 0x400000;
}

// Searches all operands for a signalling NaN before looking for a quiet one, then goes by operand
// order. A quiet first operand therefore loses to a signalling second. Returns false, with result
// unwritten, when there is no NaN.
bool Unit::process_nans(const Unpacked& a, const Unpacked& b, uint32_t& result) {
    for (const Kind kind : {Kind::SignallingNan, Kind::QuietNan})
        for (const Unpacked* op : {&a, &b})
            if (op->kind == kind) {
                result = process_nan(*op);
                return true;
            }
    return false;
}

// The same priority over three operands. The order of the arguments matters: fused_mul_add()
// passes the addend first.
bool Unit::process_nans3(const Unpacked& a, const Unpacked& b, const Unpacked& c, uint32_t& result) {
    for (const Kind kind : {Kind::SignallingNan, Kind::QuietNan})
        for (const Unpacked* op : {&a, &b, &c})
            if (op->kind == kind) {
                result = process_nan(*op);
                return true;
            }
    return false;
}

// Packs a nonzero exact value into a format given by its field widths: 8 and 23 for single, 5 and
// 10 for half. It scales the magnitude to an integer mantissa, rounds that from the dropped bits,
// then handles overflow and raises the flags.
uint32_t Unit::round(const Exact& value, unsigned exponent_bits, unsigned fraction_bits) {
    const bool half = exponent_bits == 5;
    const bool alternative_half = half && (fpscr_ & kFpscrAhp) != 0;
    const int bias = (1 << (exponent_bits - 1)) - 1;
    const int minimum_exponent = 1 - bias;
    const int length = bit_length(value.magnitude);
    assert(length > 0);
    // With this length at least two real bits lie below the mantissa, so the round bit comes from
    // the magnitude and the sticky fraction only feeds rest.
    assert(!value.sticky || length >= static_cast<int>(fraction_bits) + 3);
    const int exponent = value.exponent + length - 1;  // value in [2^exponent, 2^(exponent+1))
    const uint32_t sign_bit = value.sign ? 1u << (exponent_bits + fraction_bits) : 0;

    // Flushing is decided on the value before rounding, so one just below the smallest normal is
    // flushed even if it would round up to it. It raises UFC without IXC. Half results are exempt.
    if ((fpscr_ & kFpscrFz) != 0 && !half && exponent < minimum_exponent) {
        raise(kFpscrUfc);
        return sign_bit;
    }
    // The exponent field to be stored, with 0 meaning subnormal. For a single 1.0 this is 0 + 126
    // + 1 = 127.
    int biased = std::max(exponent - minimum_exponent + 1, 0);
    // Subnormals share one fixed scale instead of following their leading bit. For single that is
    // 23 + 126 = 149, so the mantissa counts units of 2^-149.
    const int scale = static_cast<int>(fraction_bits) - (biased == 0 ? minimum_exponent : exponent);
    const int shift = -(value.exponent + scale);  // int_mant = floor(magnitude >> shift)
    u128 mantissa;
    bool round_bit = false;
    bool rest = value.sticky;
    if (shift <= 0) {
        mantissa = value.magnitude << -shift;
    } else if (shift > 128) {
        // Even the round bit lies above the top of the magnitude, so a nonzero value leaves only
        // rest.
        mantissa = 0;
        rest = true;
    } else {
        // Shifting a u128 by 128 is undefined, so that case is spelled out; the round bit is then
        // bit 127.
        mantissa = shift == 128 ? 0 : value.magnitude >> shift;
        round_bit = ((value.magnitude >> (shift - 1)) & 1) != 0;
        const u128 below = (static_cast<u128>(1) << (shift - 1)) - 1;
        rest = rest || (value.magnitude & below) != 0;
    }
    bool inexact = round_bit || rest;
    // Tininess is judged before rounding: UFC is raised for an inexact subnormal even when
    // rounding lifts it to the smallest normal. An exact subnormal raises nothing.
    if (biased == 0 && inexact) raise(kFpscrUfc);

    const Rounding mode = rounding();
    const bool overflow_to_infinity = mode == Rounding::Nearest || (mode == Rounding::PlusInfinity && !value.sign) ||
                                      (mode == Rounding::MinusInfinity && value.sign);
    if (rounds_up(mode, value.sign, (mantissa & 1) != 0, round_bit, rest)) {
        ++mantissa;
        // Only a subnormal can land exactly here, since a normal mantissa already had this bit
        // before the increment. 0x7FFFFF + 1 becomes the smallest normal single.
        if (mantissa == static_cast<u128>(1) << fraction_bits) biased = 1;
        // The carry ran out of the top: 0xFFFFFF + 1 is 2^24 in single, so the mantissa is halved
        // and the exponent goes up by one. This must come before the overflow test, because it can
        // cause the overflow.
        if (mantissa == static_cast<u128>(1) << (fraction_bits + 1)) {
            ++biased;
            mantissa >>= 1;
        }
    }
    const uint32_t fraction_mask = (1u << fraction_bits) - 1;
    const int exponent_all_ones = (1 << exponent_bits) - 1;
    uint32_t result;
    if (!alternative_half) {
        if (biased >= exponent_all_ones) {
            // Modes that round away from this sign's infinity stop at the largest finite value,
            // 0x7F7FFFFF for a positive single.
            result = overflow_to_infinity
                         ? sign_bit | (static_cast<uint32_t>(exponent_all_ones) << fraction_bits)
                         : sign_bit | (static_cast<uint32_t>(exponent_all_ones - 1) << fraction_bits) | fraction_mask;
            raise(kFpscrOfc);
            inexact = true;
        } else {
            result = sign_bit | (static_cast<uint32_t>(biased) << fraction_bits) |
                     (static_cast<uint32_t>(mantissa) & fraction_mask);
        }
    } else if (biased > exponent_all_ones) {
        // The alternative half format has no infinities or NaNs, and exponent 31 holds ordinary
        // numbers. Overflow saturates to the largest magnitude and raises IOC in place of OFC and
        // IXC.
        result = sign_bit | 0x7FFF;
        raise(kFpscrIoc);
        inexact = false;
    } else {
        result = sign_bit | (static_cast<uint32_t>(biased) << fraction_bits) |
                 (static_cast<uint32_t>(mantissa) & fraction_mask);
    }
    if (inexact) raise(kFpscrIxc);
    return result;
}

// a + b for two exact values with magnitudes below 2^49, rounded once.
uint32_t Unit::sum(const Exact& first, const Exact& second) {
    const bool first_larger = first.exponent >= second.exponent;
    const Exact& hi = first_larger ? first : second;
    const Exact& lo = first_larger ? second : first;
    const int distance = hi.exponent - lo.exponent;
    Exact result{hi.sign, lo.exponent, 0, false};
    // A magnitude below 2^49 shifted by 78 stays below 2^127, so the sum with the other still fits
    // in 128 bits.
    if (distance <= 78) {
        const u128 a = hi.magnitude << distance;
        const u128 b = lo.magnitude;
        if (hi.sign == lo.sign) {
            result.magnitude = a + b;
        } else if (a >= b) {
            result.magnitude = a - b;
        } else {
            result.magnitude = b - a;
            result.sign = lo.sign;
        }
        // Exact cancellation gives +0, or -0 when rounding towards minus infinity. It has to
        // return here because round() does not accept a zero magnitude.
        if (result.magnitude == 0) return zero(rounding() == Rounding::MinusInfinity);
    } else {
        // lo is below one unit of hi shifted by 30 bits: it only decides
        // which side of that value the sum lies on.
        result.exponent = hi.exponent - 30;
        // With opposite signs the true value lies just under hi shifted by 30, so one is
        // subtracted and sticky supplies the fraction above that. Even a magnitude of 1 leaves 30
        // bits, more than the 26 that round() needs.
        result.magnitude = (hi.magnitude << 30) - (hi.sign == lo.sign ? 0 : 1);
        result.sticky = true;
    }
    return round(result, 8, 23);
}

uint32_t Unit::add(uint32_t a_bits, uint32_t b_bits) { return add_or_subtract(a_bits, b_bits, false); }

uint32_t Unit::sub(uint32_t a_bits, uint32_t b_bits) { return add_or_subtract(a_bits, b_bits, true); }

// Both operands are unpacked before any early return, so a flushed subnormal raises IDC even if
// the other operand is a NaN.
uint32_t Unit::add_or_subtract(uint32_t a_bits, uint32_t b_bits, bool subtract) {
    const Unpacked a = unpack(a_bits);
    Unpacked b = unpack(b_bits);
    uint32_t result;
    if (process_nans(a, b, result)) return result;
    b.sign = b.sign != subtract;  // the subtrahend is negated once NaNs are dealt with
    if (a.is_infinity() && b.is_infinity() && a.sign != b.sign) return invalid();
    if (a.is_infinity() || b.is_infinity()) return infinity(a.is_infinity() ? a.sign : b.sign);
    // Zeros of equal sign keep it. In +0 - +0 the second has become -0, so the signs differ and
    // the rounding mode decides.
    if (a.is_zero() && b.is_zero()) return zero(a.sign == b.sign ? a.sign : rounding() == Rounding::MinusInfinity);
    if (a.is_zero()) return round(Exact::of(b), 8, 23);
    if (b.is_zero()) return round(Exact::of(a), 8, 23);
    return sum(Exact::of(a), Exact::of(b));
}

uint32_t Unit::mul(uint32_t a_bits, uint32_t b_bits) {
    const Unpacked a = unpack(a_bits);
    const Unpacked b = unpack(b_bits);
    uint32_t result;
    if (process_nans(a, b, result)) return result;
    const bool sign = a.sign != b.sign;
    if ((a.is_infinity() && b.is_zero()) || (a.is_zero() && b.is_infinity())) return invalid();
    if (a.is_infinity() || b.is_infinity()) return infinity(sign);
    if (a.is_zero() || b.is_zero()) return zero(sign);
    // Two 24-bit mantissas give at most 48 bits, so the product is exact before round() sees it.
    return round({sign, a.exponent + b.exponent, static_cast<u128>(a.mantissa) * b.mantissa, false}, 8, 23);
}

uint32_t Unit::div(uint32_t a_bits, uint32_t b_bits) {
    const Unpacked a = unpack(a_bits);
    const Unpacked b = unpack(b_bits);
    uint32_t result;
    if (process_nans(a, b, result)) return result;
    const bool sign = a.sign != b.sign;
    if ((a.is_infinity() && b.is_infinity()) || (a.is_zero() && b.is_zero())) return invalid();
    if (a.is_infinity() || b.is_zero()) {
        // Only a finite nonzero dividend raises DZC; infinity divided by zero is an exact
        // infinity. Zero by zero was already taken as invalid above.
        if (!a.is_infinity()) raise(kFpscrDzc);
        return infinity(sign);
    }
    if (a.is_zero() || b.is_infinity()) return zero(sign);
    // The shift keeps the quotient long enough for round(): the worst case, 2^62 / (2^24 - 1),
    // still has 39 bits. The numerator stays below 2^86.
    const u128 numerator = static_cast<u128>(a.mantissa) << 62;
    return round({sign, a.exponent - b.exponent - 62, numerator / b.mantissa, numerator % b.mantissa != 0}, 8, 23);
}

uint32_t Unit::sqrt(uint32_t a_bits) {
    const Unpacked a = unpack(a_bits);
    if (a.is_nan()) return process_nan(a);
    // This test precedes the sign test so that the root of -0 is -0 and not an invalid operation.
    if (a.is_zero()) return zero(a.sign);
    if (a.sign) return invalid();
    if (a.is_infinity()) return infinity(false);
    u128 mantissa = a.mantissa;
    int exponent = a.exponent;
    // The exponent must be even to be halved. For 4.0, 2^23 * 2^-21 becomes 2^24 * 2^-22; the root
    // of 2^100 is 2^50, and with exponent (-22 - 76) / 2 = -49 the result is 2.
    if ((exponent & 1) != 0) {
        mantissa <<= 1;
        exponent -= 1;
    }
    bool inexact;
    const u128 root = integer_sqrt(mantissa << 76, inexact);
    return round({false, (exponent - 76) / 2, root, inexact}, 8, 23);
}

// Adds the addend to the unrounded product, so that only the final result is rounded.
uint32_t Unit::fused_mul_add(uint32_t addend_bits, uint32_t a_bits, uint32_t b_bits) {
    const Unpacked c = unpack(addend_bits);
    const Unpacked a = unpack(a_bits);
    const Unpacked b = unpack(b_bits);
    uint32_t result;
    const bool done = process_nans3(c, a, b, result);
    const bool infinity_times_zero = (a.is_infinity() && b.is_zero()) || (a.is_zero() && b.is_infinity());
    // An infinity times zero overrides a quiet NaN addend, so this precedes the return of the
    // propagated NaN. A signalling addend still propagates through process_nans3().
    if (c.kind == Kind::QuietNan && infinity_times_zero) return invalid();
    if (done) return result;
    const bool product_sign = a.sign != b.sign;
    const bool product_infinite = a.is_infinity() || b.is_infinity();
    const bool product_zero = a.is_zero() || b.is_zero();
    if (infinity_times_zero || (c.is_infinity() && product_infinite && c.sign != product_sign)) return invalid();
    if (c.is_infinity() || product_infinite) return infinity(c.is_infinity() ? c.sign : product_sign);
    if (c.is_zero() && product_zero)
        return zero(c.sign == product_sign ? c.sign : rounding() == Rounding::MinusInfinity);
    if (product_zero) return round(Exact::of(c), 8, 23);
    // The product stays below 2^48, within the limit that sum() sets on its magnitudes.
    const Exact product{product_sign, a.exponent + b.exponent, static_cast<u128>(a.mantissa) * b.mantissa, false};
    if (c.is_zero()) return round(product, 8, 23);
    return sum(Exact::of(c), product);
}

// Returns the N, Z, C and V flags for the caller to store. Any NaN makes the comparison unordered,
// giving C and V; signal_quiet_nan decides whether a quiet one also raises IOC.
uint32_t Unit::compare(uint32_t a_bits, uint32_t b_bits, bool signal_quiet_nan) {
    const Unpacked a = unpack(a_bits);
    const Unpacked b = unpack(b_bits);
    if (a.is_nan() || b.is_nan()) {
        if (a.kind == Kind::SignallingNan || b.kind == Kind::SignallingNan || signal_quiet_nan) raise(kFpscrIoc);
        return kFpscrC | kFpscrV;
    }
    // Magnitude bits order finite values and infinities; zeros of both signs are equal.
    const auto key = [](const Unpacked& u) -> int64_t {
        // The kind is tested, not the bits, because a flushed subnormal still has nonzero bits but
        // must equal zero.
        if (u.is_zero()) return 0;
        const int64_t magnitude = u.bits & 0x7FFFFFFF;
        return u.sign ? -magnitude : magnitude;
    };
    const int64_t x = key(a);
    const int64_t y = key(b);
    if (x == y) return kFpscrZ | kFpscrC;
    return x < y ? kFpscrN : kFpscrC;
}

// Converts to an integer scaled by 2^fraction_bits, saturating to the range that bits and
// is_unsigned give. With 8 fraction bits, 1.5 has exponent -23 + 8 = -15, and 0xC00000 >> 15 =
// 384.
uint32_t Unit::to_fixed(uint32_t value, unsigned bits, unsigned fraction_bits, bool is_unsigned, bool round_to_zero) {
    const Unpacked u = unpack(value);
    const int64_t maximum = is_unsigned ? (int64_t{1} << bits) - 1 : (int64_t{1} << (bits - 1)) - 1;
    const int64_t minimum = is_unsigned ? 0 : -(int64_t{1} << (bits - 1));
    if (u.is_nan()) {
        raise(kFpscrIoc);
        return 0;
    }
    if (u.is_zero()) return 0;
    int64_t integer;
    bool inexact = false;
    if (u.is_infinity()) {
        // One step outside the range sends an infinity through the same saturation path as large
        // finite values.
        integer = u.sign ? minimum - 1 : maximum + 1;
    } else {
        const int exponent = u.exponent + static_cast<int>(fraction_bits);
        uint64_t truncated;
        bool round_bit = false;
        bool rest = false;
        if (exponent >= 0) {
            // Anything this long saturates; keep it from overflowing the shift.
            truncated = bit_length(u.mantissa) + exponent > 40 ? uint64_t{1} << 40
                                                               : static_cast<uint64_t>(u.mantissa) << exponent;
        } else {
            const int shift = -exponent;
            // The mantissa is a 32-bit value, so shifts of 32 or more are handled apart; it has at
            // most 24 bits and would be all gone by then.
            truncated = shift >= 32 ? 0 : u.mantissa >> shift;
            round_bit = shift <= 32 && ((u.mantissa >> (shift - 1)) & 1) != 0;
            rest = (static_cast<uint64_t>(u.mantissa) & ((uint64_t{1} << std::min(shift - 1, 32)) - 1)) != 0;
        }
        const Rounding mode = round_to_zero ? Rounding::Zero : rounding();
        if (rounds_up(mode, u.sign, (truncated & 1) != 0, round_bit, rest)) ++truncated;
        inexact = round_bit || rest;
        integer = u.sign ? -static_cast<int64_t>(truncated) : static_cast<int64_t>(truncated);
    }
    // Checked after rounding, so a value that rounds past the limit saturates too, while -0.5
    // truncated to unsigned becomes 0 and is merely inexact. Saturation raises IOC without IXC.
    if (integer > maximum || integer < minimum) {
        raise(kFpscrIoc);
        // A negative limit comes back sign-extended to 32 bits: the signed 16-bit minimum is
        // 0xFFFF8000.
        return static_cast<uint32_t>(integer > maximum ? maximum : minimum);
    }
    if (inexact) raise(kFpscrIxc);
    return static_cast<uint32_t>(integer);
}

uint32_t Unit::from_fixed(uint32_t value, unsigned bits, unsigned fraction_bits, bool is_unsigned,
                          bool round_to_nearest) {
    // The override is member state, so it must be cleared again before returning or it would
    // outlast this conversion.
    forced_nearest_ = round_to_nearest;
    const uint32_t result = integer_to_float(value, bits, fraction_bits, is_unsigned);
    forced_nearest_ = false;
    return result;
}

uint32_t Unit::integer_to_float(uint32_t value, unsigned bits, unsigned fraction_bits, bool is_unsigned) {
    int64_t integer;
    if (bits == 16)
        integer = is_unsigned ? static_cast<int64_t>(value & 0xFFFF) : static_cast<int16_t>(value);
    else
        integer = is_unsigned ? static_cast<int64_t>(value) : static_cast<int32_t>(value);
    // round() needs a nonzero magnitude, and an integer zero converts to +0 in every rounding
    // mode.
    if (integer == 0) return zero(false);
    // Negating in 64 bits keeps the most negative 32-bit input, -2^31, from overflowing.
    const uint64_t magnitude = integer < 0 ? static_cast<uint64_t>(-integer) : static_cast<uint64_t>(integer);
    return round({integer < 0, -static_cast<int>(fraction_bits), magnitude, false}, 8, 23);
}

uint32_t Unit::half_to_single(uint16_t half) {
    const bool sign = (half >> 15) != 0;
    const int exponent = (half >> 10) & 0x1F;
    const uint32_t fraction = half & 0x3FF;
    if (exponent == 0x1F && (fpscr_ & kFpscrAhp) == 0) {
        if (fraction == 0) return infinity(sign);
        if ((fraction & 0x200) == 0) raise(kFpscrIoc);
        if ((fpscr_ & kFpscrDn) != 0) return kDefaultNan;
        // Sets the quiet bit and moves the nine payload bits below it to the top of the single's
        // payload: 0x7E01 becomes 0x7FC02000.
        return zero(sign) | 0x7FC00000u | ((fraction & 0x1FF) << 13);
    }
    if (exponent == 0 && fraction == 0) return zero(sign);
    if (exponent == 0) return round({sign, -24, fraction, false}, 8, 23);
    // The bias of 15 plus 10 fraction bits makes 25: 0x3C00 is 0x400 * 2^-10 = 1.0. Every finite
    // half fits a single exactly, so round() only normalizes here.
    return round({sign, exponent - 25, fraction | 0x400, false}, 8, 23);
}

uint16_t Unit::single_to_half(uint32_t value) {
    const Unpacked u = unpack(value);
    const bool alternative = (fpscr_ & kFpscrAhp) != 0;
    const uint16_t sign = u.sign ? 0x8000 : 0;
    if (u.is_nan()) {
        if (u.kind == Kind::SignallingNan || alternative) raise(kFpscrIoc);
        // With no NaN encoding in the alternative format, the result is a zero that keeps the
        // NaN's sign.
        if (alternative) return sign;
        if ((fpscr_ & kFpscrDn) != 0) return kDefaultNanHalf;
        return static_cast<uint16_t>(sign | 0x7E00 | ((u.bits >> 13) & 0x1FF));
    }
    if (u.is_infinity()) {
        if (alternative) {
            raise(kFpscrIoc);
            return static_cast<uint16_t>(sign | 0x7FFF);
        }
        return static_cast<uint16_t>(sign | 0x7C00);
    }
    if (u.is_zero()) return sign;
    // In the standard format, rounding to nearest, 65520 scales to 2047.5; the tie goes up to
    // 2048, the exponent field becomes 31 and the result is infinity, 0x7C00.
    return static_cast<uint16_t>(round(Exact::of(u), 5, 10));
}

}  // namespace sim::isa::fp
