// A binary floating-point value with a significand of up to 128 bits on two
// machine words and an unbounded exponent, rounded as MPFR rounds to nearest
// (ties to even) at a given precision: the values of number's multiple-precision
// path from 54 to 128 bits, without a heap block or a library call.
//
// Only zeros and finite nonzero values exist here; whatever would make an
// infinity or NaN is left to the general path by the caller.
#pragma once

#include <bit>
#include <cstdint>

namespace tarvolin::fast {

__extension__ typedef unsigned __int128 u128;  // GCC and Clang have it on 64-bit targets

struct WideFloat {
    u128 significand = 0;       // zero, or bit 127 set; bits below the precision clear
    std::int64_t exponent = 0;  // binade: 2^exponent <= |value| < 2^(exponent+1)
    bool negative = false;      // also the sign of a zero

    bool isZero() const { return significand == 0; }
};

inline int leadingZeros(u128 x) {
    const auto high = static_cast<std::uint64_t>(x >> 64);
    if (high != 0) return std::countl_zero(high);
    return 64 + std::countl_zero(static_cast<std::uint64_t>(x));
}

// An exact value of 256 bits, high word first.
struct Wide256 {
    u128 high = 0;
    u128 low = 0;
};

inline Wide256 multiplyFull(u128 a, u128 b) {
    const auto a1 = static_cast<std::uint64_t>(a >> 64), a0 = static_cast<std::uint64_t>(a);
    const auto b1 = static_cast<std::uint64_t>(b >> 64), b0 = static_cast<std::uint64_t>(b);
    if (a0 == 0 && b0 == 0) return {static_cast<u128>(a1) * b1, 0};  // both within 64 bits
    const u128 p00 = static_cast<u128>(a0) * b0;
    const u128 p01 = static_cast<u128>(a0) * b1;
    const u128 p10 = static_cast<u128>(a1) * b0;
    const u128 p11 = static_cast<u128>(a1) * b1;
    const u128 middle =
        (p00 >> 64) + static_cast<std::uint64_t>(p01) + static_cast<std::uint64_t>(p10);
    Wide256 r;
    r.low = (middle << 64) | static_cast<std::uint64_t>(p00);
    r.high = p11 + (p01 >> 64) + (p10 >> 64) + (middle >> 64);
    return r;
}

// Rounds value = (high:low, bit 255 set) * 2^(binade - 255), plus a nonzero tail
// below it when `sticky`, to `precision` bits, nearest with ties to even.
inline WideFloat roundNormalized(const Wide256& v, std::int64_t binade, bool negative,
                                 int precision, bool sticky) {
    u128 kept;
    bool roundBit;
    bool rest;
    if (precision == 128) {
        kept = v.high;
        roundBit = (v.low >> 127) != 0;
        rest = (v.low << 1) != 0 || sticky;
    } else {
        const int shift = 128 - precision;
        kept = v.high >> shift;
        roundBit = ((v.high >> (shift - 1)) & 1) != 0;
        const u128 below = (static_cast<u128>(1) << (shift - 1)) - 1;
        rest = (v.high & below) != 0 || v.low != 0 || sticky;
    }
    const bool up = roundBit && (rest || (kept & 1) != 0);
    WideFloat r;
    r.negative = negative;
    r.exponent = binade;
    if (up) {
        kept += 1;
        // A carry out of the precision: the value became the next power of two.
        const bool carried = precision == 128 ? kept == 0 : (kept >> precision) != 0;
        if (carried) {
            kept = static_cast<u128>(1) << (precision - 1);
            r.exponent += 1;
        }
    }
    r.significand = precision == 128 ? kept : kept << (128 - precision);
    return r;
}

inline WideFloat wideMultiply(const WideFloat& a, const WideFloat& b, int precision) {
    WideFloat r;
    r.negative = a.negative != b.negative;
    if (a.isZero() || b.isZero()) return r;
    Wide256 product = multiplyFull(a.significand, b.significand);
    std::int64_t binade = a.exponent + b.exponent;
    if ((product.high >> 127) != 0) {
        binade += 1;
    } else {
        product.high = (product.high << 1) | (product.low >> 127);
        product.low <<= 1;
    }
    return roundNormalized(product, binade, r.negative, precision, false);
}

// a + b (or a - b), rounded once to `precision` bits.
inline WideFloat wideAdd(WideFloat a, WideFloat b, int precision, bool subtract) {
    if (subtract) b.negative = !b.negative;
    if (a.isZero() && b.isZero()) {
        WideFloat r;
        r.negative = a.negative && b.negative;  // -0 only from -0 + -0
        return r;
    }
    if (b.isZero()) return a;
    if (a.isZero()) return b;
    if (a.exponent < b.exponent || (a.exponent == b.exponent && a.significand < b.significand)) {
        const WideFloat t = a;
        a = b;
        b = t;
    }
    const std::int64_t distance = a.exponent - b.exponent;
    // b lies below a quarter of a's last place at any precision up to 128:
    // rounding gives a.
    if (distance >= 256) return a;
    Wide256 x{a.significand, 0};
    Wide256 y;
    bool sticky = false;
    const int d = static_cast<int>(distance);
    if (d == 0) {
        y = {b.significand, 0};
    } else if (d < 128) {
        y = {b.significand >> d, b.significand << (128 - d)};
    } else if (d == 128) {
        y = {0, b.significand};
    } else {
        y = {0, b.significand >> (d - 128)};
        sticky = (b.significand << (256 - d)) != 0;
    }
    std::int64_t binade = a.exponent;
    Wide256 s;
    if (a.negative == b.negative) {
        s.low = x.low + y.low;
        const u128 carryLow = s.low < x.low ? 1 : 0;
        s.high = x.high + y.high + carryLow;
        const bool carry = s.high < x.high || (carryLow != 0 && s.high == x.high);
        if (carry) {
            sticky = sticky || (s.low & 1) != 0;
            s.low = (s.low >> 1) | (s.high << 127);
            s.high = (s.high >> 1) | (static_cast<u128>(1) << 127);
            binade += 1;
        }
    } else {
        s.low = x.low - y.low;
        const u128 borrowLow = x.low < y.low ? 1 : 0;
        s.high = x.high - y.high - borrowLow;
        // The lost tail of b makes the difference a little smaller: one unit
        // less, with the tail as sticky bits, rounds the same.
        if (sticky) {
            if (s.low == 0) s.high -= 1;
            s.low -= 1;
        }
        if (s.high == 0 && s.low == 0) return WideFloat{};  // x - x is +0
        const int shift = s.high != 0 ? leadingZeros(s.high) : 128 + leadingZeros(s.low);
        if (shift >= 128) {
            s.high = s.low << (shift - 128);
            s.low = 0;
        } else if (shift > 0) {
            s.high = (s.high << shift) | (s.low >> (128 - shift));
            s.low <<= shift;
        }
        binade -= shift;
    }
    return roundNormalized(s, binade, a.negative, precision, sticky);
}

// The double nearest to w (ties to even), or false when w's binade lies outside
// the normal double range, where that double would be an infinity or subnormal.
inline bool wideToDouble(const WideFloat& w, double& out) {
    if (w.isZero()) {
        out = w.negative ? -0.0 : 0.0;
        return true;
    }
    if (w.exponent < -1021 || w.exponent > 1022) return false;
    // The leading 53 bits, the next one as the round bit, the rest as sticky.
    const auto high = static_cast<std::uint64_t>(w.significand >> 64);
    const bool sticky = (high & 0x3ff) != 0 || static_cast<std::uint64_t>(w.significand) != 0;
    std::uint64_t kept = high >> 11;
    const bool up = ((high >> 10) & 1) != 0 && (sticky || (kept & 1) != 0);
    kept += up ? 1 : 0;
    std::int64_t exponent = w.exponent;
    if ((kept >> 53) != 0) {  // carried into the next binade
        kept >>= 1;
        exponent += 1;
    }
    const std::uint64_t fraction = kept & ((std::uint64_t{1} << 52) - 1);
    const auto biased = static_cast<std::uint64_t>(exponent + 1023);
    out = std::bit_cast<double>((w.negative ? std::uint64_t{1} << 63 : 0) | (biased << 52) |
                                fraction);
    return true;
}

// The exact value of a zero or normal double; false for others.
inline bool wideFromDouble(double d, WideFloat& out) {
    const auto bits = std::bit_cast<std::uint64_t>(d);
    const auto biased = static_cast<std::int64_t>((bits >> 52) & 0x7ff);
    out = WideFloat{};
    out.negative = (bits >> 63) != 0;
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0) return fraction == 0;
    if (biased == 0x7ff) return false;
    out.significand = static_cast<u128>(fraction | (std::uint64_t{1} << 52)) << 75;
    out.exponent = biased - 1023;
    return true;
}

