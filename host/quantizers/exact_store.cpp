#include "exact_store.h"

#include <algorithm>
#include <cmath>

#include "tarvolin/number/access.h"

namespace tarvolin::quantizers {

namespace {

constexpr mpfr_prec_t doubleBits = static_cast<mpfr_prec_t>(number::doublePrecision);

bool isDouble(mpfr_srcptr value) {
    const double nearest = mpfr_get_d(value, MPFR_RNDN);
    if (!std::isfinite(nearest)) return !mpfr_number_p(value);
    return mpfr_cmp_d(value, nearest) == 0;
}

}  // namespace

void loadExact(MpfrValue& out, const number& value, mpfr_prec_t minimumBits) {
    const auto held = static_cast<mpfr_prec_t>(numberAccess::exactBits(value));
    out.setPrecision(std::max(held, minimumBits));
    numberAccess::get(out.get(), value);
}

void storeExact(number& value, mpfr_ptr result) {
    const mpfr_prec_t bits = std::max<mpfr_prec_t>(MPFR_PREC_MIN, mpfr_min_prec(result));
    if (!value.isMultiplePrecision() && value.precision() == number::doublePrecision &&
        bits <= doubleBits && isDouble(result)) {
        value = mpfr_get_d(result, MPFR_RNDN);
        return;
    }
    mpfr_prec_round(result, bits, MPFR_RNDN);
    numberAccess::assign(value, result);
}

void storeDouble(number& value, double result) {
    if (!value.isMultiplePrecision() && value.precision() == number::doublePrecision) {
        // number's own assignment from a double: it keeps the double path and the
        // 53-bit label, so nothing is allocated.
        value = result;
        return;
    }
    MPFR_DECL_INIT(exact, doubleBits);
    mpfr_set_d(exact, result, MPFR_RNDN);
    storeExact(value, exact);
}

}  // namespace tarvolin::quantizers
