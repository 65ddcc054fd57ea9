/*
 * Hands out the loaded number and its product with a power of two, usually as a view that borrows
 * the limbs. load must run before scaled, which works from the pointer load leaves behind.
 */
#include "input_value.h"

#include "exact_store.h"
#include "tarvolin/number/access.h"

namespace tarvolin::quantizers {

mpfr_srcptr InputValue::load(const number& value) {
    if (value.isMultiplePrecision()) {
        loaded_ = numberAccess::mpfr(value);
    } else {
        loadExact(copy_, value);
        loaded_ = copy_.get();
    }
    return loaded_;
}

mpfr_srcptr InputValue::scaled(long shift, ExponentRange range) {
    mpfr_exp_t exponent = 0;
    bool inRange = true;
    if (mpfr_regular_p(loaded_)) {
        exponent = mpfr_get_exp(loaded_);
        // The shift moves to the bound's side, so the sum is formed only once it is known to fit.
        inRange = shift >= 0 ? exponent <= range.emax - shift : exponent >= range.emin - shift;
        exponent += inRange ? shift : 0;
    }
    if (inRange) {
        // Zeros, infinities and NaN are viewed as they are.
        mpfr_custom_init_set(&view_, mpfr_custom_get_kind(loaded_), exponent,
                             mpfr_get_prec(loaded_), mpfr_custom_get_significand(loaded_));
        return &view_;
    }
    if (loaded_ != copy_.get()) {
        // setPrecision discards copy_'s value, hence the test that the loaded value lies
        // elsewhere.
        copy_.setPrecision(mpfr_get_prec(loaded_));
        mpfr_set(copy_.get(), loaded_, MPFR_RNDN);
        loaded_ = copy_.get();
    }
    mpfr_mul_2si(copy_.get(), copy_.get(), shift, MPFR_RNDN);
    return copy_.get();
}

}  // namespace tarvolin::quantizers
