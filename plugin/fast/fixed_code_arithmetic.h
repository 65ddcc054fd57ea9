// Inline arithmetic on integer codes, for calls whose three arithmetic roles are
// all fixed point: every value is an integer times a power of two, a product or
// sum is formed exactly on 128-bit integers and rounded once to the working
// precision (nearest, ties to even) where it is wider, and every quantization is
// the fixed-point rule of the host's quantizer on that exact value.
//
// The values that reach a sum or a product are a quantizer's codes (at most 64
// bits) and the values read from numbers (coefficients, samples, states: at most
// 63 bits here), so that a product of two of them, and a sum of two aligned by
// up to 62 bits, are exact in 128 bits. A sum whose operands lie further apart
// and a value read with more bits leave the sample to the general path. Numbers
// are read and written exactly, on the double path as doubles, else as their
// words (number::readWords, assignWords).
//
// Any working precision from 1 to 128 bits is reproduced, as long as every
// quantizer's codes fit it (the word is at most the precision): then a quantized
// value keeps the working precision, as it does on the general path.
//
// Fractions are at most 400 bits either way and the values read lie between
// 2^-400 and 2^400 in magnitude (or are zeros), so that every code, product and
// sum lies deep inside the normal double range: its nearest double needs no
// range check. A sample with a value outside goes to the general path.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "fast/code_rounding.h"
#include "fast/fixed_codes.h"
#include "fast/inline_roles.h"
#include "fast/wide_float.h"
#include "tarvolin/platform/format_rounding.h"
#include "tarvolin/platform/number.h"

namespace tarvolin::fast {

// Rounding is the rounding of all three roles where they share one (a
// RoundingMode), which compiles each rounding to that rule alone; anyRounding
// looks each role's rule up.
inline constexpr int anyRounding = -1;

template <int Rounding = anyRounding>
class FixedCodeArithmetic {
  public:
    using Real = FixedValue;
    static constexpr bool inlineProducts = true;

    static constexpr unsigned long highestPrecision = 128;
    // The bounds that keep every value inside the normal double range.
    static constexpr int maxFraction = 400;
    static constexpr int maxBinade = 400;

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
        : precision_(static_cast<int>(number::getDefaultPrecision())) {
        // A left-aligned product rounds to the precision at bit 128 - p; from 127
        // bits on no product (at most 127 bits) is ever rounded.
        if (precision_ < 127) {
            const u128 last = static_cast<u128>(1) << (128 - precision_);
            productLast_ = last;
            productHalfLess_ = (last >> 1) - 1;
            productKept_ = ~(last - 1);
        }
        for (int r = 0; r < roleCount; ++r) {
            const QuantizerFormat& f = roles.format(static_cast<Role>(r));
            tallies_[r] = &roles.tally(static_cast<Role>(r));
            Code& c = codes_[r];
            c.word = f.word;
            c.rounding = f.rounding;
            c.fraction = f.fraction;
            c.exponent = -f.fraction;
            c.rule = rounding::RoundingTable(f.rounding);
            c.wrap = f.wrap;
            c.isSigned = f.isSigned;
            const std::uint64_t top = std::uint64_t{1} << (f.word - 1);  // 2^(W-1)
            c.mask = top - 1 + top;
            c.lowest = f.isSigned ? static_cast<std::int64_t>(0 - top) : 0;
            c.highest = static_cast<std::int64_t>(f.isSigned ? top - 1 : c.mask);
        }
        // The exponent a role's values mostly have: a multiplicand is a state
        // or a stage's f, both quantized sums; a sum adds a quantized sum or
        // product to a quantized product, at the finer of their exponents.
        const int sumFraction = codes_[sumRole].fraction;
        ranges_[multiplicandRole].exponent = -sumFraction;
        ranges_[sumRole].exponent = -std::max(sumFraction, codes_[productRole].fraction);
        // The codes there that quantize() takes by the short rule: those that
        // keep inside the word when rounded, at most 62 bits down.
        for (const Role r : {multiplicandRole, sumRole}) {
            const std::int64_t shift =
                -(ranges_[r].exponent + static_cast<std::int64_t>(codes_[r].fraction));
            if (shift >= 0 && shift <= 62 && (r == multiplicandRole || shift == 0)) {
                ranges_[r].safe(codes_[r].lowest, codes_[r].highest, static_cast<int>(shift));
            }
        }
        for (int r = 0; r < roleCount; ++r) ranges_[r].take(*tallies_[r]);
    }

    // A working value at the working precision, read exactly: a double on
    // number's double path, else the number's words.
    bool load(const number& n, Real& out) const {
        if (n.isForced() || n.precision() != static_cast<unsigned long>(precision_)) return false;
        if (!n.isMultiplePrecision()) return loadValue(n.todouble(), out);
        out = Real{};
        number::Words w;
        if (!n.readWords(w)) return false;  // NaN or an infinity
        out.negative = w.negative;
        const u128 magnitude = (static_cast<u128>(w.high) << 64) | w.low;
        auto code = static_cast<i128>(magnitude >> 1);  // leaves room for the sign
        if (w.negative) code = -code;
        return (w.low & 1) == 0 && narrow(code, w.exponent - 126, out);
    }

    // A double as the working value a number at the working precision holds
    // of it, where that number holds it exactly (number::holdsEveryDouble).
    static bool loadValue(double x, Real& out) {
        out = Real{};
        out.negative = std::signbit(x);
        i128 code = 0;
        std::int64_t exponent = 0;
        return fromDouble(x, code, exponent) && narrow(code, exponent, out);
    }
    unsigned long workingPrecision() const { return static_cast<unsigned long>(precision_); }

    bool canStore(const number& n) const {
        if (precision_ <= static_cast<int>(number::doublePrecision))
            return !n.isMultiplePrecision();
        return n.isMultiplePrecision() && !n.isForced() &&
               n.precision() == static_cast<unsigned long>(precision_);
    }

    // Whether a value can be stored with store(): exact (within the bounds
    // every part is a normal double).
    bool keep(const Real& v) {
        ok_ &= !v.inexact;
        return ok_;
    }

