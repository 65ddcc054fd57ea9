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

// A zero's exponent: far below every value's, so that a sum orders a zero
// operand below the other without a test, yet no exponent sum can overflow.
inline constexpr std::int64_t zeroExponent = INT64_MIN / 4;

struct WideFloat {
    u128 significand = 0;  // zero, or bit 127 set; bits below the precision clear
    // binade: 2^exponent <= |value| < 2^(exponent+1); zeroExponent for a zero
    std::int64_t exponent = zeroExponent;
    bool negative = false;  // also the sign of a zero

    bool isZero() const { return significand == 0; }
};

inline int leadingZeros(u128 x) {
    const auto high = static_cast<std::uint64_t>(x >> 64);
    const int inLow = 64 + std::countl_zero(static_cast<std::uint64_t>(x));
    return high != 0 ? std::countl_zero(high) : inLow;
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

// A working precision with the constants its rounding needs, made once per
// call rather than shifted out for every operation.
struct WidePrecision {
    explicit WidePrecision(int precision)
        : bits(precision),
          shift(128 - precision),
          unit(static_cast<u128>(1) << shift),
          half(unit >> 1) {}

    int bits;   // 54 to 128
    int shift;  // bits of a significand word below the last kept one
    u128 unit;  // the last kept bit's weight in the word
    u128 half;  // the round bit's (0 at 128 bits: it lies in the word below)
};

// c ? ifTrue : ifFalse without a branch: the condition comes from the data's
// low bits or signs, which no predictor can guess.
[[gnu::always_inline]] inline u128 choose(bool c, u128 ifTrue, u128 ifFalse) {
    const u128 mask = static_cast<u128>(0) - static_cast<u128>(c);
    return ifFalse ^ ((ifTrue ^ ifFalse) & mask);
}
[[gnu::always_inline]] inline std::int64_t choose(bool c, std::int64_t ifTrue,
                                                  std::int64_t ifFalse) {
    const std::uint64_t mask = std::uint64_t{0} - static_cast<std::uint64_t>(c);
    return static_cast<std::int64_t>(
        static_cast<std::uint64_t>(ifFalse) ^
        ((static_cast<std::uint64_t>(ifTrue) ^ static_cast<std::uint64_t>(ifFalse)) & mask));
}

// Rounds value = (high:low, bit 255 set) * 2^(binade - 255), plus a nonzero tail
// below it when `sticky`, to the precision, nearest with ties to even. The
// decision adds one unit at the last kept place; a carry out of the word, which
// leaves it zero, is the next power of two.
[[gnu::always_inline]] inline WideFloat roundNormalized(const Wide256& v, std::int64_t binade,
                                                        bool negative, WidePrecision p,
                                                        bool sticky) {
    bool roundBit;
    bool rest;
    if (p.shift == 0) {  // the same in every operation of a call
        roundBit = (v.low >> 127) != 0;
        rest = (v.low << 1) != 0;
    } else {
        roundBit = (v.high & p.half) != 0;
        rest = ((v.high & (p.half - 1)) | v.low) != 0;
    }
    const u128 kept = v.high & ~(p.unit - 1);
    const bool odd = (kept & p.unit) != 0;
    const bool up = roundBit & (rest | sticky | odd);
    const u128 rounded = kept + (p.unit & (static_cast<u128>(0) - static_cast<u128>(up)));
    const bool carried = rounded < kept;  // 2^128 became 0
    WideFloat r;
    r.significand = rounded | (static_cast<u128>(carried) << 127);
    r.exponent = binade + static_cast<std::int64_t>(carried);
    r.negative = negative;
    return r;
}

[[gnu::always_inline]] inline WideFloat wideMultiply(const WideFloat& a, const WideFloat& b,
                                                     WidePrecision p) {
    const bool negative = a.negative != b.negative;
    if (a.isZero() || b.isZero()) {
        WideFloat r;
        r.negative = negative;
        return r;
    }
    const Wide256 product = multiplyFull(a.significand, b.significand);
    // Two significands in [2^127, 2^128) make a product in [2^254, 2^256): the
    // leading bit is at 255 or 254, and at 254 one shift aligns it.
    const bool top = (product.high >> 127) != 0;
    Wide256 aligned;
    aligned.high = choose(top, product.high, (product.high << 1) | (product.low >> 127));
    aligned.low = choose(top, product.low, product.low << 1);
    return roundNormalized(aligned, a.exponent + b.exponent + static_cast<std::int64_t>(top),
                           negative, p, false);
}

inline WideFloat wideMultiply(const WideFloat& a, const WideFloat& b, int precision) {
    return wideMultiply(a, b, WidePrecision(precision));
}

// a + b for b at least 128 binades below a, where b's low bits may fall off the
// 256-bit window; also takes zeros. The rare case of wideAdd.
[[gnu::noinline]] inline WideFloat wideAddFar(const WideFloat& a, const WideFloat& b,
                                              WidePrecision p) {
    if (a.isZero() && b.isZero()) {
        WideFloat r;
        r.negative = a.negative && b.negative;  // -0 only from -0 + -0
        return r;
    }
    if (b.isZero()) return a;
    if (a.isZero()) return b;
    const std::int64_t distance = a.exponent - b.exponent;
    // b lies below a quarter of a's last place at any precision up to 128:
    // rounding gives a.
    if (distance >= 256) return a;
    Wide256 x{a.significand, 0};
    Wide256 y;
    bool sticky = false;
    const int d = static_cast<int>(distance);
    if (d < 128) {
        y = {b.significand >> d, d == 0 ? 0 : b.significand << (128 - d)};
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
    return roundNormalized(s, binade, a.negative, p, sticky);
}

// a + b (or a - b), rounded once to the precision; a and b have at most that
// many significant bits.
//
// The larger magnitude is x, the other y. With y fewer than 128 binades below x
// the exact result fits 256 bits with x one place below the top, so that a sum
// cannot carry out: x + y, or x - y as x plus y's two's complement, is one
// 256-bit addition, normalized by its leading zeros (one for a sum that did not
// carry, more after a cancellation). Nothing branches on the signs, the order
// or the carries, which are as random as the data.
[[gnu::always_inline]] inline WideFloat wideAdd(const WideFloat& a, const WideFloat& b,
                                                WidePrecision p, bool subtract) {
    const bool bNegative = b.negative != subtract;
    const bool swap =
        (b.exponent > a.exponent) | ((b.exponent == a.exponent) & (b.significand > a.significand));
    const u128 significandSwap =
        (a.significand ^ b.significand) & (static_cast<u128>(0) - static_cast<u128>(swap));
    const std::uint64_t exponentSwap =
        static_cast<std::uint64_t>(a.exponent ^ b.exponent) & (std::uint64_t{0} - swap);
    WideFloat x, y;
    x.significand = a.significand ^ significandSwap;
    y.significand = b.significand ^ significandSwap;
    x.exponent = a.exponent ^ static_cast<std::int64_t>(exponentSwap);
    y.exponent = b.exponent ^ static_cast<std::int64_t>(exponentSwap);
    x.negative = a.negative ^ (swap & (a.negative ^ bNegative));
    y.negative = bNegative ^ (swap & (a.negative ^ bNegative));
    const std::int64_t distance = x.exponent - y.exponent;  // a zero's puts it far below
    // y below a quarter of x's last place: rounding gives x.
    if (distance >= p.bits + 2) return x;
    if (distance >= 128) [[unlikely]]
        return wideAddFar(x, y, p);
    const int d = static_cast<int>(distance);
    // x at bit 254, y d places lower, all of y's bits inside the window.
    const u128 xHigh = x.significand >> 1;
    const u128 xLow = x.significand << 127;
    const u128 yHigh = (y.significand >> 1) >> d;
    const u128 yLow = y.significand << (127 - d);
    // y or its complement: ~y + 1 (a carry into the high word only from y's
    // low word being 0).
    const bool differ = a.negative != bNegative;
    const u128 flip = static_cast<u128>(0) - static_cast<u128>(differ);
    const u128 addLow = (yLow ^ flip) + static_cast<u128>(differ);
    const u128 addHigh = (yHigh ^ flip) + static_cast<u128>(differ & (yLow == 0));
    const u128 low = xLow + addLow;
    const u128 high = xHigh + addHigh + static_cast<u128>(low < xLow);
    // A cancellation of 128 bits or more, or to zero (also of two zeros).
    if (high == 0) [[unlikely]]
        return wideAddFar(x, y, p);
    const int zeros = leadingZeros(high);  // 0 only for a sum that carried
    Wide256 normal;
    normal.high = (high << zeros) | ((low >> 1) >> (127 - zeros));
    normal.low = low << zeros;
    return roundNormalized(normal, x.exponent + 1 - zeros, x.negative, p, false);
}

inline WideFloat wideAdd(const WideFloat& a, const WideFloat& b, int precision, bool subtract) {
    return wideAdd(a, b, WidePrecision(precision), subtract);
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
