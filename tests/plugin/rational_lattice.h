// An exact model of the quantized lattice: every value a rational, every
// quantization the fixed-point format's own definition (round to nearest, ties
// away from zero, saturate), applied to the exact result of each operation.
#pragma once

#include <gmpxx.h>

#include <vector>

#include "plugin_support.h"

namespace plugintest {

struct FixedPoint {
    int word;      // bits including the sign
    int fraction;  // bits below the binary point
};

// The value of the format nearest to v (ties away from zero), saturated to the
// format's range.
mpq_class quantizeFixed(const mpq_class& v, FixedPoint format);

struct ArithmeticFormats {
    FixedPoint multiplicand;
    FixedPoint product;
    FixedPoint sum;
};

struct RationalComplex {
    mpq_class real;
    mpq_class imag;
};

// How a variant's kernel treats its operands.
struct KernelKind {
    bool complexArithmetic;    // complex sums and products (variants A to D)
    bool complexCoefficients;  // conjugate on the backward path (A and B)
};

struct RationalResult {
    std::vector<RationalComplex> y;       // one channel's outputs
    std::vector<RationalComplex> states;  // its final states
};

// One channel through the lattice; real operands have zero imaginary parts.
RationalResult rationalLattice(const std::vector<RationalComplex>& coefficients,
                               const std::vector<RationalComplex>& x,
                               std::vector<RationalComplex> states, KernelKind kind,
                               const ArithmeticFormats& formats);

// One channel through the synthesis lattice, the analysis lattice's inverse:
// with f = x_n, for i from the last stage down to the first,
// f := f - k_i * s_i and s_(i+1) := s_i + h_i * f (but for the last stage's);
// then s_0 := f and y_n = f.
RationalResult rationalSynthesisLattice(const std::vector<RationalComplex>& coefficients,
                                        const std::vector<RationalComplex>& x,
                                        std::vector<RationalComplex> states, KernelKind kind,
                                        const ArithmeticFormats& formats);

// Elements [start, start + count) of a host-ordered array as exact rationals.
std::vector<RationalComplex> rationalsOf(const Data& data, std::size_t start, std::size_t count);

}  // namespace plugintest