    // Stores a value that keep() accepted into a number at the working precision:
    // on the double path as the double it is, else as its words.
    void store(number& n, const Real& v) const {
        if (precision_ <= static_cast<int>(number::doublePrecision)) {
            n = std::bit_cast<double>(
                std::bit_cast<std::uint64_t>(static_cast<double>(v.code) * powerOfTwo(v.exponent)) |
                static_cast<std::uint64_t>(v.negative) << 63);
            return;
        }
        number::Words w;
        w.negative = v.negative;
        const std::uint64_t magnitude = magnitudeOf(v.code);
        if (magnitude != 0) {
            const int zeros = std::countl_zero(magnitude);
            w.high = magnitude << zeros;
            w.exponent = static_cast<std::int64_t>(v.exponent) + 63 - zeros;
        }
        static_cast<void>(n.assignWords(w, static_cast<unsigned long>(precision_), false));
    }

    // The double that todouble() gives of a value keep() accepted, once stored.
    [[gnu::always_inline]] static double storedDouble(const Real& v) { return nearestDouble(v); }

    static Real zero() { return Real{}; }
    // Exact for the coefficients it is used on (at most 63 bits).
    static Real negate(Real a) {
        a.code = -a.code;
        a.negative = !a.negative;
        return a;
    }

    [[gnu::always_inline]] Real add(const Real& a, const Real& b) {
        // A sum with a zero known when the stage is compiled (a product by the
        // imaginary part of a real coefficient): the other term, which holds
        // at most the working precision's bits, with the sign rule of zeros.
        if (knownZero(b)) return plusZero(a, b.negative);
        if (knownZero(a)) return plusZero(b, a.negative);
        std::int64_t sum;
        // Codes of one format share their exponent, also their zeros. A zero
        // sum is -0 only from -0 + -0 (x - x is +0); a nonzero one has the sign
        // of its code. Which operands are zeros is the signal's business: no
        // branch asks.
        if (a.exponent == b.exponent && !(a.inexact | b.inexact) &&
            !__builtin_add_overflow(a.code, b.code, &sum)) [[likely]] {
            return rounded(sum, a.exponent, (sum < 0) | (a.negative & b.negative));
        }
        return sumWide(a, b, false);
    }
    [[gnu::always_inline]] Real subtract(const Real& a, const Real& b) {
        if (knownZero(b)) return plusZero(a, !b.negative);
        std::int64_t difference;
        if (a.exponent == b.exponent && !(a.inexact | b.inexact) &&
            !__builtin_sub_overflow(a.code, b.code, &difference)) [[likely]] {
            return rounded(difference, a.exponent, (difference < 0) | (a.negative & !b.negative));
        }
        return sumWide(a, b, true);
    }

    [[gnu::always_inline]] Real multiply(const Real& a, const Real& b) {
        // A factor that is a zero when the stage is compiled: a signed zero,
        // as below, without the tests.
        if (knownZero(a)) {
            ok_ &= !b.inexact;
            Real r;
            r.exponent = a.exponent + b.exponent;
            r.negative = a.negative != b.negative;
            return r;
        }
        ok_ &= !(a.inexact | b.inexact);
        const std::int64_t exponent = static_cast<std::int64_t>(a.exponent) + b.exponent;
        const bool negative = a.negative != b.negative;
        // At 53 bits the hardware's product is the rounded one (see below).
        if (precision_ == static_cast<int>(number::doublePrecision) && a.code != 0 && b.code != 0)
            [[likely]] {
            return doubleProduct(a.code, b.code, exponent, negative);
        }
        const i128 product = static_cast<i128>(a.code) * b.code;
        // Every nonzero product takes one path: whether it fits 64 bits is as
        // likely as not, a branch no predictor can guess. At 63 bits a rounded
        // product may keep all 63, which fromWide() holds exactly.
        if (product == 0 || precision_ == 63) [[unlikely]] {
            if (fitsInt64(product)) {
                return rounded(static_cast<std::int64_t>(product), exponent, negative);
            }
            return fromWide(product, exponent, negative);
        }
        return fromWideProduct(product, exponent, negative);
    }

    // quantize(productRole, multiply(k, m)) for a coefficient k and a quantized
    // multiplicand m, in one rounding where that gives the same: the exact
    // product p of the codes is rounded once, at the product format's last bit,
    // instead of to the working precision first. That first rounding moves p
    // by at most half the unit of its bit d = width - precision, and only where
    // p has more bits than the precision; it changes the second one only where
    // it moves p onto or across one of the second's boundaries (half-way
    // points for the nearest rules, the grid itself for the directed ones). A
    // product whose bits below the format's last bit lie further than that
    // from every boundary, with d bounded for the whole call by the widest
    // coefficient and multiplicand codes, is therefore rounded once; every
    // other takes the two roundings. Its log is told by the exact product
    // (coefficients share one exponent, so every product lies at one) as the
    // codes are, which rounding keeps in order.
    // k is one of the call's coefficients, as alignCoefficients() left them.
    [[gnu::always_inline]] Real quantizedProduct(const Real& k, const Real& m) {
        if (!knownZero(k) && exactProducts_.aligned) {
            // The format's last bit at or below the product's: the code is the
            // exact product, shifted up to it, with nothing to round.
            const auto code = static_cast<std::int64_t>(static_cast<std::uint64_t>(k.code * m.code)
                                                        << exactProducts_.shift);
            if (ranges_[productRole].quick(code)) [[likely]]
                return codeOf(productRole, code);
            return quantize(productRole, multiply(k, m));
        }
        if (!knownZero(k) && oneRounding_.aligned) [[likely]] {
            const OneRounding& one = oneRounding_;
            const auto widened = static_cast<std::int64_t>(static_cast<std::uint64_t>(m.code)
                                                           << (one.multiplicandShift & 63));
            const i128 exact = static_cast<i128>(k.code) * widened;
            const auto high = static_cast<std::int64_t>(exact >> 64);
            const LoggedRange& range = ranges_[productRole];
            if (range.quickHigh(high) &
                (static_cast<std::uint64_t>(exact) - one.restLow < one.farSpan)) [[likely]] {
                const std::int64_t code = roundedProduct(exact);
                // Rare: a predicted branch costs less than the count.
                if (code == 0) [[unlikely]] {
                    sums_[productRole].underflows += exact != 0 ? 1 : 0;
                }
                return codeOf(productRole, code);
            }
        }
        return quantize(productRole, multiply(k, m));
    }

