// Rounding a value to an integer in each of the quantizers' rounding modes, on
// hardware doubles and on MPFR values. Every kind rounds by scaling the value so
// that its last kept bit has weight 1, rounding to an integer and scaling back.
#pragma once

#include <mpfr.h>

#include "tarvolin/host/quantizers.h"

namespace tarvolin::quantizers {

enum class IntegerRounding { nearestAway, nearestEven, floor, ceil, zero };

IntegerRounding integerRounding(FixedRounding rounding);
IntegerRounding integerRounding(FloatRounding rounding);

// Exact for every double, whatever the floating-point environment's rounding mode.
// Zero keeps the sign of the input (std::round(-0.25) is -0).
double roundToInteger(double value, IntegerRounding rounding);

// out = value rounded to an integer. Exact when out has at least value's precision.
void roundToInteger(mpfr_ptr out, mpfr_srcptr value, IntegerRounding rounding);

}  // namespace tarvolin::quantizers
