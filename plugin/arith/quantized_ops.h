// The only arithmetic on signal values. The right operand of a product goes
// through the multiplicand quantizer, each partial product through the product
// quantizer and each sum or difference through the sum quantizer, in a fixed
// order, so that a quantizer sees exactly the values and the sequence that
// hardware with its format would.
//
// Two forms of each operation: the value forms below make their working values
// and return a new one; the in-place forms work on values the caller keeps from
// one operation to the next (the lattice's), so that a kernel's arithmetic makes
// no number at all. A number assigned another takes its value, precision and
// flag whatever it held before, so both forms hand the quantizers the same
// values in the same order.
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

// In place: a becomes sum(a + b).
void quantizedAddTo(number& a, const number& b);
void quantizedAddTo(complexNumber& a, const complexNumber& b);

// In place: p, which holds the left factor, becomes product(p * multiplicand(m)),
// m being quantized in place first (it is the caller's copy of the right operand).
void quantizedMultiplyBy(number& p, number& m);

// The partial products beyond the two that the result holds, kept by the caller.
struct PartialProducts {
    number p2 = freshZero();
    number p4 = freshZero();
};

// In place: p becomes (ar + i ai) * (mr + i mi) as quantizedComplexMultiply forms
// it, the parts of m being quantized in place first. p and the partial products
// must be distinct from the factors.
void quantizedComplexMultiplyBy(complexNumber& p, const number& ar, const number& ai,
                                complexNumber& m, PartialProducts& partial);

}  // namespace tarvolin
