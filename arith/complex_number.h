// complexNumber: a real part and an imaginary part, each a number.
#pragma once

#include "arith/fresh_zero.h"
#include "tarvolin/platform/number.h"

namespace tarvolin {

struct complexNumber {
    // Both parts zero at the current defaults, the real part made first.
    complexNumber() : real(freshZero()), imag(freshZero()) {}
    complexNumber(const number& realPart, const number& imagPart)
        : real(realPart), imag(imagPart) {}

    // The implicit copies and assignments work on the real part first; the
    // imaginary part is destroyed first.
    number real;
    number imag;
};

}  // namespace tarvolin
