// Inline arithmetic on hardware doubles, for calls whose working precision p is
// at most 53 bits, on number's double path: every product and sum is the double
// that number would compute, and every quantization the shared double
// quantization that the host's quantizers run on their double path.
//
// Below 53 bits number rounds each result once to p bits, nearest-even, which
// is what the hardware result and its exact error decide: a sum's error from
// the two-sum, a product's from a fused multiply-add (none below 27 bits, where
// the product of two working values is exact). So that every value keeps
// precision p, each role's results must fit in p bits (a fixed word, a float's
// significand); a quantizer's wider result would raise the value's precision.
//
// Only what number and the quantizers do on doubles without a second thought is
// taken: a product or sum that leaves the normal double range (an overflow, a
// subnormal, an underflow to zero, a product of 2^-1022, a rounding to p bits
// past the largest double), and a value that a quantizer would hand to its
// general path, mark the sample as one for the general path.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "fast/double_bounds.h"
#include "fast/inline_roles.h"
#include "tarvolin/platform/format_rounding.h"
#include "tarvolin/platform/number.h"

namespace tarvolin::fast {

// Kind is the kind of all three roles' formats when they share one, which
// compiles each quantization to that kind's code alone; anyKind chooses per role.
inline constexpr int anyKind = -1;

// How a call's working precision p rounds sums and products: not at all (53
// bits); below 27 bits, from the hardware result alone; from 27 to 52, with
// the result's exact error.
//
// Below 27 bits, where every value holds at most p bits, a product of two is
// exact, and so is a sum unless one term lies wholly below the other's last
// 27 bits; its double is then no tie at p bits (the bits from the larger
// term's last one down to the smaller's first are all zeros or, after a
// borrow, all ones, and there are more than p - 1 of them), so no error can
// break one.
enum class Working { full, exactProducts, roundedProducts };

// Rounding, unless rounding::anyRounding, is every role's rounding. With
// Proven, the roles' formats bound every
// result (double_bounds.h): values loaded outside the range that proves it are
// left to the general path, and the results need no range checks.
template <int Kind = anyKind, Working W = Working::full, int Rounding = rounding::anyRounding,
          bool Proven = false>
class DoubleArithmetic {
  public:
    using Real = double;
    // Its stage products are short enough to be inlined into the loop, where
    // a call and its saved registers cost a tenth of their time.
    static constexpr bool inlineProducts = true;

    // Whether the call's values and roles suit this arithmetic: the working
    // precision (the default that made the working values) is at most a
    // double's, and each role's format has a double path and results that fit
    // that precision.
    static bool applies(const InlineRoles& roles) {
        const unsigned long precision = number::getDefaultPrecision();
        if (number::getDefaultForceMultiplePrecision() || precision > number::doublePrecision) {
            return false;
        }
        for (int r = 0; r < roleCount; ++r) {
            const QuantizerFormat& format = roles.format(static_cast<Role>(r));
            if (!rounding::DoubleQuantization(format).available() ||
                resultBits(format) > static_cast<long>(precision)) {
                return false;
            }
        }
        return true;
    }

    explicit DoubleArithmetic(InlineRoles& roles)
        : tallies_{&roles.tally(multiplicandRole), &roles.tally(productRole),
                   &roles.tally(sumRole)},
          quantizations_{rounding::DoubleQuantization(roles.format(multiplicandRole)),
                         rounding::DoubleQuantization(roles.format(productRole)),
                         rounding::DoubleQuantization(roles.format(sumRole))},
          proven_(roles.format(multiplicandRole), roles.format(productRole), roles.format(sumRole)),
          precision_(number::getDefaultPrecision()),
          drop_(static_cast<int>(number::doublePrecision - precision_)),
          even_(drop_ >= 1 ? rounding::EvenDrop(drop_) : rounding::EvenDrop()) {
        for (int r = 0; r < roleCount; ++r) {
            overflowLeaves_[r] =
                Proven && FormatBounds(roles.format(static_cast<Role>(r))).mayGiveInfinity;
        }
    }

    // Whether the roles' formats prove every result's range (Proven's
    // condition).
    static bool provesRanges(const InlineRoles& roles) {
        return ProvenRange(roles.format(multiplicandRole), roles.format(productRole),
                           roles.format(sumRole))
            .holds();
    }

    // A working value this arithmetic can take as it is: a double at the working
    // precision (which holds at most that many bits).
    bool load(const number& n, Real& out) const {
        if (n.isMultiplePrecision() || n.isForced() || n.precision() != precision_) {
            return false;
        }
        out = n.todouble();
        return takes(out);
    }
    // A double as the working value it makes at 53 bits, where it is one.
    bool loadValue(double x, Real& out) const {
        out = x;
        return takes(out);
    }
    unsigned long workingPrecision() const { return precision_; }
    // Assignment from a double gives the working precision, which holds the value.
    static void store(number& n, Real value) { n = value; }
    static bool canStore(const number& n) { return !n.isMultiplePrecision(); }
    // Every double can be stored.
    bool keep(Real) const { return ok_; }
    static Real zero() { return 0.0; }
    static Real negate(Real a) { return -a; }

