// Inline arithmetic on integer codes, for calls whose three arithmetic roles are
// all fixed point: every value is an integer times a power of two, a product or
// sum is formed exactly on 128-bit integers and rounded once to the working
// precision (nearest, ties to even) where it is wider, and every quantization is
// the fixed-point rule of the host's quantizer on that exact value.
//
// The values that reach a sum or a product are a quantizer's codes (at most 64
// bits) and the values read from numbers (coefficients, samples, states: at most
// 63 bits here), so that a product of two of them, and a sum of two aligned by
// up to 62 bits, are exact in 128 bits. A sum whose operands lie further apart, a
// value whose nearest double is not a normal double, and a value a number cannot
// hold as number would leave the sample to the general path.
//
// Any working precision from 1 to 128 bits is reproduced, as long as every
// quantizer's codes fit it (the word is at most the precision): then a quantized
// value keeps the working precision, as it does on the general path.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "fast/inline_roles.h"
#include "fast/wide_arithmetic.h"
#include "fast/wide_float.h"
#include "tarvolin/platform/format_rounding.h"
#include "tarvolin/platform/number.h"

namespace tarvolin::fast {

__extension__ typedef __int128 i128;

// code * 2^exponent; `negative` is the sign, also of a zero.
struct FixedValue {
    i128 code = 0;
    std::int64_t exponent = 0;
    bool negative = false;
};

// |value| >> shift, rounded to an integer by the rule (shift >= 1). `inexact`
// tells whether bits were dropped.
struct ShiftedMagnitude {
    u128 kept = 0;
    bool inexact = false;
};

[[gnu::always_inline]] inline ShiftedMagnitude shiftRounded(u128 magnitude, std::int64_t shift,
                                                            FormatRounding rounding,
                                                            bool negative) {
    ShiftedMagnitude r;
    u128 rest = magnitude;
    bool halfOrMore = false;
    bool exactlyHalf = false;
    if (shift < 128) {
        const int s = static_cast<int>(shift);
        r.kept = magnitude >> s;
        rest = magnitude & ((static_cast<u128>(1) << s) - 1);
        const u128 half = static_cast<u128>(1) << (s - 1);
        halfOrMore = rest >= half;
        exactlyHalf = rest == half;
    } else if (shift == 128) {
        const u128 half = static_cast<u128>(1) << 127;
        halfOrMore = rest >= half;
        exactlyHalf = rest == half;
    }
    r.inexact = rest != 0;
    r.kept += rounding::roundsAway(rounding, negative, (r.kept & 1) != 0, halfOrMore, exactlyHalf,
                                   rest != 0)
                  ? 1
                  : 0;
    return r;
}

inline u128 magnitudeOf(const FixedValue& v) {
    const auto bits = static_cast<u128>(v.code);
    return v.code < 0 ? static_cast<u128>(0) - bits : bits;
}

inline int bitWidth(u128 x) {
    return x == 0 ? 0 : 128 - leadingZeros(x);
}

class FixedCodeArithmetic {
  public:
    using Real = FixedValue;

    static constexpr unsigned long highestPrecision = 128;
    // Bounds the scalings, so that no exponent sum comes near int64's limits.
    static constexpr int maxFraction = 1 << 20;

    // Whether all three roles are fixed point with codes this arithmetic holds
    // (signed words up to 64 bits, unsigned up to 63), each within the working
    // precision.
    static bool applies(const InlineRoles& roles) {
        const unsigned long p = number::getDefaultPrecision();
        if (p > highestPrecision || number::getDefaultForceMultiplePrecision()) return false;
        for (int r = 0; r < roleCount; ++r) {
            const QuantizerFormat& f = roles.format(static_cast<Role>(r));
            if (f.kind != FormatKind::fixed || f.word < 1 || f.word > (f.isSigned ? 64 : 63) ||
                static_cast<unsigned long>(f.word) > p || f.fraction < -maxFraction ||
                f.fraction > maxFraction) {
                return false;
            }
        }
        return true;
    }

    explicit FixedCodeArithmetic(InlineRoles& roles)
        : roles_(roles), precision_(static_cast<int>(number::getDefaultPrecision())) {
        for (int r = 0; r < roleCount; ++r) {
            const QuantizerFormat& f = roles.format(static_cast<Role>(r));
            Code& c = codes_[r];
            c.fraction = f.fraction;
            c.word = f.word;
            c.rounding = f.rounding;
            c.wrap = f.wrap;
            c.isSigned = f.isSigned;
            const i128 one = 1;
            c.lowest = f.isSigned ? -(one << (f.word - 1)) : 0;
            c.highest = f.isSigned ? (one << (f.word - 1)) - 1 : (one << f.word) - 1;
        }
    }

