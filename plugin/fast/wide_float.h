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
#if defined(__x86_64__)
#include <x86intrin.h>
#endif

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

// Where a precision's last kept bit lies in the significand's two words: in
// the high word (54 to 64 bits), inside the low word (65 to 127) or at its end
// (128). Each case has its own rounding, chosen once per call.
enum class WideCut { highWord, lowWord, full };

inline WideCut cutOf(int precision) {
    if (precision == 128) return WideCut::full;
    return precision > 64 ? WideCut::lowWord : WideCut::highWord;
}

// A working precision of one cut, with the constants its rounding needs, made
// once per call.
template <WideCut Cut>
struct WidePrecision {
    static constexpr WideCut cut = Cut;

    explicit WidePrecision(int precision)
        : bits(precision),
          shift(Cut == WideCut::highWord ? 64 - precision : 128 - precision),
          unit(std::uint64_t{1} << shift),
          half(unit >> 1) {}

    int bits;            // 54 to 128
    int shift;           // bits below the last kept one in its word: 0 to 63
    std::uint64_t unit;  // the last kept bit's weight in its word
    std::uint64_t half;  // the round bit's, when it lies in the same word
};

// a + b + carry in one word, the carry out left in `carry` (0 or 1). On
// x86-64 the intrinsic makes one add-with-carry of it, and a chain of them a
// chain of adc, where the two overflow tests cost a setb, a movzx and an or.
[[gnu::always_inline]] inline std::uint64_t addWithCarry(std::uint64_t a, std::uint64_t b,
                                                         std::uint64_t& carry) {
#if defined(__x86_64__)
    unsigned long long sum = 0;
    carry = _addcarry_u64(static_cast<unsigned char>(carry), a, b, &sum);
    return sum;
#else
    std::uint64_t sum = 0;
    const bool first = __builtin_add_overflow(a, b, &sum);
    const bool second = __builtin_add_overflow(sum, carry, &sum);
    carry = static_cast<std::uint64_t>(first | second);
    return sum;
#endif
}

// A WideFloat of the given significand words.
[[gnu::always_inline]] inline WideFloat makeWide(std::uint64_t high, std::uint64_t low,
                                                 std::int64_t exponent, bool negative) {
    WideFloat r;
    r.significand = (static_cast<u128>(high) << 64) | low;
    r.exponent = exponent;
    r.negative = negative;
    return r;
}

// Rounds (w3:w2:w1:w0, bit 63 of w3 set) * 2^(binade - 255), plus a nonzero
// tail below it when `sticky`, to the precision, nearest with ties to even.
// The decision adds one unit at the last kept place; a carry out of the top
// word, which leaves it zero, is the next power of two. On 64-bit words, so
// that nothing spills and nothing branches on the value.
template <class Precision>
[[gnu::always_inline]] inline WideFloat roundWords(std::uint64_t w3, std::uint64_t w2,
                                                   std::uint64_t w1, std::uint64_t w0,
                                                   std::int64_t binade, bool negative, Precision p,
                                                   bool sticky) {
    using Word = std::uint64_t;
    Word high = 0, low = 0, carriedOut = 0;
    if constexpr (Precision::cut == WideCut::highWord) {
        // The 64 bits below the last kept one, and whether any below those is set.
        const int s = p.shift;
        const Word tail = ((w3 << (63 - s)) << 1) | (w2 >> s);
        const Word below = ((w2 << (63 - s)) << 1) | w1 | w0;
        const bool roundBit = (tail >> 63) != 0;
        const bool inexactBelow = ((tail << 1) | below) != 0 || sticky;
        const Word kept = w3 & ~(p.unit - 1);
        const bool odd = (w3 & p.unit) != 0;
        const Word up = static_cast<Word>(roundBit & (inexactBelow | odd));
        high = kept + (up << s);
        carriedOut = static_cast<Word>(high < kept);
    } else {
        bool roundBit, inexactBelow, odd;
        Word kept;
        if constexpr (Precision::cut == WideCut::full) {
            roundBit = (w1 >> 63) != 0;
            inexactBelow = ((w1 << 1) | w0) != 0 || sticky;
            kept = w2;
            odd = (w2 & 1) != 0;
        } else {
            roundBit = (w2 & p.half) != 0;
            inexactBelow = ((w2 & (p.half - 1)) | w1 | w0) != 0 || sticky;
            kept = w2 & ~(p.unit - 1);
            odd = (w2 & p.unit) != 0;
        }
        const bool up = roundBit & (inexactBelow | odd);
        low = kept + (p.unit & (Word{0} - static_cast<Word>(up)));
        const Word carry = static_cast<Word>(low < kept);
        high = w3 + carry;
        carriedOut = static_cast<Word>(high < carry);
    }
    return makeWide(high | (carriedOut << 63), low, binade + static_cast<std::int64_t>(carriedOut),
                    negative);
}

