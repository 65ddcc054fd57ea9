/*
 * Adds two complex numbers part by part, quantizing the real sum before the imaginary one; neither
 * operand is changed.
 */
#include "arith/quantized_ops.h"
#include "arith/quantizer_slots.h"

namespace tarvolin {

complexNumber quantizedComplexAdd(const complexNumber& a, const complexNumber& b) {
    number re(a.real);
    number im(a.imag);
    sumQuantizer->quantize(re += b.real);
    sumQuantizer->quantize(im += b.imag);
    return complexNumber(re, im);
}

}  // namespace tarvolin