    // A working value at the working precision, read exactly: a double on
    // number's double path, else a sum of two doubles that number's own
    // operations show to be the whole value.
    bool load(const number& n, Real& out) const {
        if (n.isForced() || n.precision() != static_cast<unsigned long>(precision_)) return false;
        const double high = n.todouble();
        if (!n.isMultiplePrecision()) return fromDouble(high, out) && narrow(out);
        if (high == 0.0) return WideArithmetic::isZero(n) && fromDouble(high, out);
        // From 2^-900 on, whatever a value of at most 128 bits leaves after its
        // leading double lies on a grid that doubles show.
        if (!(std::fabs(high) >= 0x1p-900) || !fromDouble(high, out)) return false;
        number rest(n);
        rest -= number(high, number::doublePrecision, false);  // exact at the precision
        const double low = rest.todouble();
        if (low == 0.0) return true;
        rest -= number(low, number::doublePrecision, false);
        Real tail;
        if (rest.todouble() != 0.0 || !fromDouble(low, tail)) return false;
        const Real leading = out;
        return sumExactly(leading, tail, out) && narrow(out);
    }

    bool canStore(const number& n) const {
        if (precision_ <= static_cast<int>(number::doublePrecision))
            return !n.isMultiplePrecision();
        return n.isMultiplePrecision() && !n.isForced() &&
               n.precision() == static_cast<unsigned long>(precision_);
    }

    // Whether a value can be stored with store(): at most 64 bits, every part a
    // normal double.
    bool keep(const Real& v) {
        ok_ &=
            v.code == 0 || (v.exponent >= -1022 && v.exponent + bitWidth(magnitudeOf(v)) <= 1024 &&
                            static_cast<std::int64_t>(v.code) == v.code);
        return ok_;
    }

    // Stores a value that keep() accepted into a number at the working precision,
    // through number's own operations on doubles, which are exact here.
    void store(number& n, const Real& v) const {
        const auto code = static_cast<std::int64_t>(v.code);
        if (code == 0) {
            n = v.negative ? -0.0 : 0.0;
            return;
        }
        const double scale = powerOfTwo(v.exponent);
        constexpr std::int64_t doubleCodes = std::int64_t{1} << 53;
        if (code > -doubleCodes && code < doubleCodes) {
            n = static_cast<double>(code) * scale;
            return;
        }
        // Wider than a double, hence wider than 53 bits of precision: the low 11
        // bits apart, the rest has at most 53 significant bits.
        const std::int64_t low = code & 0x7ff;
        n = static_cast<double>(code - low) * scale;
        if (low != 0) n += number(static_cast<double>(low) * scale, number::doublePrecision, false);
    }

    static Real zero() { return Real{}; }
    static Real negate(Real a) {
        a.code = -a.code;
        a.negative = !a.negative;
        return a;
    }

    Real add(const Real& a, const Real& b) { return rounded(exactSum(a, b)); }
    Real subtract(const Real& a, const Real& b) { return rounded(exactSum(a, negate(b))); }
    Real multiply(const Real& a, const Real& b) const {
        Real r;
        r.code = a.code * b.code;
        r.exponent = a.exponent + b.exponent;
        r.negative = a.negative != b.negative;
        return rounded(r);
    }

    // quantize() of the role's quantizer on a value, recorded in its tally.
    [[gnu::always_inline]] Real quantize(Role role, const Real& value) {
        Tally& tally = roles_.tally(role);
        logValue(tally.stats, nearestDouble(value));
        const Code& f = codes_[role];
        const u128 magnitude = magnitudeOf(value);
        const std::int64_t scale = value.exponent + f.fraction;
        i128 code;
        bool outside;
        if (scale >= 0) {
            // An integer already: out of range once it has more bits than a word.
            outside = magnitude != 0 && bitWidth(magnitude) + scale > 64;
            code = scale >= 128 ? 0 : static_cast<i128>(static_cast<u128>(value.code) << scale);
        } else {
            const ShiftedMagnitude s = shiftRounded(magnitude, -scale, f.rounding, value.negative);
            outside = false;
            code = value.negative ? -static_cast<i128>(s.kept) : static_cast<i128>(s.kept);
            if (s.kept == 0 && magnitude != 0) ++tally.stats.underflows;
        }
        if (outside || code < f.lowest || code > f.highest) {
            ++tally.stats.overflows;
            ++tally.counter;
            if (f.wrap) {
                const u128 modulus = static_cast<u128>(1) << f.word;
                const u128 residue = static_cast<u128>(code) & (modulus - 1);
                code = f.isSigned && residue > static_cast<u128>(f.highest)
                           ? static_cast<i128>(residue) - static_cast<i128>(modulus)
                           : static_cast<i128>(residue);
            } else {
                code = (outside ? value.negative : code < 0) ? f.lowest : f.highest;
            }
        }
        Real r;
        r.code = code;
        r.exponent = -f.fraction;
        r.negative = code < 0;
        return r;
    }

    bool ok() const { return ok_; }
    void restart() { ok_ = true; }

