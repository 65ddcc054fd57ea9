#include "integer_rounding.h"

namespace tarvolin::quantizers {

IntegerRounding integerRounding(FixedRounding rounding) {
    switch (rounding) {
        case FixedRounding::nearest:
            return IntegerRounding::nearestAway;
        case FixedRounding::convergent:
            return IntegerRounding::nearestEven;
        case FixedRounding::floor:
            return IntegerRounding::floor;
        case FixedRounding::ceil:
            return IntegerRounding::ceil;
        case FixedRounding::zero:
            return IntegerRounding::zero;
    }
    return IntegerRounding::nearestAway;
}

IntegerRounding integerRounding(FloatRounding rounding) {
    switch (rounding) {
        case FloatRounding::nearestEven:
            return IntegerRounding::nearestEven;
        case FloatRounding::zero:
            return IntegerRounding::zero;
        case FloatRounding::up:
            return IntegerRounding::ceil;
        case FloatRounding::down:
            return IntegerRounding::floor;
    }
    return IntegerRounding::nearestEven;
}

void roundToInteger(mpfr_ptr out, mpfr_srcptr value, IntegerRounding rounding) {
    switch (rounding) {
        case IntegerRounding::nearestAway:
            mpfr_round(out, value);
            return;
        case IntegerRounding::nearestEven:
            mpfr_rint(out, value, MPFR_RNDN);
            return;
        case IntegerRounding::floor:
            mpfr_floor(out, value);
            return;
        case IntegerRounding::ceil:
            mpfr_ceil(out, value);
            return;
        case IntegerRounding::zero:
            mpfr_trunc(out, value);
            return;
    }
}

}  // namespace tarvolin::quantizers
