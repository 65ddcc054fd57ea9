// An owned MPFR variable, reused across calls so that the quantizers' general
// path allocates only when a value needs more limbs than any before it.
#pragma once

#include <mpfr.h>

namespace tarvolin::quantizers {

class MpfrValue {
  public:
    explicit MpfrValue(mpfr_prec_t precision = MPFR_PREC_MIN) { mpfr_init2(value_, precision); }
    ~MpfrValue() { mpfr_clear(value_); }
    MpfrValue(const MpfrValue&) = delete;
    MpfrValue& operator=(const MpfrValue&) = delete;

    // Gives the variable `precision` bits; its value is lost. mpfr_set_prec keeps
    // the limb storage when it is large enough.
    void setPrecision(mpfr_prec_t precision) { mpfr_set_prec(value_, precision); }

    // Gives the variable at least `precision` bits, changing it only when it has
    // fewer, so that a scratch value settles at the widest precision it is asked
    // for instead of being set up anew on every call. Its value is lost.
    void reservePrecision(mpfr_prec_t precision) {
        if (mpfr_get_prec(value_) < precision) mpfr_set_prec(value_, precision);
    }

    mpfr_ptr get() { return value_; }
    mpfr_srcptr get() const { return value_; }

  private:
    mpfr_t value_;
};

}  // namespace tarvolin::quantizers