  private:
    // A fixed-point role's code range and rounding.
    struct Code {
        i128 lowest = 0;
        i128 highest = 0;
        int fraction = 0;
        int word = 0;
        FormatRounding rounding = FormatRounding::nearestEven;
        bool wrap = false;
        bool isSigned = true;
    };

    static double powerOfTwo(std::int64_t exponent) {
        return std::bit_cast<double>(static_cast<std::uint64_t>(exponent + 1023) << 52);
    }

    // The exact value of a finite double.
    static bool fromDouble(double d, Real& out) {
        const auto bits = std::bit_cast<std::uint64_t>(d);
        const auto biased = static_cast<std::int64_t>((bits >> 52) & 0x7ff);
        if (biased == 0x7ff) return false;
        std::uint64_t significand = bits & ((std::uint64_t{1} << 52) - 1);
        if (biased != 0) significand |= std::uint64_t{1} << 52;
        out.negative = (bits >> 63) != 0;
        out.code = out.negative ? -static_cast<i128>(significand) : static_cast<i128>(significand);
        out.exponent = (biased == 0 ? 1 : biased) - 1075;
        return true;
    }

    // Whether v's code, without its trailing zeros (which go to the exponent),
    // fits 63 bits.
    static bool narrow(Real& v) {
        const u128 magnitude = magnitudeOf(v);
        if (magnitude == 0) return true;
        const auto lowWord = static_cast<std::uint64_t>(magnitude);
        const int zeros = lowWord != 0
                              ? std::countr_zero(lowWord)
                              : 64 + std::countr_zero(static_cast<std::uint64_t>(magnitude >> 64));
        v.code >>= zeros;
        v.exponent += zeros;
        return bitWidth(magnitude >> zeros) <= 63;
    }

    // a + b exactly, for operands of at most 64 bits; false when they lie too
    // far apart for 128 bits.
    static bool sumExactly(const Real& a, const Real& b, Real& out) {
        out = Real{};
        if (a.code == 0 || b.code == 0) {
            if (b.code != 0) {
                out = b;
            } else if (a.code != 0) {
                out = a;
            } else {
                out.negative = a.negative && b.negative;  // -0 only from -0 + -0
            }
            return true;
        }
        const bool aHigher = a.exponent >= b.exponent;
        const Real& high = aHigher ? a : b;
        const Real& low = aHigher ? b : a;
        const std::int64_t distance = high.exponent - low.exponent;
        if (distance > 62 && bitWidth(magnitudeOf(high)) + distance > 125) return false;
        out.exponent = low.exponent;
        out.code = static_cast<i128>(static_cast<u128>(high.code) << distance) + low.code;
        out.negative = out.code < 0;  // x - x is +0
        return true;
    }

    // a + b exactly; marks the sample as one for the general path when that
    // cannot be.
    Real exactSum(const Real& a, const Real& b) {
        Real r;
        ok_ &= sumExactly(a, b, r);
        return r;
    }

    // v rounded to the working precision, nearest with ties to even.
    Real rounded(Real v) const {
        const u128 magnitude = magnitudeOf(v);
        const int excess = bitWidth(magnitude) - precision_;
        if (excess <= 0) return v;
        const ShiftedMagnitude s =
            shiftRounded(magnitude, excess, FormatRounding::nearestEven, v.negative);
        v.code = v.negative ? -static_cast<i128>(s.kept) : static_cast<i128>(s.kept);
        v.exponent += excess;
        return v;
    }

    // The double nearest to v (ties to even); marks the sample as one for the
    // general path where that double would not be a normal one.
    double nearestDouble(const Real& v) {
        const u128 magnitude = magnitudeOf(v);
        if (magnitude == 0) return v.negative ? -0.0 : 0.0;
        int width = bitWidth(magnitude);
        std::int64_t exponent = v.exponent;
        u128 kept = magnitude;
        if (width > 53) {
            kept = shiftRounded(magnitude, width - 53, FormatRounding::nearestEven, false).kept;
            exponent += width - 53;
            width = 53;
            if ((kept >> 53) != 0) {  // carried into the next binade
                kept >>= 1;
                exponent += 1;
            }
        }
        const std::int64_t binade = exponent + width - 1;
        if (binade < -1022 || binade > 1023) {
            ok_ = false;
            return 0.0;
        }
        const auto significand = static_cast<std::uint64_t>(kept) << (53 - width);
        const std::uint64_t bits = (v.negative ? std::uint64_t{1} << 63 : 0) |
                                   (static_cast<std::uint64_t>(binade + 1023) << 52) |
                                   (significand & ((std::uint64_t{1} << 52) - 1));
        return std::bit_cast<double>(bits);
    }

    InlineRoles& roles_;
    int precision_;
    Code codes_[roleCount];
    bool ok_ = true;
};

}  // namespace tarvolin::fast
