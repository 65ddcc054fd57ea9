// Rounding a value to an integer in each of the quantizers' rounding modes, on
// MPFR values (and, from the shared header, on doubles). Every kind rounds by
// scaling the value so that its last kept bit has weight 1, rounding to an
// integer and scaling back.
#pragma once

#include <mpfr.h>

#include <cstdint>

#include "tarvolin/host/quantizers.h"
#include "tarvolin/platform/format_rounding.h"

namespace tarvolin::quantizers {

// out = value rounded to an integer. Exact when out has at least value's precision.
void roundToInteger(mpfr_ptr out, mpfr_srcptr value, RoundingMode rounding);

// Magnitudes below 2^smallIntegerBits are what roundScaledToSmallInteger takes.
inline constexpr long smallIntegerBits = 62;

// Sets `integer` to value * 2^shift rounded to an integer, the same integer as
// roundToInteger on the exact scaled value, read from value's limbs with no
// MPFR call. False, with `integer` unchanged, when value is not zero or finite
// or the scaled magnitude reaches 2^smallIntegerBits. The caller sees to it
// that the scaled value and the integer lie in MPFR's exponent range.
bool roundScaledToSmallInteger(mpfr_srcptr value, long shift, RoundingMode rounding,
                               std::int64_t& integer);

}  // namespace tarvolin::quantizers