template <class Precision>
[[gnu::always_inline]] inline WideFloat roundNormalized(const Wide256& v, std::int64_t binade,
                                                        bool negative, Precision p, bool sticky) {
    return roundWords(static_cast<std::uint64_t>(v.high >> 64), static_cast<std::uint64_t>(v.high),
                      static_cast<std::uint64_t>(v.low >> 64), static_cast<std::uint64_t>(v.low),
                      binade, negative, p, sticky);
}

// The product of two significands, exact, in 64-bit words: w3 high to w0 low.
template <class Precision>
[[gnu::always_inline]] inline WideFloat wideMultiply(const WideFloat& a, const WideFloat& b,
                                                     Precision p) {
    const bool negative = a.negative != b.negative;
    if (a.isZero() || b.isZero()) {
        WideFloat r;
        r.negative = negative;
        return r;
    }
    using Word = std::uint64_t;
    const auto a1 = static_cast<Word>(a.significand >> 64);
    const auto a0 = static_cast<Word>(a.significand);
    const auto b1 = static_cast<Word>(b.significand >> 64);
    const auto b0 = static_cast<Word>(b.significand);
    // Two significands in [2^127, 2^128) make a product in [2^254, 2^256): the
    // leading bit is at 255 or 254, and at 254 one shift aligns it.
    auto round = [&](Word w3, Word w2, Word w1, Word w0) __attribute__((always_inline)) {
        const Word top = w3 >> 63;
        const Word shift = top ^ 1;
        w3 = (w3 << shift) | ((w2 >> 63) & shift);
        w2 = (w2 << shift) | ((w1 >> 63) & shift);
        w1 = (w1 << shift) | ((w0 >> 63) & shift);
        w0 <<= shift;
        return roundWords(w3, w2, w1, w0, a.exponent + b.exponent + static_cast<std::int64_t>(top),
                          negative, p, false);
    };
    const u128 p11 = static_cast<u128>(a1) * b1;
    // Operands of at most 64 bits (values quantized to 64 bits or fewer), and a
    // first one of at most 64 (a coefficient read from a double), are the same
    // for a whole call: one product, or two.
    if ((a0 | b0) == 0) return round(static_cast<Word>(p11 >> 64), static_cast<Word>(p11), 0, 0);
    Word carry = 0;
    if (a0 == 0) {
        const u128 p10 = static_cast<u128>(a1) * b0;
        const Word w2 = addWithCarry(static_cast<Word>(p11), static_cast<Word>(p10 >> 64), carry);
        return round(static_cast<Word>(p11 >> 64) + carry, w2, static_cast<Word>(p10), 0);
    }
    const u128 p10 = static_cast<u128>(a1) * b0;
    const u128 p01 = static_cast<u128>(a0) * b1;
    const u128 p00 = static_cast<u128>(a0) * b0;
    // The middle products added in at their places, one word and carry at a time.
    const auto w0 = static_cast<Word>(p00);
    Word w1 = addWithCarry(static_cast<Word>(p00 >> 64), static_cast<Word>(p01), carry);
    Word w2 = addWithCarry(static_cast<Word>(p11), static_cast<Word>(p01 >> 64), carry);
    Word w3 = static_cast<Word>(p11 >> 64) + carry;
    carry = 0;
    w1 = addWithCarry(w1, static_cast<Word>(p10), carry);
    w2 = addWithCarry(w2, static_cast<Word>(p10 >> 64), carry);
    w3 += carry;
    return round(w3, w2, w1, w0);
}

// Calls run(WidePrecision<cut>) for the cut of a precision.
template <class Run>
decltype(auto) withPrecision(int precision, Run run) {
    switch (cutOf(precision)) {
        case WideCut::highWord:
            return run(WidePrecision<WideCut::highWord>(precision));
        case WideCut::lowWord:
            return run(WidePrecision<WideCut::lowWord>(precision));
        case WideCut::full:
            break;
    }
    return run(WidePrecision<WideCut::full>(precision));
}

