// An MPFR view of a number's exact value that never allocates.
#pragma once

#include <mpfr.h>

#include <bit>
#include <cstdint>

#include "tarvolin/number/access.h"

namespace tarvolin::numbers {

// A multiple-precision number is viewed in place; a double (or a number on the
// double path) is copied exactly into a 53-bit MPFR value on the stack, so that
// one MPFR routine serves every mix of operands.
class ExactValue {
  public:
    explicit ExactValue(double value) { holdDouble(value); }
    explicit ExactValue(const number& n) {
        if (n.isMultiplePrecision()) {
            view_ = numberAccess::mpfr(n);
        } else {
            holdDouble(numberAccess::doubleValue(n));
        }
    }
    // view_ may point into the object itself.
    ExactValue(const ExactValue&) = delete;
    ExactValue& operator=(const ExactValue&) = delete;

    mpfr_srcptr get() const { return view_; }

  private:
    static constexpr mpfr_prec_t doubleBits = number::doublePrecision;
    static constexpr int doubleLimbs = (doubleBits + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS;
    static_assert(doubleLimbs == 1 && GMP_NUMB_BITS == 64, "a double's significand fills one limb");

    void holdDouble(double value) {
        // A normal double goes in by its bits, since mpfr_set_d costs more than
        // the arithmetic it feeds: MPFR keeps the significand left-aligned in the
        // limb, leading bit set, with the value read as 0.1xxx * 2^exponent.
        constexpr int fractionBits = 52;
        constexpr std::uint64_t fractionMask = (std::uint64_t{1} << fractionBits) - 1;
        const auto bits = std::bit_cast<std::uint64_t>(value);
        const auto biased = static_cast<int>((bits >> fractionBits) & 0x7ff);
        if (biased != 0 && biased != 0x7ff) {
            const std::uint64_t significand = (bits & fractionMask) | (fractionMask + 1);
            limbs_[0] = significand << (GMP_NUMB_BITS - doubleBits);
            const int kind = (bits >> 63) != 0 ? -MPFR_REGULAR_KIND : MPFR_REGULAR_KIND;
            mpfr_custom_init_set(&local_, kind, biased - 1022, doubleBits, limbs_);
        } else {
            // Zeros, subnormals, infinities and NaN.
            mpfr_custom_init_set(&local_, MPFR_ZERO_KIND, 0, doubleBits, limbs_);
            mpfr_set_d(&local_, value, MPFR_RNDN);  // exact: 53 bits hold any double
        }
        view_ = &local_;
    }

    mp_limb_t limbs_[doubleLimbs];
    __mpfr_struct local_;
    mpfr_srcptr view_;
};

}  // namespace tarvolin::numbers
