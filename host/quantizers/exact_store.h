// Moving values between a number and MPFR without rounding.
#pragma once

#include <mpfr.h>

#include "mpfr_value.h"
#include "tarvolin/platform/number.h"

namespace tarvolin::quantizers {

// Sets `out` to the exact value of `value`, at exactly the bits that value holds
// (its precision on the multiple-precision path, 53 on the double path).
void loadExact(MpfrValue& out, const number& value);

// Gives `value` the exact value of `result`, a scratch value that may be left
// rounded to its fewest significant bits. The number's precision only grows,
// and only as far as the result needs; a result that no double can hold is kept
// by number's assignment from MPFR, which moves the number off the double path.
void storeExact(number& value, mpfr_ptr result);

// The same for a number on the double path and a result that is a double: the
// double path stays, and no MPFR routine runs.
void storeDouble(number& value, double result);

}  // namespace tarvolin::quantizers
