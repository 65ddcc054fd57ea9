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

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "fast/inline_roles.h"
#include "tarvolin/platform/format_rounding.h"
#include "tarvolin/platform/number.h"

namespace tarvolin::fast {

// Kind is the kind of all three roles' formats when they share one, which
// compiles each quantization to that kind's code alone; anyKind chooses per role.
inline constexpr int anyKind = -1;

// Narrow is whether the working precision is below 53 bits, which compiles the
// rounding of every sum and product to it (and at 53 bits leaves it out).
template <int Kind = anyKind, bool Narrow = false>
class DoubleArithmetic {
  public:
    using Real = double;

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
          precision_(number::getDefaultPrecision()),
          drop_(static_cast<int>(number::doublePrecision - precision_)),
          exactProducts_(precision_ <= maxExactProductPrecision) {}

    // A working value this arithmetic can take as it is: a double at the working
    // precision (which holds at most that many bits).
    bool load(const number& n, Real& out) const {
        if (n.isMultiplePrecision() || n.isForced() || n.precision() != precision_) {
            return false;
        }
        out = n.todouble();
        return true;
    }
    // Assignment from a double gives the working precision, which holds the value.
    static void store(number& n, Real value) { n = value; }
    static bool canStore(const number& n) { return !n.isMultiplePrecision(); }
    // Every double can be stored.
    bool keep(Real) const { return ok_; }
    static Real zero() { return 0.0; }
    static Real negate(Real a) { return -a; }

    Real add(Real a, Real b) {
        const Real r = a + b;
        ok_ &= normal(r) || r == 0.0;
        if constexpr (Narrow) {
            // Knuth's two-sum: a + b = r + error exactly, for finite operands
            // whose sum does not overflow.
            const Real bPart = r - a;
            const Real error = (a - (r - bPart)) + (b - bPart);
            return toPrecision(r, error);
        }
        return r;
    }
    Real subtract(Real a, Real b) { return add(a, -b); }
    Real multiply(Real a, Real b) {
        const Real r = a * b;
        // A product of 2^-1022 itself may be a smaller one rounded up.
        ok_ &= (normal(r) && std::fabs(r) != DBL_MIN) || (r == 0.0 && (a == 0.0 || b == 0.0));
        if constexpr (Narrow) {
            // Below 27 bits the product of two working values is exact. Above,
            // a fused multiply-add gives its error, exactly where the error's
            // last bit is a double's, and with its sign for any product of at
            // least 2^-968, whose error is no finer than 2^-1073.
            ok_ &= exactProducts_ | (std::fabs(r) >= 0x1p-968) | (r == 0.0);
            return toPrecision(r, exactProducts_ ? 0.0 : std::fma(a, b, -r));
        }
        return r;
    }

    // quantize() of the role's quantizer on a value, recorded in its tally.
    [[gnu::always_inline]] Real quantize(Role role, Real value) {
        Tally& tally = *tallies_[role];
        tally.log(value);
        const rounding::DoubleOutcome out =
            Kind == anyKind
                ? quantizations_[role].apply(value)
                : quantizations_[role].template applyAs<static_cast<FormatKind>(Kind)>(value);
        ok_ &= !out.general;
        tally.stats.overflows += out.overflow ? 1u : 0u;
        tally.stats.underflows += out.underflow ? 1u : 0u;
        tally.counter += out.counted ? 1u : 0u;
        return out.store ? out.value : value;
    }

    // Whether everything since the last restart was computed as number would.
    bool ok() const { return ok_; }
    void restart() { ok_ = true; }

  private:
    // The widest precision whose products are exact in a double.
    static constexpr unsigned long maxExactProductPrecision = 26;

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

    // r rounded to the working precision as number rounds, where the exact
    // value is r + error with |error| at most half r's last bit: a tie that r
    // shows goes the error's way, and is one only when the error is zero. A
    // rounding past the largest double leaves the double path.
    Real toPrecision(Real r, Real error) {
        const auto bits = std::bit_cast<std::uint64_t>(r);
        const std::uint64_t magnitude = bits & ~rounding::doubleSignBit;
        const bool negative = bits != magnitude;
        const int beyond = (error != 0.0) * (std::signbit(error) == negative ? 1 : -1);
        const std::uint64_t rounded = rounding::roundMagnitudeBits(
            magnitude, drop_, FormatRounding::nearestEven, negative, beyond);
        ok_ &= rounded < rounding::doubleInfinityBits;
        return std::bit_cast<Real>(rounded | (bits & rounding::doubleSignBit));
    }

    static bool normal(Real r) {
        const Real magnitude = std::fabs(r);
        return magnitude >= DBL_MIN && magnitude <= DBL_MAX;
    }

    Tally* tallies_[roleCount];
    rounding::DoubleQuantization quantizations_[roleCount];
    unsigned long precision_;
    int drop_;  // bits of a double's significand beyond the working precision
    bool exactProducts_;
    bool ok_ = true;
};

// Calls run(a) with the double arithmetic for the call, compiled for what its
// roles share: a working precision below 53 bits, one kind.
template <class Run>
decltype(auto) withDoubleArithmetic(InlineRoles& roles, Run run) {
    const FormatKind kind = roles.format(multiplicandRole).kind;
    const bool uniform =
        roles.format(productRole).kind == kind && roles.format(sumRole).kind == kind;
    if (number::getDefaultPrecision() != number::doublePrecision) {
        DoubleArithmetic<anyKind, true> a(roles);
        return run(a);
    }
    if (uniform && kind == FormatKind::fixed) {
        DoubleArithmetic<static_cast<int>(FormatKind::fixed)> a(roles);
        return run(a);
    }
    if (uniform && kind == FormatKind::floating) {
        DoubleArithmetic<static_cast<int>(FormatKind::floating)> a(roles);
        return run(a);
    }
    DoubleArithmetic<> a(roles);
    return run(a);
}

}  // namespace tarvolin::fast