    // quantize(sumRole, add(a, b)) and quantize(sumRole, subtract(a, b)) of
    // quantized values or values read (never inexact), in one step where both
    // are codes at the sum role's usual exponent whose exact sum quantize()
    // would take by its short rule: that sum is then the code.
    [[gnu::always_inline]] Real quantizedSum(const Real& a, const Real& b) {
        return quantizedSumOf<false>(a, b);
    }
    [[gnu::always_inline]] Real quantizedDifference(const Real& a, const Real& b) {
        return quantizedSumOf<true>(a, b);
    }

    // Aligns the call's coefficients (every part that each(visit) visits) on one
    // exponent, the least of theirs, and sets up the single rounding of their
    // products (quantizedProduct), where the aligned codes keep at most 62 bits
    // and the shift to the product format's last bit lies between 1 and 63
    // bits, at least two above the bound on d. Otherwise every product takes
    // the two roundings.
    template <class Each>
    void alignCoefficients(Each&& each) {
        std::int64_t lowest = std::numeric_limits<std::int64_t>::max();
        std::int64_t highestTop = std::numeric_limits<std::int64_t>::min();
        each([&](const Real& c) {
            if (c.code == 0) return;
            lowest = std::min<std::int64_t>(lowest, c.exponent);
            highestTop =
                std::max<std::int64_t>(highestTop, c.exponent + bitWidth(magnitudeOf(c.code)));
        });
        if (lowest == std::numeric_limits<std::int64_t>::max()) return;  // all zeros
        const std::int64_t widest = highestTop - lowest;  // bits of the widest aligned code
        if (widest > 62) return;
        const Code& m = codes_[multiplicandRole];
        const Code& product = codes_[productRole];
        const std::int64_t shift = m.fraction - lowest - product.fraction;
        if (shift <= 0) {
            alignExactProducts(each, lowest, widest, -shift);
            return;
        }
        const std::int64_t d = std::max<std::int64_t>(0, widest + m.word - precision_);
        if (shift < 1 || shift > 64 || (d > 0 && shift < d + 2)) return;
        // The product's bits below the format's last bit made the whole low
        // word, so that the rounded code is the high one: the multiplicand
        // widened by up to 63 - W bits, the coefficients by what is left, up
        // to 62 bits in all.
        const std::int64_t extra = 64 - shift;
        const std::int64_t widenMultiplicand = std::clamp<std::int64_t>(63 - m.word, 0, extra);
        const std::int64_t widenCoefficients = extra - widenMultiplicand;
        if (widest + widenCoefficients > 62) return;
        lowest -= widenCoefficients;
        each([&](Real& c) {
            if (c.code != 0) {
                c.code = static_cast<std::int64_t>(static_cast<std::uint64_t>(c.code)
                                                   << (c.exponent - lowest));
            }
            c.exponent = static_cast<std::int32_t>(lowest);
        });
        OneRounding& one = oneRounding_;
        one.aligned = true;
        one.multiplicandShift = static_cast<int>(widenMultiplicand);
        const RoundingMode rule = roleRounding(productRole);
        const bool nearest = rule == RoundingMode::nearestAway || rule == RoundingMode::nearestEven;
        const std::uint64_t boundary = nearest ? std::uint64_t{1} << 63 : 0;
        if (d == 0) {
            // No product is rounded to the precision: every rest will do.
            one.restLow = boundary;
            one.farSpan = ~std::uint64_t{0};
        } else {
            // The low word, less the boundary, strictly between 2^(e-1) and
            // 2^64 - 2^(e-1), for the unit 2^e of bit d once widened.
            const std::int64_t e = d + extra;
            one.restLow = boundary + (std::uint64_t{1} << (e - 1)) + 1;
            one.farSpan = ~std::uint64_t{0} - (std::uint64_t{1} << e);
        }
        LoggedRange& range = ranges_[productRole];
        range.exponent = static_cast<std::int32_t>(lowest - m.fraction - widenMultiplicand);
        range.safe(product.lowest, product.highest, 64);
        range.take(*tallies_[productRole]);
    }

    // The products of coefficients aligned on the exponent `lowest` (with at
    // most `widest` bits) and multiplicands, where the product format's last
    // bit lies `up` bits at or below theirs, as with Q15 coefficients and
    // products of a word holding both factors' fractions. Where each product
    // keeps within the working precision (so that it is never rounded to it)
    // and within 63 bits once shifted up, its code is told by one int64
    // product and a shift; one inside the word and the logged range needs no
    // more. Otherwise every product takes the full quantization.
    template <class Each>
    void alignExactProducts(Each&& each, std::int64_t lowest, std::int64_t widest,
                            std::int64_t up) {
        const Code& m = codes_[multiplicandRole];
        if (widest + m.word > precision_ || widest + m.word + up > 63) return;
        each([&](Real& c) {
            if (c.code != 0) {
                c.code = static_cast<std::int64_t>(static_cast<std::uint64_t>(c.code)
                                                   << (c.exponent - lowest));
            }
            c.exponent = static_cast<std::int32_t>(lowest);
        });
        exactProducts_.aligned = true;
        exactProducts_.shift = static_cast<int>(up);
        const Code& product = codes_[productRole];
        LoggedRange& range = ranges_[productRole];
        range.exponent = product.exponent;
        range.safe(product.lowest, product.highest, 0);
        range.take(*tallies_[productRole]);
    }

