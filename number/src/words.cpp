// number's exact two-word view: a finite value's sign, binade and up to 128
// significant bits read from and written to the representation directly, with
// no rounding and no arithmetic.
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "precision_check.h"
#include "tarvolin/number/access.h"
#include "value_blocks.h"

namespace {

constexpr int limbBits = GMP_NUMB_BITS;
static_assert(limbBits == 64, "a significand word is one limb");

std::size_t limbCount(unsigned long precision) {
    return (precision + limbBits - 1) / limbBits;
}

// Significant bits of a nonzero two-word significand, from its top bit to its
// lowest set bit.
unsigned long significantBits(const number::Words& w) {
    const int trailing = w.low != 0 ? std::countr_zero(w.low) : limbBits + std::countr_zero(w.high);
    return static_cast<unsigned long>(2 * limbBits - trailing);
}

// The double equal to the words, when a double holds them exactly.
bool asDouble(const number::Words& w, double& out) {
    if (w.high == 0) {
        out = w.negative ? -0.0 : 0.0;
        return true;
    }
    if (w.low != 0 || (w.high & 0x7ff) != 0) return false;  // more than 53 bits
    // The lowest set bit must lie on the double grid, subnormals included.
    const std::int64_t lowest = w.exponent - 63 + std::countr_zero(w.high);
    if (w.exponent > 1023 || lowest < -1074) return false;
    // Exact: the integer has at most 53 bits, its scaled value is a double.
    out = std::ldexp(static_cast<double>(w.high >> 11), static_cast<int>(w.exponent - 52));
    if (w.negative) out = -out;
    return true;
}

}  // namespace

number::Words number::wordsOf(double finite) {
    Words out;
    out.negative = std::signbit(finite);
    if (finite == 0.0) return out;
    int binade = 0;
    const double fraction = std::frexp(std::fabs(finite), &binade);  // in [1/2, 1)
    // fraction * 2^64 is an integer of at most 53 bits with its top bit set.
    out.high = static_cast<std::uint64_t>(std::ldexp(fraction, limbBits));
    out.exponent = binade - 1;
    return out;
}

bool number::holdsEveryDouble(unsigned long precision) {
    if (precision < doublePrecision) return false;
    if (precision == doublePrecision) return true;
    // MPFR's exponents of the smallest subnormal and the largest double.
    constexpr mpfr_exp_t lowest = -1073;
    constexpr mpfr_exp_t highest = 1024;
    return mpfr_get_emin() <= lowest && mpfr_get_emax() >= highest;
}

bool number::hasDefaultExponentRange() {
    constexpr mpfr_exp_t defaultLimit = (mpfr_exp_t{1} << 30) - 1;
    return mpfr_get_emin() <= -defaultLimit && mpfr_get_emax() >= defaultLimit;
}

bool number::readWords(Words& out) const {
    out = Words{};
    if (!isMultiplePrecision()) {
        if (!isFinite(value_)) return false;
        out = wordsOf(value_);
        return true;
    }
    mpfr_srcptr x = numberAccess::mpfr(*this);
    if (mpfr_nan_p(x) || mpfr_inf_p(x)) return false;
    out.negative = mpfr_signbit(x) != 0;
    if (mpfr_zero_p(x)) return true;
    const std::size_t limbs = limbCount(precision_);
    const auto* limb = static_cast<const mp_limb_t*>(mpfr_custom_get_significand(x));
    for (std::size_t k = 0; k + 2 < limbs; ++k) {
        if (limb[k] != 0) return false;
    }
    out.high = limb[limbs - 1];
    out.low = limbs >= 2 ? limb[limbs - 2] : 0;
    out.exponent = mpfr_get_exp(x) - 1;  // MPFR reads its significand as 0.1xxx
    return true;
}

bool number::assignWords(const Words& words, unsigned long precision, bool forced) {
    tarvolin::numbers::checkPrecision(precision);
    const bool zero = words.high == 0;
    if (!zero) {
        if (significantBits(words) > precision) return false;
        const std::int64_t exponent = words.exponent + 1;
        if (exponent < mpfr_get_emin() || exponent > mpfr_get_emax()) return false;
    }
    double asHardware = 0.0;
    if (onDoublePath(precision, forced) && asDouble(words, asHardware)) {
        numberAccess::setDouble(*this, asHardware, precision);
        return true;
    }
    const auto bits = static_cast<std::uint32_t>(precision);
    mpfr_ptr x = nullptr;
    if (isMultiplePrecision() && precision_ == bits) {
        x = numberAccess::mpfr(*this);
    } else {
        x = tarvolin::numbers::acquireValue(static_cast<mpfr_prec_t>(precision));
        if (isMultiplePrecision()) release();
        block_ = x;
        precision_ = bits;
    }
    bits_ = multipleBit | (forced ? forcedBit : 0);
    auto* limb = static_cast<mp_limb_t*>(mpfr_custom_get_significand(x));
    const std::size_t limbs = limbCount(precision);
    if (zero) {
        mpfr_set_zero(x, words.negative ? -1 : 1);
        return true;
    }
    for (std::size_t k = 0; k + 2 < limbs; ++k) limb[k] = 0;
    limb[limbs - 1] = words.high;
    if (limbs >= 2) limb[limbs - 2] = words.low;
    const int kind = words.negative ? -MPFR_REGULAR_KIND : MPFR_REGULAR_KIND;
    mpfr_custom_init_set(x, kind, words.exponent + 1, static_cast<mpfr_prec_t>(precision), limb);
    return true;
}
