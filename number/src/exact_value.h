// An MPFR view of a number's exact value that never allocates.
#pragma once

#include <mpfr.h>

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

    void holdDouble(double value) {
        mpfr_custom_init_set(&local_, MPFR_ZERO_KIND, 0, doubleBits, limbs_);
        mpfr_set_d(&local_, value, MPFR_RNDN);  // exact: 53 bits hold any double
        view_ = &local_;
    }

    mp_limb_t limbs_[doubleLimbs];
    __mpfr_struct local_;
    mpfr_srcptr view_;
};

}  // namespace tarvolin::numbers
