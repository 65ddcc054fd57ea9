// Rounding a value to an integer in each of the quantizers' rounding modes, on
// hardware doubles and on MPFR values. Every kind rounds by scaling the value so
// that its last kept bit has weight 1, rounding to an integer and scaling back.
#pragma once

#include <mpfr.h>

#include <cmath>
#include <cstdint>

#include "tarvolin/host/quantizers.h"

namespace tarvolin::quantizers {

enum class IntegerRounding { nearestAway, nearestEven, floor, ceil, zero };

IntegerRounding integerRounding(FixedRounding rounding);
IntegerRounding integerRounding(FloatRounding rounding);

// Exact for every double, whatever the floating-point environment's rounding mode.
// Zero keeps the sign of the input (std::round(-0.25) is -0).
//
// Inline and free of library calls, since it runs once per quantize() on the
// double path: the conversion to an integer truncates in every rounding mode,
// and the remainder value - truncated is exact (both lie on value's ulp grid).
inline double roundToInteger(double value, IntegerRounding rounding) {
    // From 2^52 on every double is an integer; infinities and NaN stay as well.
    constexpr double integralFrom = 0x1p52;
    if (!(std::fabs(value) < integralFrom)) return value;
    const double truncated = static_cast<double>(static_cast<std::int64_t>(value));
    const double remainder = value - truncated;  // in (-1, 1), sign of value
    const double away = value < 0 ? -1.0 : 1.0;  // one step away from zero
    double result = truncated;
    switch (rounding) {
        case IntegerRounding::nearestAway:
            if (std::fabs(remainder) >= 0.5) result += away;
            break;
        case IntegerRounding::nearestEven:
            if (std::fabs(remainder) > 0.5 ||
                (std::fabs(remainder) == 0.5 && static_cast<std::int64_t>(truncated) % 2 != 0)) {
                result += away;
            }
            break;
        case IntegerRounding::floor:
            if (remainder < 0) result -= 1.0;
            break;
        case IntegerRounding::ceil:
            if (remainder > 0) result += 1.0;
            break;
        case IntegerRounding::zero:
            break;
    }
    // A nonzero integer result has value's sign already; a zero takes it here.
    return std::copysign(result, value);
}

// out = value rounded to an integer. Exact when out has at least value's precision.
void roundToInteger(mpfr_ptr out, mpfr_srcptr value, IntegerRounding rounding);

}  // namespace tarvolin::quantizers
