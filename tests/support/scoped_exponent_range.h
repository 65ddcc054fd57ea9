// MPFR's exponent range on this thread set for an object's scope, and the
// range before it restored when the object goes.
#pragma once

#include <mpfr.h>

namespace testsupport {

class ScopedExponentRange {
  public:
    ScopedExponentRange(mpfr_exp_t emin, mpfr_exp_t emax)
        : emin_(mpfr_get_emin()), emax_(mpfr_get_emax()) {
        mpfr_set_emin(emin);
        mpfr_set_emax(emax);
    }
    ~ScopedExponentRange() {
        mpfr_set_emin(emin_);
        mpfr_set_emax(emax_);
    }
    ScopedExponentRange(const ScopedExponentRange&) = delete;
    ScopedExponentRange& operator=(const ScopedExponentRange&) = delete;

  private:
    mpfr_exp_t emin_;
    mpfr_exp_t emax_;
};

}  // namespace testsupport
