/*
 * Multiplies two numbers, quantizing a copy of the right operand first and then the product, so
 * swapping the operands can change the result.
 */
#include "arith/fresh_zero.h"
#include "arith/quantized_ops.h"
#include "arith/quantizer_slots.h"

namespace tarvolin {

number quantizedMultiply(const number& a, const number& b) {
    number t = freshZero();
    t = a;
    number m(b);
    multiplicandQuantizer->quantize(m);
    productQuantizer->quantize(t *= m);
    number result = freshZero();
    result = t;
    return result;
}

}  // namespace tarvolin
