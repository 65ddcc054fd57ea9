#include "arith/quantized_ops.h"

#include "arith/quantizers.h"

namespace tarvolin {

// A number assigned from another takes that number's value, precision and flag,
// so a fresh zero assigned a value is the value's copy: the value forms copy
// their operands and hand the copies to the in-place forms.

void quantizedAddTo(number& a, const number& b) {
    quantizerSlots.sumQuantizer->quantize(a += b);
}

void quantizedAddTo(complexNumber& a, const complexNumber& b) {
    quantizerSlots.sumQuantizer->quantize(a.real += b.real);
    quantizerSlots.sumQuantizer->quantize(a.imag += b.imag);
}

void quantizedMultiplyBy(number& p, number& m) {
    quantizerSlots.multiplicandQuantizer->quantize(m);
    quantizerSlots.productQuantizer->quantize(p *= m);
}

void quantizedComplexMultiplyBy(complexNumber& p, const number& ar, const number& ai,
                                complexNumber& m, PartialProducts& partial) {
    quantizerSlots.multiplicandQuantizer->quantize(m.real);
    quantizerSlots.multiplicandQuantizer->quantize(m.imag);
    // All four partial products exist before any is quantized: p1 and p3 are
    // the result's parts.
    number& p1 = p.real;
    number& p3 = p.imag;
    p1 = ar;
    p1 *= m.real;
    partial.p2 = ai;
    partial.p2 *= m.imag;
    p3 = ar;
    p3 *= m.imag;
    partial.p4 = ai;
    partial.p4 *= m.real;
    quantizerSlots.productQuantizer->quantize(p1);
    quantizerSlots.productQuantizer->quantize(partial.p2);
    quantizerSlots.sumQuantizer->quantize(p1 -= partial.p2);
    quantizerSlots.productQuantizer->quantize(p3);
    quantizerSlots.productQuantizer->quantize(partial.p4);
    quantizerSlots.sumQuantizer->quantize(p3 += partial.p4);
}

number quantizedAdd(const number& a, const number& b) {
    number t(a);
    quantizedAddTo(t, b);
    return t;
}

number quantizedMultiply(const number& a, const number& b) {
    number t(a);
    number m(b);
    quantizedMultiplyBy(t, m);
    return t;
}

complexNumber quantizedComplexAdd(const complexNumber& a, const complexNumber& b) {
    complexNumber t(a);
    quantizedAddTo(t, b);
    return t;
}

complexNumber& quantizedComplexMultiply(complexNumber& a, const complexNumber& b) {
    complexNumber m(b);
    complexNumber p(a);
    PartialProducts partial{a.real, a.imag};
    // m is a copy, so a may be b itself; a is written last.
    quantizedComplexMultiplyBy(p, a.real, a.imag, m, partial);
    a = p;
    return a;
}

}  // namespace tarvolin
