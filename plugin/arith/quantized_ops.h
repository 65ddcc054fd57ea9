// The only arithmetic on signal values. The right operand of a product goes
// through the multiplicand quantizer, each partial product through the product
// quantizer and each sum or difference through the sum quantizer, in a fixed
// order, so that a quantizer sees exactly the values and the sequence that
// hardware with its format would.
#pragma once

#include "arith/elements.h"
#include "tarvolin/platform/number.h"

namespace tarvolin {

// sum(a + b)
number quantizedAdd(const number& a, const number& b);
// product(a * multiplicand(b)); a itself is never quantized.
number quantizedMultiply(const number& a, const number& b);
// (sum(ar + br), sum(ai + bi))
complexNumber quantizedComplexAdd(const complexNumber& a, const complexNumber& b);
// Replaces a by a * b: the parts of b pass the multiplicand quantizer, the four
// partial products the product quantizer, the real difference and the
// imaginary sum the sum quantizer. a may be b itself.
complexNumber& quantizedComplexMultiply(complexNumber& a, const complexNumber& b);

}  // namespace tarvolin
