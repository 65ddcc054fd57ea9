#include "integer_rounding.h"

#include <climits>

namespace tarvolin::quantizers {

void roundToInteger(mpfr_ptr out, mpfr_srcptr value, RoundingMode rounding) {
    switch (rounding) {
        case RoundingMode::nearestAway:
            mpfr_round(out, value);
            return;
        case RoundingMode::nearestEven:
            mpfr_rint(out, value, MPFR_RNDN);
            return;
        case RoundingMode::floor:
            mpfr_floor(out, value);
            return;
        case RoundingMode::ceil:
            mpfr_ceil(out, value);
            return;
        case RoundingMode::zero:
            mpfr_trunc(out, value);
            return;
    }
}

bool roundScaledToSmallInteger(mpfr_srcptr value, long shift, RoundingMode rounding,
                               std::int64_t& integer) {
    if (mpfr_zero_p(value)) {
        integer = 0;
        return true;
    }
    if (!mpfr_regular_p(value)) return false;
    static_assert(GMP_NUMB_BITS == 64 && sizeof(long) * CHAR_BIT == 64);
    // 2^(top-1) <= |value| * 2^shift < 2^top. MPFR's exponents stay below 2^62
    // in magnitude and shifts below 2^31, so the sum cannot overflow.
    const long top = static_cast<long>(mpfr_get_exp(value)) + shift;
    if (top > smallIntegerBits) return false;
    // The significand, leading bit first at bit 63 of the last limb; the bits
    // beyond the precision are zero.
    const auto* limbs = static_cast<const mp_limb_t*>(mpfr_custom_get_significand(value));
    const long count = (mpfr_get_prec(value) + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS;
    const std::uint64_t lead = limbs[count - 1];
    bool lowerLimbs = false;
    for (long k = 0; k < count - 1 && !lowerLimbs; ++k) lowerLimbs = limbs[k] != 0;
    std::uint64_t kept = 0;
    bool halfOrMore = false;
    bool beyondHalf = false;  // bits below the half bit
    if (top >= 1) {
        kept = lead >> (64 - top);
        halfOrMore = ((lead >> (63 - top)) & 1) != 0;
        beyondHalf = (lead & ((std::uint64_t{1} << (63 - top)) - 1)) != 0 || lowerLimbs;
    } else {
        // Below 1: the leading bit is the half bit when top is 0.
        halfOrMore = top == 0;
        beyondHalf = top < 0 || (lead << 1) != 0 || lowerLimbs;
    }
    const bool negative = mpfr_signbit(value) != 0;
    const bool exactlyHalf = halfOrMore && !beyondHalf;
    if (rounding::roundsAway(rounding, negative, (kept & 1) != 0, halfOrMore, exactlyHalf,
                             halfOrMore || beyondHalf)) {
        ++kept;
    }
    const auto magnitude = static_cast<std::int64_t>(kept);
    integer = negative ? -magnitude : magnitude;
    return true;
}

}  // namespace tarvolin::quantizers