    // quantize() of the role's quantizer on a value, recorded in its tally.
    [[gnu::always_inline]] Real quantize(Role role, const Real& value) {
        RoleSums& sums = sums_[role];
        const Code& f = codes_[role];
        // A zero known when the stage is compiled is logged with its sign and
        // quantized to the code 0, inside every word: no rounding, no overflow.
        if (knownZero(value)) {
            logDouble(role,
                      std::bit_cast<double>(static_cast<std::uint64_t>(value.negative) << 63));
            Real r;
            r.exponent = -f.fraction;
            return r;
        }
        // A value at the role's usual exponent between the logged min and max
        // that keeps inside the word: nothing to log, no overflow to ask. A
        // multiplicand is a state or a stage's f, a quantized sum or a value
        // read, which is never inexact.
        if (role != productRole) {
            const LoggedRange& range = ranges_[role];
            if ((value.exponent == range.exponent) & (role == multiplicandRole || !value.inexact) &
                range.quick(value.code)) [[likely]] {
                if (role == sumRole || range.shift == 0) return codeOf(role, value.code);
                const std::int64_t code = quickRounded(role, value.code);
                // Rare: a predicted branch costs less than the count.
                if (code == 0) [[unlikely]] {
                    sums.underflows += value.code != 0 ? 1 : 0;
                }
                return codeOf(role, code);
            }
        }
        // A product's exponent follows its width; every other role's values
        // are codes of one format, or sums of two, at the exponent of its range.
        if (role == productRole) {
            logDouble(role, nearestDouble(value));
        } else {
            logCode(role, value);
        }
        const std::int64_t scale = static_cast<std::int64_t>(value.exponent) + f.fraction;
        std::int64_t code;
        bool outside = false;
        constexpr std::int64_t narrowCodes = std::int64_t{1} << 62;
        // A sum of two codes of the sum's format is mostly one itself: asked
        // first.
        if (role == sumRole && scale == 0 && !value.inexact) [[likely]] {
            return finish(sums, f, value.code, false, value.negative);
        }
        if constexpr (Rounding != anyRounding) {
            if (scale < -1 && scale > -63 && value.code > -narrowCodes && value.code < narrowCodes)
                [[likely]] {
                code = rounding::roundShifted(static_cast<RoundingMode>(Rounding), value.code,
                                              static_cast<int>(-scale));
                sums.underflows += (code == 0) & (value.code != 0);
                return finish(sums, f, code, false, value.negative);
            }
        }
        if (scale < -1 && scale > -64) [[likely]] {
            const std::uint64_t magnitude = magnitudeOf(value.code);
            const std::uint64_t kept =
                roundedShift(magnitude, static_cast<int>(-scale), rule(f), value.negative);
            sums.underflows += (kept == 0) & (magnitude != 0);
            code =
                value.negative ? -static_cast<std::int64_t>(kept) : static_cast<std::int64_t>(kept);
        } else if (scale == 0 && !value.inexact) {
            code = value.code;  // a sum of codes of the same format
        } else {
            const FarCode far = farCode(value, scale, f);
            ok_ &= far.exact;
            code = far.code;
            outside = far.outside;
            sums.underflows += far.underflow ? 1 : 0;
        }
        return finish(sums, f, code, outside, value.negative);
    }

    // Whether everything since the last restart was computed as number would.
    // The kernel asks once per sample, when the sample is done and before the
    // tallies are saved or restored: the sums kept here join them.
    bool ok() {
        for (int r = 0; r < roleCount; ++r) {
            RoleSums& sums = sums_[r];
            sums.calls = callsPerSample_[r];
            // A fixed-point quantizer counts its overflows.
            sums.counter = static_cast<std::uint32_t>(sums.overflows);
            sums.moveInto(*tallies_[r]);
        }
        return ok_;
    }

    // The quantizations a sample makes in each role: the kernel's stages make
    // the same in every sample, which are counted once per sample rather
    // than per quantization.
    void countCallsPerSample(const std::array<std::uint64_t, roleCount>& calls) {
        callsPerSample_ = calls;
    }
    // The logged ranges need no taking again here: they follow the tallies,
    // and a sample given back, which restores them, ends the kernel's run.
    void restart() { ok_ = true; }

  private:
    // Whether v is a zero that the compiler sees (the zero() of a real value's
    // imaginary part, and what it makes): a test that costs nothing at run time
    // and asks nothing of the data.
    [[gnu::always_inline]] static bool knownZero(const Real& v) {
        return __builtin_constant_p(v.code) && v.code == 0;
    }

    // a + z for a zero z whose sign is zNegative, exactly: a itself (every
    // value holds at most the working precision's bits), and a zero a gives -0
    // only when both are -0.
    [[gnu::always_inline]] Real plusZero(Real a, bool zNegative) {
        ok_ &= !a.inexact;
        a.negative = a.negative & (zNegative | (a.code != 0));
        a.inexact = false;
        return a;
    }

    template <bool Subtract>
    [[gnu::always_inline]] Real quantizedSumOf(const Real& a, const Real& b) {
        // A known zero's sign rules stay with add() and subtract().
        if (!knownZero(a) && !knownZero(b)) {
            const LoggedRange& range = ranges_[sumRole];
            std::int64_t sum;
            const bool overflow = Subtract ? __builtin_sub_overflow(a.code, b.code, &sum)
                                           : __builtin_add_overflow(a.code, b.code, &sum);
            if (a.exponent == range.exponent && b.exponent == range.exponent && !overflow &&
                range.quick(sum)) [[likely]] {
                return codeOf(sumRole, sum);
            }
        }
        return quantize(sumRole, Subtract ? subtract(a, b) : add(a, b));
    }

    // The quantized value of a code of the role's format.
    [[gnu::always_inline]] Real codeOf(Role role, std::int64_t code) const {
        Real r;
        r.code = code;
        r.exponent = codes_[role].exponent;
        r.negative = code < 0;
        return r;
    }

    // roundShifted() of the role's rounding on a code its range takes by the
    // short rule, at the range's shift (1 to 62 bits).
    [[gnu::always_inline]] std::int64_t quickRounded(Role role, std::int64_t code) const {
        const LoggedRange& range = ranges_[role];
        const int shift = range.shift & 63;
        const auto negativeBit = static_cast<std::int64_t>(static_cast<std::uint64_t>(code) >> 63);
        const std::int64_t bias = rounding::shiftBias(
            roleRounding(role), range.half, range.stepLess, negativeBit, (code >> shift) & 1);
        return (code + bias) >> shift;
    }

