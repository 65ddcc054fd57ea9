#include "tarvolin/number/access.h"

#include <cmath>

#include "value_blocks.h"

namespace {

// Whether a double holds x exactly: x has at most 53 bits and its exponent
// lies in a double's range, subnormals included.
bool fitsDouble(mpfr_srcptr x) {
    if (mpfr_nan_p(x) || mpfr_inf_p(x)) return true;
    const double nearest = mpfr_get_d(x, MPFR_RNDN);
    return std::isfinite(nearest) && mpfr_cmp_d(x, nearest) == 0;
}

}  // namespace

void numberAccess::get(mpfr_ptr out, const number& n) {
    if (n.isMultiplePrecision()) {
        mpfr_set(out, mpfr(n), MPFR_RNDN);
    } else {
        mpfr_set_d(out, n.value_, MPFR_RNDN);
    }
}

unsigned long numberAccess::exactBits(const number& n) {
    return n.isMultiplePrecision() ? n.precision_ : number::doublePrecision;
}

void numberAccess::place(number& n, mpfr_srcptr src, unsigned long precision, bool forced) {
    const auto bits = static_cast<std::uint32_t>(precision);
    if (number::onDoublePath(precision, forced) && fitsDouble(src)) {
        setDouble(n, mpfr_get_d(src, MPFR_RNDN), precision);
        return;
    }
    const std::uint32_t flags = number::multipleBit | (forced ? number::forcedBit : 0);
    if (n.isMultiplePrecision() && n.precision_ == bits) {
        mpfr_set(mpfr(n), src, MPFR_RNDN);  // exact, src may be n's own value
        n.bits_ = flags;
        return;
    }
    mpfr_ptr held = tarvolin::numbers::acquireValue(static_cast<mpfr_prec_t>(precision));
    mpfr_set(held, src, MPFR_RNDN);  // exact: src has at most precision bits
    if (n.isMultiplePrecision()) n.release();
    n.block_ = held;
    n.precision_ = bits;
    n.bits_ = flags;
}

void numberAccess::assign(number& n, mpfr_srcptr src) {
    const mpfr_prec_t sourceBits = mpfr_get_prec(src);
    const unsigned long precision =
        n.precision_ > sourceBits ? n.precision_ : static_cast<unsigned long>(sourceBits);
    place(n, src, precision, n.isForced());
}
