#include "arith/quantized_ops.h"

#include "arith/quantizers.h"

namespace tarvolin {

// A number assigned from another takes that number's value, precision and flag,
// so a fresh zero assigned a value is the value's copy: the real operations copy
// their operand and return the quantized copy itself, with no zero made first.

number quantizedAdd(const number& a, const number& b) {
    number t(a);
    quantizerSlots.sumQuantizer->quantize(t += b);
    return t;
}

number quantizedMultiply(const number& a, const number& b) {
    number t(a);
    number m(b);
    quantizerSlots.multiplicandQuantizer->quantize(m);
    quantizerSlots.productQuantizer->quantize(t *= m);
    return t;
}

complexNumber quantizedComplexAdd(const complexNumber& a, const complexNumber& b) {
    number re(a.real);
    number im(a.imag);
    quantizerSlots.sumQuantizer->quantize(re += b.real);
    quantizerSlots.sumQuantizer->quantize(im += b.imag);
    return complexNumber(re, im);
}

complexNumber& quantizedComplexMultiply(complexNumber& a, const complexNumber& b) {
    number mr(b.real);
    number mi(b.imag);
    quantizerSlots.multiplicandQuantizer->quantize(mr);
    quantizerSlots.multiplicandQuantizer->quantize(mi);
    // All four partial products exist before a is written, so a may alias b.
    number p1 = a.real * mr;
    number p2 = a.imag * mi;
    number p3 = a.real * mi;
    number p4 = a.imag * mr;
    quantizerSlots.productQuantizer->quantize(p1);
    quantizerSlots.productQuantizer->quantize(p2);
    quantizerSlots.sumQuantizer->quantize(p1 -= p2);
    quantizerSlots.productQuantizer->quantize(p3);
    quantizerSlots.productQuantizer->quantize(p4);
    quantizerSlots.sumQuantizer->quantize(p3 += p4);
    a.real = p1;
    a.imag = p3;
    return a;
}

}  // namespace tarvolin