    // A role's rounding: the call's shared one, known at compile time, or its
    // own.
    RoundingMode roleRounding(Role role) const {
        if constexpr (Rounding == anyRounding) {
            return codes_[role].rounding;
        } else {
            return static_cast<RoundingMode>(Rounding);
        }
    }

    // roundShifted() of the product role's rounding on a widened product, whose
    // rounded code is its high word: the bias added to the low word carries
    // into it.
    [[gnu::always_inline]] std::int64_t roundedProduct(i128 exact) const {
        const auto low = static_cast<std::uint64_t>(exact);
        const auto high = static_cast<std::uint64_t>(exact >> 64);
        const std::uint64_t bias =
            rounding::shiftBias(roleRounding(productRole), std::uint64_t{1} << 63,
                                ~std::uint64_t{0}, high >> 63, high & 1);
        std::uint64_t biased;
        const bool carry = __builtin_add_overflow(low, bias, &biased);
        return static_cast<std::int64_t>(high + static_cast<std::uint64_t>(carry));
    }

    // The single rounding of products: whether the coefficients were aligned,
    // the widening of the multiplicand that puts the product format's last bit
    // at bit 64 of the product, and the window of rests (the low word, less
    // the boundary's) that lie far enough from every boundary.
    struct ExactProducts {
        bool aligned = false;
        int shift = 0;  // up to the product format's last bit, 0 to 63 - the product's bits
    };

    struct OneRounding {
        bool aligned = false;
        int multiplicandShift = 0;
        std::uint64_t restLow = 0;  // the boundary, plus the near side's width
        std::uint64_t farSpan = 0;
    };

    // A role's tally's min and max, which most values change neither of: as
    // doubles, and as the codes at the role's usual exponent whose values lie
    // between them (low, high), so that a value there is told by its code,
    // without a conversion. Every role of a tally holds them; one taken before
    // another role widened the tally is only narrower, which sends more values
    // to the full log and none past it. The tally's min and max start beyond
    // every value, which leaves no code between them.
    struct LoggedRange {
        double min = HUGE_VAL;
        double max = -HUGE_VAL;
        std::int64_t low = 0;
        std::int64_t high = -1;
        // The same for exact products, at the product role's exponent.
        i128 wideLow = 0;
        i128 wideHigh = -1;
        std::int32_t exponent = 0;
        // Of those, the codes that quantize() may take by the short rule (the
        // exact products, for the product role): inside [safeLow, safeHigh],
        // which a role's arithmetic sets to the codes that its rounding, a
        // shift by `shift` bits, keeps inside the word; none by default.
        i128 safeLow = 0;
        i128 safeHigh = -1;
        int shift = 0;
        std::int64_t half = 0;      // 2^(shift - 1)
        std::int64_t stepLess = 0;  // 2^shift - 1
        std::uint64_t quickLow = 0;
        std::uint64_t quickCount = 0;
        // The high words of the exact products strictly inside the quick
        // ones: a product whose high word lies there is one of them.
        std::uint64_t quickHighLow = 0;
        std::uint64_t quickHighCount = 0;

        // The codes lowest * 2^bits ... highest * 2^bits (with a word of up to
        // 64 bits and bits up to 64, inside 128 bits); a shift the short
        // rounding of quantize() takes (below 63 bits) with its constants.
        void safe(std::int64_t lowest, std::int64_t highest, int bits) {
            shift = bits;
            if (bits > 0 && bits < 63) {
                half = std::int64_t{1} << (bits - 1);
                stepLess = static_cast<std::int64_t>((std::uint64_t{1} << bits) - 1);
            }
            safeLow = static_cast<i128>(static_cast<u128>(static_cast<i128>(lowest)) << bits);
            safeHigh = static_cast<i128>(static_cast<u128>(static_cast<i128>(highest)) << bits);
        }

        [[gnu::always_inline]] bool quick(std::int64_t code) const {
            return static_cast<std::uint64_t>(code) - quickLow < quickCount;
        }
        [[gnu::always_inline]] bool quickHigh(std::int64_t highWord) const {
            return static_cast<std::uint64_t>(highWord) - quickHighLow < quickHighCount;
        }

        // low is the least code whose value is at least min, high the greatest
        // whose value is at most max: their nearest doubles are then too, as
        // rounding (to the precision, then to a double) keeps order and min and
        // max are values of both. The scaling by a power of two is exact unless
        // it leaves the normal range: a min or max it takes to zero stands for
        // the least code above it or the greatest below, one past the largest
        // double leaves no code. Codes beyond 2^62 in magnitude (products
        // beyond 2^125) are left to the full log.
        void take(const Tally& tally) {
            min = tally.stats.min;
            max = tally.stats.max;
            bounds(0x1p62, low, high);
            bounds(0x1p125, wideLow, wideHigh);
            const i128 least = std::max<i128>(low, safeLow);
            const i128 greatest = std::min<i128>(high, safeHigh);
            quickLow = static_cast<std::uint64_t>(static_cast<std::int64_t>(least));
            quickCount = least <= greatest ? static_cast<std::uint64_t>(greatest - least) + 1 : 0;
            const i128 wideLeast = std::max(wideLow, safeLow);
            const i128 wideGreatest = std::min(wideHigh, safeHigh);
            const auto highLeast = static_cast<std::int64_t>(wideLeast >> 64);
            const auto highGreatest = static_cast<std::int64_t>(wideGreatest >> 64);
            quickHighLow = static_cast<std::uint64_t>(highLeast) + 1;
            quickHighCount = wideLeast <= wideGreatest && highGreatest - highLeast >= 2
                                 ? static_cast<std::uint64_t>(highGreatest - highLeast) - 1
                                 : 0;
        }

