// The floating-point lattice as a careful DSP engineer writes it by hand for
// formats of at most 53 bits: every value a double, every product and sum the
// hardware's (rounded to 53 bits, nearest even), every quantization a
// bias-and-mask rounding of the double's bits to the format's fraction (with a
// scaled rounding below its normal range), infinity beyond its largest
// value, and the same statistics per quantizer as tarvolin's. The yardstick
// for the plug-in's double kernel on binary16, bfloat16 and float:E:M formats
// at a working precision of 53 bits.
#pragma once

#include <complex>
#include <span>

#include "fixed_lattice.h"

namespace bench {

// float:E:M with ties to even, subnormals and infinity on overflow.
struct FloatRoleFormat {
    int exponent = 5;
    int mantissa = 10;
};

struct FloatLatticeFormats {
    FloatRoleFormat multiplicand, product, sum;
};

// One real channel: y gets the outputs, states (M + 1, in and out) the states.
FixedLatticeStats floatLattice(std::span<double> y, std::span<double> states,
                               std::span<const double> k, std::span<const double> x,
                               const FloatLatticeFormats& formats);

// One complex channel with complex coefficients, conjugated on the backward
// path.
FixedLatticeStats floatLattice(std::span<std::complex<double>> y,
                               std::span<std::complex<double>> states,
                               std::span<const std::complex<double>> k,
                               std::span<const std::complex<double>> x,
                               const FloatLatticeFormats& formats);

}  // namespace bench
