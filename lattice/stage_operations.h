// The arithmetic of one lattice stage, chosen by the element types.
//
// The coefficient is always the left factor and the signal value the right one,
// so the multiplicand quantizer acts on the signals entering the multipliers and
// never on a coefficient. In a complex stage every product is a full complex
// product, even where a part is known to be zero, because each partial product
// is a value that the hardware forms and quantizes.
#pragma once

#include "arith/complex_number.h"
#include "arith/fresh_zero.h"
#include "arith/quantized_ops.h"

namespace tarvolin {

// g := x_n, a real sample entering a complex recursion with a zero imaginary part.
inline void takeSample(number& g, const number& sample) {
    g = sample;
}
inline void takeSample(complexNumber& g, const complexNumber& sample) {
    g = sample;
}
inline void takeSample(complexNumber& g, const number& sample) {
    g.real = sample;
    g.imag = 0.0;
}

inline number stageSum(const number& a, const number& b) {
    return quantizedAdd(a, b);
}
inline complexNumber stageSum(const complexNumber& a, const complexNumber& b) {
    return quantizedComplexAdd(a, b);
}

// Forward path: k_i times the old state.
inline number forwardProduct(const number& k, const number& signal) {
    return quantizedMultiply(k, signal);
}
inline complexNumber forwardProduct(const complexNumber& k, const complexNumber& signal) {
    complexNumber product(k);
    quantizedComplexMultiply(product, signal);
    return product;
}
inline complexNumber forwardProduct(const number& k, const complexNumber& signal) {
    complexNumber product(k, freshZero());
    quantizedComplexMultiply(product, signal);
    return product;
}

// Backward path: h_i times the forward value, h_i being the conjugate of a
// complex coefficient and a real coefficient itself.
inline number backwardProduct(const number& k, const number& signal) {
    return quantizedMultiply(k, signal);
}
inline complexNumber backwardProduct(const complexNumber& k, const complexNumber& signal) {
    // The negation is exact and is not quantized.
    complexNumber product(k.real, -k.imag);
    quantizedComplexMultiply(product, signal);
    return product;
}
inline complexNumber backwardProduct(const number& k, const complexNumber& signal) {
    return forwardProduct(k, signal);
}

}  // namespace tarvolin