        // The least and greatest code whose values lie in [min, max], within
        // +-limit; none (low above high) where there is none there.
        template <class Int>
        void bounds(double limit, Int& lowest, Int& highest) const {
            const double scaledMin = std::ldexp(min, -exponent);
            const double scaledMax = std::ldexp(max, -exponent);
            const double least = scaledMin == 0 && min > 0 ? 1.0 : std::ceil(scaledMin);
            const double greatest = scaledMax == 0 && max < 0 ? -1.0 : std::floor(scaledMax);
            if (!(least <= limit && greatest >= -limit && least <= greatest)) {
                lowest = 0;
                highest = -1;
                return;
            }
            lowest = static_cast<Int>(std::max(least, -limit));
            highest = static_cast<Int>(std::min(greatest, limit));
        }
    };

    // Tally::logNumber of a value that is no product, told by its code where
    // it lies at the role's usual exponent between the logged min and max (on
    // one of them it leaves it in place, a zero there too).
    [[gnu::always_inline]] void logCode(Role role, const Real& v) {
        const LoggedRange& range = ranges_[role];
        if ((v.exponent == range.exponent) & (v.code >= range.low) & (v.code <= range.high))
            [[likely]] {
            return;
        }
        logDouble(role, nearestDouble(v));
    }

    // The same by the value's nearest double.
    [[gnu::always_inline]] void logDouble(Role role, double d) {
        const LoggedRange& range = ranges_[role];
        if ((d >= range.min) & (d <= range.max)) [[likely]] {
            return;
        }
        logFully(role, d);
    }

    // Tally::logRangeOfNumber of a value that may change the min or max, for
    // every role of its tally. Out of the loop: few values take it.
    [[gnu::noinline]] void logFully(Role role, double d) {
        const LoggedRange& range = ranges_[role];
        if (d >= range.min && d <= range.max) return;  // a code at another exponent
        Tally& tally = *tallies_[role];
        tally.logRangeOfNumber(d);
        for (int r = 0; r < roleCount; ++r) {
            if (tallies_[r] == &tally) ranges_[r].take(tally);
        }
    }

    // A fixed-point role's code range and rounding.
    struct Code {
        std::int64_t lowest = 0;
        std::int64_t highest = 0;
        std::uint64_t mask = 0;  // 2^W - 1
        int word = 0;
        int fraction = 0;
        std::int32_t exponent = 0;  // of its codes: -fraction
        RoundingMode rounding = RoundingMode::nearestEven;
        rounding::RoundingTable rule;
        bool wrap = false;
        bool isSigned = true;
    };

    // The role's rule: the call's shared one, known at compile time, or its table.
    static auto rule(const Code& f) {
        if constexpr (Rounding == anyRounding) {
            return f.rule;
        } else {
            return StaticRounding<static_cast<RoundingMode>(Rounding)>{};
        }
    }

    static constexpr StaticRounding<RoundingMode::nearestEven> nearestEven{};

    // The quantized value of a code: wrapped or saturated (in the input's
    // direction) when outside the word's range, counted as an overflow.
    [[gnu::always_inline]] static Real finish(RoleSums& sums, const Code& f, std::int64_t code,
                                              bool outside, bool negative) {
        if (!(outside | f.wrap)) [[likely]] {
            // Saturated without a branch on the code: how often a value lies
            // outside the range is the signal's business, no predictor's.
            const std::int64_t saturated =
                code < f.lowest ? f.lowest : (code > f.highest ? f.highest : code);
            const bool over = saturated != code;
            sums.overflows += over;
            code = saturated;
        } else if (outside || code < f.lowest || code > f.highest) {
            ++sums.overflows;
            code = f.wrap ? wrapped(code, f)
                          : ((outside ? negative : code < 0) ? f.lowest : f.highest);
        }
        Real r;
        r.code = code;
        r.exponent = -f.fraction;
        r.negative = code < 0;
        return r;
    }

    // A code for a value less than two bits above the code's last bit or 64 or
    // more below it: `code` holds its low 64 bits, which are all of it unless
    // `outside`. Not `exact` when the value's sticky bit would decide it.
    struct FarCode {
        std::int64_t code = 0;
        bool outside = false;
        bool underflow = false;
        bool exact = true;
    };

    // Operands by value: a reference would keep every quantized value in memory
    // for the rare call.
    [[gnu::noinline]] static FarCode farCode(Real value, std::int64_t scale, const Code& f) {
        FarCode c;
        const std::uint64_t magnitude = magnitudeOf(value.code);
        if (scale >= -1) {
            c.exact = !value.inexact;
            if (scale == -1) {
                const std::uint64_t kept = roundedShift(magnitude, 1, rule(f), value.negative);
                c.underflow = kept == 0 && magnitude != 0;
                c.code = value.negative ? -static_cast<std::int64_t>(kept)
                                        : static_cast<std::int64_t>(kept);
            } else if (scale < 64) {
                // An integer already.
                const i128 code = static_cast<i128>(value.code) << scale;
                c.outside = !fitsInt64(code);
                c.code = static_cast<std::int64_t>(static_cast<std::uint64_t>(code));
            } else {
                c.outside = magnitude != 0;  // its low 64 bits are zeros
            }
            return c;
        }
        // 2^64 or more below the last bit: a zero or one.
        const bool halfOrMore = scale == -64 && magnitude >= std::uint64_t{1} << 63;
        const bool exactlyHalf = scale == -64 && magnitude == std::uint64_t{1} << 63;
        const bool away =
            f.rule.roundsAway(value.negative, false, halfOrMore, exactlyHalf, magnitude != 0);
        c.underflow = !away && magnitude != 0;
        c.code = away ? (value.negative ? -1 : 1) : 0;
        return c;
    }

    // Two's complement wrap into the word: the low W bits, sign-extended when
    // signed.
    static std::int64_t wrapped(std::int64_t code, const Code& f) {
        const std::uint64_t residue = static_cast<std::uint64_t>(code) & f.mask;
        const bool negative = f.isSigned && residue > static_cast<std::uint64_t>(f.highest);
        return static_cast<std::int64_t>(negative ? residue | ~f.mask : residue);
    }

    static double powerOfTwo(std::int64_t exponent) {
        return std::bit_cast<double>(static_cast<std::uint64_t>(exponent + 1023) << 52);
    }