inline WideFloat wideMultiply(const WideFloat& a, const WideFloat& b, int precision) {
    return withPrecision(precision, [&](auto p) { return wideMultiply(a, b, p); });
}

// a + b for b at least 128 binades below a, where b's low bits may fall off the
// 256-bit window; also takes zeros. The rare case of wideAdd.
template <class Precision>
[[gnu::noinline]] WideFloat wideAddFar(const WideFloat& a, const WideFloat& b, Precision p) {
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
// the exact result fits four words with x one place below the top, so that a
// sum cannot carry out: x + y, or x - y as x plus y's two's complement, is one
// four-word addition, normalized by its leading zeros (none for a sum that
// carried, one for a sum that did not, more after a cancellation). Nothing
// branches on the signs, the order or the carries, which are as random as the
// data.
//
// TryNarrow compiles in a shortcut for operands of at most 64 bits, for calls
// whose sums mostly take such operands; where they never do, the shortcut's
// code alone (its test is never true) made the whole stage slower.
template <bool TryNarrow = true, class Precision>
[[gnu::always_inline]] inline WideFloat wideAdd(const WideFloat& a, const WideFloat& b, Precision p,
                                                bool subtract) {
    using Word = std::uint64_t;
    const bool bNegative = b.negative != subtract;
    // A zero operand (the imaginary parts of a real lattice's complex values,
    // for a whole call): the other, exact, and -0 only from -0 + -0.
    // One test of both: a nonzero value's high word has its top bit set.
    const auto aHigh = static_cast<std::uint64_t>(a.significand >> 64);
    const auto bHigh = static_cast<std::uint64_t>(b.significand >> 64);
    if (((aHigh & bHigh) >> 63) == 0) [[unlikely]] {
        if (bHigh != 0) {
            WideFloat r = b;
            r.negative = bNegative;
            return r;
        }
        if (aHigh != 0) return a;
        WideFloat r;
        r.negative = a.negative && bNegative;
        return r;
    }
    const bool swap =
        (b.exponent > a.exponent) | ((b.exponent == a.exponent) & (b.significand > a.significand));
    const Word swapMask = Word{0} - static_cast<Word>(swap);
    const auto a1 = static_cast<Word>(a.significand >> 64), a0 = static_cast<Word>(a.significand);
    const auto b1 = static_cast<Word>(b.significand >> 64), b0 = static_cast<Word>(b.significand);
    const Word high = (a1 ^ b1) & swapMask, low = (a0 ^ b0) & swapMask;
    const Word exponents = static_cast<Word>(a.exponent ^ b.exponent) & swapMask;
    // x and y as words; the WideFloats only where a rare case needs them, so
    // that the common one keeps everything in registers.
    const Word x1 = a1 ^ high, x0 = a0 ^ low, y1 = b1 ^ high, y0 = b0 ^ low;
    const std::int64_t xExponent = a.exponent ^ static_cast<std::int64_t>(exponents);
    const std::int64_t yExponent = b.exponent ^ static_cast<std::int64_t>(exponents);
    const bool xNegative = a.negative ^ (swap & (a.negative ^ bNegative));
    const bool yNegative = bNegative ^ (swap & (a.negative ^ bNegative));
    auto x = [&] { return makeWide(x1, x0, xExponent, xNegative); };
    auto y = [&] { return makeWide(y1, y0, yExponent, yNegative); };
    const std::int64_t distance = xExponent - yExponent;  // a zero's puts it far below
    // y below a quarter of x's last place: rounding gives x.
    if (distance >= p.bits + 2) return x();
    // Both zeros (y is the smaller): -0 only from -0 + -0.
    if (y1 == 0) {
        WideFloat r;
        r.negative = xNegative && yNegative;
        return r;
    }
    const bool differ = a.negative != bNegative;
    // Operands of at most 64 bits at most 63 binades apart, usual for a whole
    // call of such values: the exact result fits two words with x one place
    // below the top, so that a sum cannot carry out of them.
    if (TryNarrow && ((x0 | y0) == 0) & (distance <= 63)) {
        const u128 xs = static_cast<u128>(x1) << 63;
        const u128 ys = (static_cast<u128>(y1) << 63) >> distance;
        const u128 r = differ ? xs - ys : xs + ys;
        if (r == 0) return WideFloat{};  // x - x is +0
        const int z = leadingZeros(r);
        const u128 n = r << z;
        return roundWords(static_cast<Word>(n >> 64), static_cast<Word>(n), 0, 0, xExponent + 1 - z,
                          xNegative, p, false);
    }
    if (distance >= 128) [[unlikely]]
        return wideAddFar(x(), y(), p);
    const int d = static_cast<int>(distance);
    // y, d + 1 places down, as words from the top (yHigh1) down, and negated
    // when the signs differ: ~y + 1.
    Word yHigh1 = 0, yHigh0 = 0, yLow1 = 0, yLow0 = 0;
    if (d <= 62) [[likely]] {
        // Within 62 binades, the usual case: three words on word shifts, where
        // shifts of two-word values are double shifts by a register, slow on
        // some processors.
        const int s = d + 1;
        yHigh1 = y1 >> s;
        yHigh0 = (y1 << (64 - s)) | (y0 >> s);
        yLow1 = y0 << (64 - s);
    } else {
        const u128 ys = (static_cast<u128>(y1) << 64) | y0;
        const u128 yHigh = (ys >> 1) >> d;
        const u128 yLow = ys << (127 - d);
        yHigh1 = static_cast<Word>(yHigh >> 64);
        yHigh0 = static_cast<Word>(yHigh);
        yLow1 = static_cast<Word>(yLow >> 64);
        yLow0 = static_cast<Word>(yLow);
    }
    const Word flip = Word{0} - static_cast<Word>(differ);
    Word carry = static_cast<Word>(differ);
    Word r0 = addWithCarry(0, yLow0 ^ flip, carry);
    Word r1 = addWithCarry(x0 << 63, yLow1 ^ flip, carry);
    Word r2 = addWithCarry((x1 << 63) | (x0 >> 1), yHigh0 ^ flip, carry);
    Word r3 = (x1 >> 1) + (yHigh1 ^ flip) + carry;
    // A cancellation of 128 bits or more, or to zero (also of two zeros).
    if ((r3 | r2) == 0) [[unlikely]]
        return wideAddFar(x(), y(), p);
    int zeros = 0;
    if (r3 == 0) [[unlikely]] {  // a cancellation of 64 bits or more
        r3 = r2;
        r2 = r1;
        r1 = r0;
        r0 = 0;
        zeros = 64;
    }
    const int z = std::countl_zero(r3);
    r3 = (r3 << z) | ((r2 >> 1) >> (63 - z));
    r2 = (r2 << z) | ((r1 >> 1) >> (63 - z));
    r1 = (r1 << z) | ((r0 >> 1) >> (63 - z));
    r0 <<= z;
    return roundWords(r3, r2, r1, r0, xExponent + 1 - zeros - z, xNegative, p, false);
}

inline WideFloat wideAdd(const WideFloat& a, const WideFloat& b, int precision, bool subtract) {
    return withPrecision(precision, [&](auto p) { return wideAdd(a, b, p, subtract); });
}

// The double nearest to w (ties to even), or false when w's binade lies outside
// the normal double range, where that double would be an infinity or subnormal.
[[gnu::always_inline]] inline bool wideToDouble(const WideFloat& w, double& out) {
    if (w.isZero()) {
        out = w.negative ? -0.0 : 0.0;
        return true;
    }
    if (w.exponent < -1021 || w.exponent > 1022) return false;
    // The leading 53 bits, the next one as the round bit, the rest as sticky;
    // no branch on them. A carry out of the 53 bits steps into the exponent
    // field, which is the next binade.
    using Word = std::uint64_t;
    const auto high = static_cast<Word>(w.significand >> 64);
    const bool sticky = ((high & 0x3ff) | static_cast<Word>(w.significand)) != 0;
    const Word kept = high >> 11;
    const Word up = (high >> 10) & (static_cast<Word>(sticky) | kept) & 1;
    const auto biased = static_cast<Word>(w.exponent + 1023);
    const Word magnitude = (biased << 52) + (kept + up - (Word{1} << 52));
    out = std::bit_cast<double>((static_cast<Word>(w.negative) << 63) | magnitude);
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