    Real add(Real a, Real b) {
        const Real r = a + b;
        // A term known to be a zero when the stage is compiled (a product by
        // a real coefficient's imaginary part): the sum is the other term,
        // which holds at most p bits as every value here does, or a zero.
        if (knownZero(b)) {
            require(normalOrZero(r));
            return r;
        }
        if constexpr (W == Working::exactProducts) {
            return toPrecisionIfNormal(r);
        } else if constexpr (W == Working::roundedProducts) {
            require(normalOrZero(r));
            // Knuth's two-sum: a + b = r + error exactly, for finite operands
            // whose sum does not overflow.
            const Real bPart = r - a;
            const Real error = (a - (r - bPart)) + (b - bPart);
            return toPrecision(r, error);
        }
        require(normalOrZero(r));
        return r;
    }
    // a - b is a + -b; a known zero b is seen as such before it is negated.
    Real subtract(Real a, Real b) {
        if (knownZero(b)) {
            const Real r = a - b;
            require(normalOrZero(r));
            return r;
        }
        return add(a, -b);
    }
    Real multiply(Real a, Real b) {
        // A factor that is a zero when the stage is compiled (the imaginary
        // part of a real coefficient): a finite b gives a signed zero, which
        // no rounding changes, anything else a NaN, which leaves the double
        // path. The same product and verdict as below, without their tests,
        // and made from the signs' bits, so that what follows can see the
        // zero too.
        if (__builtin_constant_p(a) && a == 0.0) {
            require(std::fabs(b) <= DBL_MAX);
            return std::bit_cast<Real>(
                (std::bit_cast<std::uint64_t>(a) ^ std::bit_cast<std::uint64_t>(b)) &
                rounding::doubleSignBit);
        }
        const Real r = a * b;
        const std::uint64_t magnitude = magnitudeBits(r);
        // A product of 2^-1022 itself may be a smaller one rounded up.
        constexpr std::uint64_t above = rounding::doubleLeadingBit + 1;
        if constexpr (W == Working::exactProducts) {
            require(productTaken(a, b, magnitude, above));
            return toPrecision(r);
        } else if constexpr (W == Working::roundedProducts) {
            // A fused multiply-add gives the product's error, exactly where the
            // error's last bit is a double's, and with its sign for any product
            // of at least 2^-968, whose error is no finer than 2^-1073.
            constexpr std::uint64_t exactError = std::uint64_t{1023 - 968} << 52;
            require(productTaken(a, b, magnitude, exactError));
            return toPrecision(r, std::fma(a, b, -r));
        }
        require(productTaken(a, b, magnitude, above));
        return r;
    }

    // quantize() of the role's quantizer on a value, recorded for its tally:
    // the min and max and the sums in the role's locals until the sample ends.
    [[gnu::always_inline]] Real quantize(Role role, Real value) {
        Range& range = ranges_[role];
        range.min = value < range.min ? value : range.min;
        range.max = value > range.max ? value : range.max;
        const Sink sink{&sums_[role], &ok_, overflowLeaves_[role]};
        if constexpr (Kind == anyKind) {
            return quantizations_[role].applyInto(value, sink);
        } else {
            return quantizations_[role].template applyInto<static_cast<FormatKind>(Kind), Rounding>(
                value, sink);
        }
    }

    // Whether everything since the last restart was computed as number would.
    // The kernel asks once per sample, when the sample is done and before the
    // tallies are saved or restored: the sums and ranges join them here. A
    // tally starts with min above max, and has seen a value once any value
    // made min <= max.
    bool ok() {
        for (int r = 0; r < roleCount; ++r) {
            Tally& tally = *tallies_[r];
            sums_[r].calls = callsPerSample_[r];
            sums_[r].moveInto(tally);
        }
        for (int r = 0; r < roleCount; ++r) {
            Tally& tally = *tallies_[r];
            // Each tally once, with every role that logs into it.
            bool first = true;
            for (int earlier = 0; earlier < r; ++earlier) first &= tallies_[earlier] != &tally;
            if (!first) continue;
            ok_ &= joinRanges(tally, [&](auto&& visit) {
                for (int s = r; s < roleCount; ++s) {
                    if (tallies_[s] == &tally) visit(ranges_[s]);
                }
            });
            tally.stats.seen = tally.stats.min <= tally.stats.max;
        }
        return ok_;
    }
    // The quantizations a sample makes in each role, the same in every one:
    // counted once per sample rather than per quantization.
    void countCallsPerSample(const std::array<std::uint64_t, roleCount>& calls) {
        callsPerSample_ = calls;
    }
    void restart() {
        ok_ = true;
        for (Range& range : ranges_) range = Range{};
    }