    // The exact value of a finite double as code * 2^exponent.
    static bool fromDouble(double d, i128& code, std::int64_t& exponent) {
        const auto bits = std::bit_cast<std::uint64_t>(d);
        const auto biased = static_cast<std::int64_t>((bits >> 52) & 0x7ff);
        if (biased == 0x7ff) return false;
        std::uint64_t significand = bits & ((std::uint64_t{1} << 52) - 1);
        if (biased != 0) significand |= std::uint64_t{1} << 52;
        code = (bits >> 63) != 0 ? -static_cast<i128>(significand) : static_cast<i128>(significand);
        exponent = (biased == 0 ? 1 : biased) - 1075;
        return true;
    }

    // code * 2^exponent as an exact value, its trailing zeros going to the
    // exponent; false when it needs more than 63 bits or lies outside the
    // bounds. Keeps out's sign.
    static bool narrow(i128 code, std::int64_t exponent, Real& out) {
        const u128 magnitude = magnitudeOf(code);
        if (magnitude == 0) exponent = 0;  // a zero's exponent is scaled by too
        if (magnitude != 0) {
            const auto lowWord = static_cast<std::uint64_t>(magnitude);
            const int zeros =
                lowWord != 0 ? std::countr_zero(lowWord)
                             : 64 + std::countr_zero(static_cast<std::uint64_t>(magnitude >> 64));
            code >>= zeros;
            exponent += zeros;
            const int width = bitWidth(magnitude >> zeros);
            if (width > 63 || exponent < -maxBinade || exponent + width - 1 > maxBinade) {
                return false;
            }
        }
        out.code = static_cast<std::int64_t>(code);
        out.exponent = static_cast<std::int32_t>(exponent);
        out.inexact = false;
        return true;
    }

    // A code of at most 64 bits rounded to the working precision, nearest with
    // ties to even.
    [[gnu::always_inline]] Real rounded(std::int64_t code, std::int64_t exponent,
                                        bool negative) const {
        Real r;
        r.negative = negative;
        // From 64 bits on every code is exact: no width to ask of it.
        if (precision_ >= 64) {
            r.code = code;
            r.exponent = static_cast<std::int32_t>(exponent);
            return r;
        }
        std::uint64_t magnitude = magnitudeOf(code);
        const int excess = bitWidth(magnitude) - precision_;
        if (excess > 0 && excess <= 62 && magnitude < std::uint64_t{1} << 62) {
            r.code = rounding::roundShifted(RoundingMode::nearestEven, code, excess);
            r.exponent = static_cast<std::int32_t>(exponent + excess);
            return r;
        }
        if (excess > 0) {
            magnitude = roundedShift(magnitude, excess, nearestEven, negative);
            exponent += excess;
            // 2^63 itself: a power of two, exact one bit down.
            const int carry = static_cast<int>(magnitude >> 63);
            magnitude >>= carry;
            exponent += carry;
            code = negative ? -static_cast<std::int64_t>(magnitude)
                            : static_cast<std::int64_t>(magnitude);
        }
        r.code = code;
        r.exponent = static_cast<std::int32_t>(exponent);
        return r;
    }

    // An exact value of up to 127 bits rounded to the working precision, and
    // beyond 63 bits held with a sticky bit.
    [[gnu::always_inline]] Real fromWide(i128 exact, std::int64_t exponent, bool negative) const {
        u128 magnitude = magnitudeOf(exact);
        int width = bitWidth(magnitude);
        const int excess = width - precision_;
        if (excess > 0) {
            magnitude = roundedShiftWide(magnitude, excess, nearestEven, negative);
            exponent += excess;
            width = bitWidth(magnitude);
        }
        Real r;
        r.negative = negative;
        if (width > 63) {
            const int drop = width - 62;
            const bool sticky = (magnitude & ((static_cast<u128>(1) << drop) - 1)) != 0;
            magnitude = (magnitude >> drop) | (sticky ? 1 : 0);
            exponent += drop;
            r.inexact = sticky;
        }
        const auto m = static_cast<std::int64_t>(magnitude);
        r.code = negative ? -m : m;
        r.exponent = static_cast<std::int32_t>(exponent);
        return r;
    }

    // The product of two nonzero codes at a working precision of 53 bits, from
    // the hardware: every code then has at most 53 significant bits (none is
    // held with a sticky bit below 64), so that both convert exactly and their
    // double product is the exact one rounded to 53 bits, nearest with ties to
    // even, far inside the double range (below 2^126, at least 1). Its
    // significand is the code.
    [[gnu::always_inline]] static Real doubleProduct(std::int64_t a, std::int64_t b,
                                                     std::int64_t exponent, bool negative) {
        const auto bits =
            std::bit_cast<std::uint64_t>(static_cast<double>(a) * static_cast<double>(b));
        constexpr std::uint64_t fractionMask = (std::uint64_t{1} << 52) - 1;
        const std::uint64_t significand = (bits & fractionMask) | (fractionMask + 1);
        const auto biased = static_cast<std::int64_t>((bits >> 52) & 0x7ff);
        const std::uint64_t sign = std::uint64_t{0} - static_cast<std::uint64_t>(negative);
        Real r;
        r.code = static_cast<std::int64_t>((significand ^ sign) - sign);  // no branch on the sign
        r.exponent = static_cast<std::int32_t>(exponent + biased - 1075);
        r.negative = negative;
        return r;
    }

