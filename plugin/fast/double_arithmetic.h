// Inline arithmetic on hardware doubles, for calls whose working precision is
// 53 bits on number's double path: every product and sum is the double that
// number would compute, and every quantization the shared double quantization
// that the host's quantizers run on their double path.
//
// Only what number and the quantizers do on doubles without a second thought is
// taken: a product or sum that leaves the normal double range (an overflow, a
// subnormal, an underflow to zero, a product of 2^-1022), and a value that a
// quantizer would hand to its general path, mark the sample as one for the
// general path.
#pragma once

#include <cfloat>
#include <cmath>

#include "fast/inline_roles.h"
#include "tarvolin/platform/format_rounding.h"
#include "tarvolin/platform/number.h"

namespace tarvolin::fast {

// Kind is the kind of all three roles' formats when they share one, which
// compiles each quantization to that kind's code alone; anyKind chooses per role.
inline constexpr int anyKind = -1;

template <int Kind = anyKind>
class DoubleArithmetic {
  public:
    using Real = double;

    // Whether the call's values and roles suit this arithmetic: the working
    // precision (the default that made the working values) is a double's, and
    // each role's format has a double path.
    static bool applies(const InlineRoles& roles) {
        if (number::getDefaultPrecision() != number::doublePrecision ||
            number::getDefaultForceMultiplePrecision()) {
            return false;
        }
        for (int r = 0; r < roleCount; ++r) {
            if (!rounding::DoubleQuantization(roles.format(static_cast<Role>(r))).available()) {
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
                         rounding::DoubleQuantization(roles.format(sumRole))} {}

    // A working value this arithmetic can take as it is: a double at the working
    // precision.
    bool load(const number& n, Real& out) const {
        if (n.isMultiplePrecision() || n.isForced() || n.precision() != number::doublePrecision) {
            return false;
        }
        out = n.todouble();
        return true;
    }
    static void store(number& n, Real value) { n = value; }
    static bool canStore(const number& n) { return !n.isMultiplePrecision(); }
    // Every double can be stored.
    bool keep(Real) const { return ok_; }
    static Real zero() { return 0.0; }
    static Real negate(Real a) { return -a; }

    Real add(Real a, Real b) {
        const Real r = a + b;
        ok_ &= normal(r) || r == 0.0;
        return r;
    }
    Real subtract(Real a, Real b) {
        const Real r = a - b;
        ok_ &= normal(r) || r == 0.0;
        return r;
    }
    Real multiply(Real a, Real b) {
        const Real r = a * b;
        // A product of 2^-1022 itself may be a smaller one rounded up.
        ok_ &= (normal(r) && std::fabs(r) != DBL_MIN) || (r == 0.0 && (a == 0.0 || b == 0.0));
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
    static bool normal(Real r) {
        const Real magnitude = std::fabs(r);
        return magnitude >= DBL_MIN && magnitude <= DBL_MAX;
    }

    Tally* tallies_[roleCount];
    rounding::DoubleQuantization quantizations_[roleCount];
    bool ok_ = true;
};

}  // namespace tarvolin::fast