  private:
    // What the quantizations tell: their counts, and a value the double path
    // cannot take. Where the formats prove the results' range, an overflow
    // that may give infinity leaves the sample to the general path, since no
    // later check would see the infinity.
    struct Sink {
        RoleSums* sums;
        bool* ok;
        bool overflowLeaves;
        void count(bool overflow, bool underflow, bool counted) const {
            *ok &= !(overflow & overflowLeaves);
            sums->overflows += overflow ? 1u : 0u;
            sums->underflows += underflow ? 1u : 0u;
            sums->counter += counted ? 1u : 0u;
        }
        void general() const { *ok = false; }
    };

    // The most significant bits a role's quantized value can have.
    static long resultBits(const QuantizerFormat& format) {
        switch (format.kind) {
            case FormatKind::fixed:
                return format.word;
            case FormatKind::floating:
                return format.mantissa + 1l;
            case FormatKind::trim:
            case FormatKind::exact:
                break;
        }
        return 0;  // never more bits than the value had
    }

    // r rounded to the working precision as number rounds, nearest-even, where
    // the exact value is r + error with |error| at most half r's last bit: a
    // tie that r shows goes the error's way, and is one only when the error is
    // zero. A rounding past the largest double leaves the double path.
    Real toPrecision(Real r, Real error) {
        const auto bits = std::bit_cast<std::uint64_t>(r);
        const std::uint64_t magnitude = bits & ~rounding::doubleSignBit;
        const bool negative = bits != magnitude;
        const int beyond = (error != 0.0) * (std::signbit(error) == negative ? 1 : -1);
        const std::uint64_t rounded = rounding::roundMagnitudeBits(
            magnitude, drop_, RoundingMode::nearestEven, negative, beyond);
        require(rounded < rounding::doubleInfinityBits);
        return std::bit_cast<Real>(rounded | (bits & rounding::doubleSignBit));
    }

    // toPrecision for an r that is exact or shows no tie.
    Real toPrecision(Real r) {
        const auto bits = std::bit_cast<std::uint64_t>(r);
        const std::uint64_t magnitude = bits & ~rounding::doubleSignBit;
        const std::uint64_t rounded = rounding::roundMagnitudeBitsEven(magnitude, even_);
        require(rounded < rounding::doubleInfinityBits);
        return std::bit_cast<Real>(rounded | (bits & rounding::doubleSignBit));
    }

    // toPrecision for a sum, which must also be a normal double or a zero: a
    // nonzero subnormal one is number's to round. On the bit pattern alone,
    // since the rounding has it: a zero's magnitude less one wraps, and
    // infinities and NaN round to at least infinity's pattern.
    Real toPrecisionIfNormal(Real r) {
        const auto bits = std::bit_cast<std::uint64_t>(r);
        const std::uint64_t magnitude = bits & ~rounding::doubleSignBit;
        const std::uint64_t rounded = rounding::roundMagnitudeBitsEven(magnitude, even_);
        require((magnitude - 1 >= rounding::doubleLeadingBit - 1) &
                (rounded < rounding::doubleInfinityBits));
        return std::bit_cast<Real>(rounded | (bits & rounding::doubleSignBit));
    }

    // A result's range check, which the formats may have proven ahead.
    [[gnu::always_inline]] void require(bool taken) {
        if constexpr (!Proven) ok_ &= taken;
    }
    // Whether a loaded value lies where the proof holds.
    bool takes(double v) const { return !Proven || proven_.takes(v); }

    static std::uint64_t magnitudeBits(Real v) {
        return std::bit_cast<std::uint64_t>(v) & ~rounding::doubleSignBit;
    }

    // Whether number's product of a and b is the double r whose magnitude's
    // pattern is given: a finite one from `low` on, or the zero of a zero
    // factor (a zero of nonzero factors underflowed).
    static bool productTaken(Real a, Real b, std::uint64_t magnitude, std::uint64_t low) {
        constexpr std::uint64_t largest = rounding::doubleInfinityBits - 1;
        const bool aZero = magnitudeBits(a) == 0;
        const bool bZero = magnitudeBits(b) == 0;
        const bool zeroFactor = aZero | bZero;
        return (magnitude - low <= largest - low) | ((magnitude == 0) & zeroFactor);
    }

    // Whether r is a normal double or a zero, on its bit pattern.
    static bool normalOrZero(Real r) {
        const std::uint64_t magnitude = magnitudeBits(r);
        return (magnitude - 1 >= rounding::doubleLeadingBit - 1) &
               (magnitude < rounding::doubleInfinityBits);
    }