    // A nonzero product of up to 127 bits rounded to the working precision:
    // left-aligned by one shift, rounded with the call's constants (nearest,
    // ties to even, at bit 128 - p) and cut to its top 62 bits with a sticky last
    // bit. A product of 64 bits or more is held as fromWide() holds it; up to
    // 62 bits (and at precisions up to 62) no kept bit is cut and the value is
    // exact; one of 63 bits may be held with a sticky bit, which rounds as it
    // does at every position a quantization rounds at.
    [[gnu::always_inline]] Real fromWideProduct(i128 exact, std::int64_t exponent,
                                                bool negative) const {
        const u128 magnitude = magnitudeOf(exact);
        // Its leading zeros from the high word, or the low one where that is
        // zero: chosen by masks, since either is as likely.
        const auto high = static_cast<std::uint64_t>(magnitude >> 64);
        const std::uint64_t highIsZero = std::uint64_t{0} - static_cast<std::uint64_t>(high == 0);
        const std::uint64_t leading = high | (static_cast<std::uint64_t>(magnitude) & highIsZero);
        const int zeros = std::countl_zero(leading) + static_cast<int>(highIsZero & 64);
        const u128 aligned = magnitude << zeros;
        const u128 biased = aligned + productHalfLess_ + ((aligned & productLast_) != 0 ? 1 : 0);
        const u128 kept = biased & productKept_;
        const bool carry = biased < aligned;  // rounded up to the next power of two
        const auto top = static_cast<std::uint64_t>(kept >> 64);
        const std::uint64_t sticky = ((top & 3) | static_cast<std::uint64_t>(kept)) != 0 ? 1 : 0;
        const std::uint64_t m = carry ? std::uint64_t{1} << 61 : (top >> 2) | sticky;
        Real r;
        r.negative = negative;
        r.inexact = !carry && sticky != 0;
        const std::uint64_t sign = std::uint64_t{0} - static_cast<std::uint64_t>(negative);
        r.code = static_cast<std::int64_t>((m ^ sign) - sign);  // no branch on the sign
        r.exponent = static_cast<std::int32_t>(exponent + 66 - zeros + (carry ? 1 : 0));
        return r;
    }

    // a + b (or a - b) exactly, then rounded; marks the sample as one for the
    // general path when the operands lie too far apart for 128 bits.
    [[gnu::noinline]] Real sumWide(Real a, Real b, bool subtract) {
        ok_ &= !(a.inexact | b.inexact);
        const bool bNegative = subtract ? !b.negative : b.negative;
        // Operands a few bits apart (a sample and a code, mostly): aligned and
        // summed in 64 bits.
        const bool aHigher = a.exponent >= b.exponent;
        const std::int64_t distance =
            aHigher ? std::int64_t{a.exponent} - b.exponent : std::int64_t{b.exponent} - a.exponent;
        const std::int64_t highCode = aHigher ? a.code : b.code;
        if (!(a.inexact | b.inexact) && distance < 62 &&
            bitWidth(magnitudeOf(highCode)) + distance <= 62) {
            const auto shifted =
                static_cast<std::int64_t>(static_cast<std::uint64_t>(highCode) << distance);
            const std::int64_t aCode = aHigher ? shifted : a.code;
            const std::int64_t bCode = aHigher ? b.code : shifted;
            std::int64_t sum;
            const bool overflow = subtract ? __builtin_sub_overflow(aCode, bCode, &sum)
                                           : __builtin_add_overflow(aCode, bCode, &sum);
            if (!overflow) {
                return rounded(sum, aHigher ? b.exponent : a.exponent,
                               (sum < 0) | (a.negative & bNegative));
            }
        }
        const i128 bCode = subtract ? -static_cast<i128>(b.code) : static_cast<i128>(b.code);
        if (a.code == 0 || bCode == 0) {
            if (bCode != 0) return fromWide(bCode, b.exponent, bNegative);
            if (a.code != 0) return fromWide(a.code, a.exponent, a.negative);
            Real zero;
            zero.negative = a.negative && bNegative;  // -0 only from -0 + -0
            return zero;
        }
        const i128 high = aHigher ? static_cast<i128>(a.code) : bCode;
        const i128 low = aHigher ? bCode : static_cast<i128>(a.code);
        const std::int64_t lowExponent = aHigher ? b.exponent : a.exponent;
        if (distance > 62 && bitWidth(magnitudeOf(high)) + distance > 125) {
            ok_ = false;
            return Real{};
        }
        const i128 sum = static_cast<i128>(static_cast<u128>(high) << distance) + low;
        return fromWide(sum, lowExponent, sum < 0);  // x - x is +0
    }

    // The double nearest to v (ties to even), by the hardware's conversion from
    // int64, which rounds once (a sticky last bit rounds as the bits it stands
    // for). Within the bounds the scaling is exact; a zero takes its sign here.
    [[gnu::always_inline]] static double nearestDouble(const Real& v) {
        const double d = static_cast<double>(v.code) * powerOfTwo(v.exponent);
        return std::bit_cast<double>(std::bit_cast<std::uint64_t>(d) |
                                     static_cast<std::uint64_t>(v.negative) << 63);
    }

    Tally* tallies_[roleCount] = {};
    RoleSums sums_[roleCount];
    std::array<std::uint64_t, roleCount> callsPerSample_ = {};
    LoggedRange ranges_[roleCount];
    OneRounding oneRounding_;
    ExactProducts exactProducts_;
    int precision_;
    // The rounding of a left-aligned product to the precision: its last kept
    // bit, half of it less one, and the mask of the kept bits.
    u128 productLast_ = 0;
    u128 productHalfLess_ = 0;
    u128 productKept_ = ~static_cast<u128>(0);
    Code codes_[roleCount];
    bool ok_ = true;
};

// Calls run.template operator()<A>() with the arithmetic for the call's roles,
// which applies() must have accepted: the one compiled for their shared rounding
// (tried from RoundingMode's value R on), or the one that looks rules up.
template <int R = 0, class Run>
auto withFixedCodeArithmetic(const InlineRoles& roles, Run&& run) {
    constexpr int roundingCount = static_cast<int>(RoundingMode::zero) + 1;
    if constexpr (R == roundingCount) {
        return run.template operator()<FixedCodeArithmetic<anyRounding>>();
    } else {
        const auto shared = static_cast<RoundingMode>(R);
        if (roles.format(multiplicandRole).rounding == shared &&
            roles.format(productRole).rounding == shared &&
            roles.format(sumRole).rounding == shared) {
            return run.template operator()<FixedCodeArithmetic<R>>();
        }
        return withFixedCodeArithmetic<R + 1>(roles, run);
    }
}

}  // namespace tarvolin::fast
