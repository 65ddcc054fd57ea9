#include "arith/quantized_ops.h"
#include "arith/quantizer_slots.h"

namespace tarvolin {

complexNumber& quantizedComplexMultiply(complexNumber& a, const complexNumber& b) {
    number mr(b.real);
    number mi(b.imag);
    multiplicandQuantizer->quantize(mr);
    multiplicandQuantizer->quantize(mi);
    // All four partial products exist before a is written, so a may alias b.
    number p1 = a.real * mr;
    number p2 = a.imag * mi;
    number p3 = a.real * mi;
    number p4 = a.imag * mr;
    productQuantizer->quantize(p1);
    productQuantizer->quantize(p2);
    sumQuantizer->quantize(p1 -= p2);
    productQuantizer->quantize(p3);
    productQuantizer->quantize(p4);
    sumQuantizer->quantize(p3 += p4);
    a.real = p1;
    a.imag = p3;
    return a;
}

}  // namespace tarvolin