    // Whether the compiler can tell that v is a zero of either sign.
    [[gnu::always_inline]] static bool knownZero(Real v) {
        const std::uint64_t magnitude = std::bit_cast<std::uint64_t>(v) & ~rounding::doubleSignBit;
        return __builtin_constant_p(magnitude == 0) && magnitude == 0;
    }

    // A role's min and max over a sample, as its tally would log them alone:
    // kept apart from the tallies, which the compiler cannot tell from the
    // kernel's other doubles, they stay in registers, each role's a chain of
    // its own.
    struct Range {
        double min = HUGE_VAL;
        double max = -HUGE_VAL;
    };

    // The tally's min and max as logging the sample's values into it one by
    // one would leave them, from its roles' ranges (forEachRange visits them):
    // the least and greatest value alike, whatever the order, except for the
    // sign of a first zero, which only a zero already in the tally or zeros
    // of one sign in every role tell. False where the order decides, which
    // leaves the sample to the general path.
    template <class ForEachRange>
    static bool joinRanges(Tally& tally, ForEachRange forEachRange) {
        const double min = tally.stats.min;
        const double max = tally.stats.max;
        forEachRange([&](const Range& range) {
            tally.stats.min = range.min < tally.stats.min ? range.min : tally.stats.min;
            tally.stats.max = range.max > tally.stats.max ? range.max : tally.stats.max;
        });
        // A zero that the sample brought, where another role's first zero
        // may have come before it.
        const bool zeroMin = tally.stats.min == 0.0 && !(min == 0.0);
        const bool zeroMax = tally.stats.max == 0.0 && !(max == 0.0);
        bool told = true;
        forEachRange([&](const Range& range) {
            told &= !zeroMin || !(range.min == 0.0) ||
                    std::signbit(range.min) == std::signbit(tally.stats.min);
            told &= !zeroMax || !(range.max == 0.0) ||
                    std::signbit(range.max) == std::signbit(tally.stats.max);
        });
        return told;
    }

    Tally* tallies_[roleCount];
    Range ranges_[roleCount] = {};
    RoleSums sums_[roleCount];
    rounding::DoubleQuantization quantizations_[roleCount];
    std::array<std::uint64_t, roleCount> callsPerSample_{};
    bool overflowLeaves_[roleCount] = {};
    ProvenRange proven_;
    unsigned long precision_;
    int drop_;                 // bits of a double's significand beyond the working precision
    rounding::EvenDrop even_;  // drop_'s nearest-even rounding, below 53 bits
    bool ok_ = true;
};

// Calls run(a) with the double arithmetic for the call, compiled for what its
// roles share: the working precision's class, one kind, nearest-even rounding.
template <class Run>
decltype(auto) withDoubleArithmetic(InlineRoles& roles, Run run) {
    const FormatKind kind = roles.format(multiplicandRole).kind;
    bool uniform = true;
    bool nearestEven = true;
    for (int r = 0; r < roleCount; ++r) {
        const QuantizerFormat& format = roles.format(static_cast<Role>(r));
        uniform &= format.kind == kind;
        nearestEven &= format.rounding == RoundingMode::nearestEven;
    }
    constexpr int floating = static_cast<int>(FormatKind::floating);
    constexpr int even = static_cast<int>(RoundingMode::nearestEven);
    const bool evenFloats = uniform && kind == FormatKind::floating && nearestEven;
    const unsigned long precision = number::getDefaultPrecision();
    // Every result's range proven: the common formats' lean kernel.
    const bool lean = DoubleArithmetic<>::provesRanges(roles);
    if (precision <= 26) {
        if (evenFloats && lean) {
            DoubleArithmetic<floating, Working::exactProducts, even, true> a(roles);
            return run(a);
        }
        if (evenFloats) {
            DoubleArithmetic<floating, Working::exactProducts, even> a(roles);
            return run(a);
        }
        DoubleArithmetic<anyKind, Working::exactProducts> a(roles);
        return run(a);
    }
    if (precision < number::doublePrecision) {
        DoubleArithmetic<anyKind, Working::roundedProducts> a(roles);
        return run(a);
    }
    if (evenFloats && lean) {
        DoubleArithmetic<floating, Working::full, even, true> a(roles);
        return run(a);
    }
    if (evenFloats) {
        DoubleArithmetic<floating, Working::full, even> a(roles);
        return run(a);
    }
    if (uniform && kind == FormatKind::fixed) {
        DoubleArithmetic<static_cast<int>(FormatKind::fixed)> a(roles);
        return run(a);
    }
    if (uniform && kind == FormatKind::floating) {
        DoubleArithmetic<floating> a(roles);
        return run(a);
    }
    DoubleArithmetic<> a(roles);
    return run(a);
}

}  // namespace tarvolin::fast
