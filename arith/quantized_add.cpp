#include "arith/fresh_zero.h"
#include "arith/quantized_ops.h"
#include "arith/quantizer_slots.h"

namespace tarvolin {

number quantizedAdd(const number& a, const number& b) {
    // Starting from a fresh zero gives the sum at least the working precision.
    number t = freshZero();
    t = a;
    sumQuantizer->quantize(t += b);
    number result = freshZero();
    result = t;
    return result;
}

}  // namespace tarvolin