// |v| as an integer count of 2^quantum, rounded in a rounding mode given by its
// decision: `up` is told the kept count's parity, whether the rest is at least
// half, exactly half, and nonzero. `big` is set when the count reaches 2^128
// (then the count is only known modulo 2^128).
struct QuantumCount {
    u128 count = 0;
    bool big = false;
    bool inexact = false;
};

template <class Decide>
[[gnu::always_inline]] inline QuantumCount countOfQuantum(const WideFloat& v, std::int64_t quantum,
                                                          Decide up) {
    QuantumCount c;
    if (v.isZero()) return c;
    // Position in the significand of the bit that weighs 2^quantum.
    const std::int64_t position = quantum - v.exponent + 127;
    if (position <= 0) {
        const std::int64_t shift = -position;
        c.count = shift >= 128 ? 0 : v.significand << shift;
        c.big = shift > 0;  // bit 127 moved up by shift bits
        return c;
    }
    u128 kept = 0;
    u128 rest = v.significand;
    bool halfOrMore = false;
    bool exactlyHalf = false;
    if (position <= 128) {
        kept = position == 128 ? 0 : v.significand >> position;
        rest = position == 128 ? v.significand
                               : v.significand & ((static_cast<u128>(1) << position) - 1);
        const u128 half = static_cast<u128>(1) << (position - 1);
        halfOrMore = rest >= half;
        exactlyHalf = rest == half;
    }
    c.inexact = rest != 0;
    c.count = kept + (up((kept & 1) != 0, halfOrMore, exactlyHalf, rest != 0) ? 1 : 0);
    return c;
}

// count * 2^quantum as a WideFloat; count < 2^128.
inline WideFloat wideFromCount(u128 count, std::int64_t quantum, bool negative) {
    WideFloat r;
    r.negative = negative;
    if (count == 0) return r;
    const int zeros = leadingZeros(count);
    r.significand = count << zeros;
    r.exponent = quantum + 127 - zeros;
    return r;
}

}  // namespace tarvolin::fast
