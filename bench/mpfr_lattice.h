// The lattice recursions written by hand on MPFR, analysis and synthesis:
// mpfr_t values at one precision, every product and sum rounded to it, the
// quantization inline, no objects. The yardstick that tells what the plug-in's
// own machinery costs on top of the arithmetic it simulates.
#pragma once

#include <complex>
#include <cstdint>
#include <span>

#include "tarvolin/host/structures.h"

namespace bench {

// A number format as plain data, in the modes the benchmarks use: fixed point
// with ties away from zero and saturation, IEEE-like floats with nearest-even,
// subnormals and infinity on overflow, significand trim with nearest-even.
struct MpfrFormat {
    enum class Kind { fixed, floating, trim, exact };
    Kind kind = Kind::exact;
    int word = 0;  // fixed: W bits, signed, and F fraction bits
    int fraction = 0;
    int exponent = 0;  // floating: E exponent bits, M fraction bits
    int mantissa = 0;
    int bits = 0;  // trim: significant bits
};

struct MpfrQuantization {
    MpfrFormat multiplicand;
    MpfrFormat product;
    MpfrFormat sum;
    long precision = 53;  // of every value and every rounding
};

// What the three quantizers counted (overflows for fixed and float, changed
// values for trim, calls for exact), added up.
using MpfrCount = std::uint64_t;

using tarvolin::Structure;

// One real channel, all real (states updated in place), through the lattice of
// `structure`.
MpfrCount mpfrLattice(Structure structure, std::span<double> y, std::span<double> states,
                      std::span<const double> k, std::span<const double> x,
                      const MpfrQuantization& quantization);

// One complex channel: full complex products; the backward path uses the
// conjugate coefficient when `conjugate` is set (complex coefficients) and the
// coefficient itself otherwise (a real one widened with a zero imaginary part).
MpfrCount mpfrLattice(Structure structure, std::span<std::complex<double>> y,
                      std::span<std::complex<double>> states,
                      std::span<const std::complex<double>> k,
                      std::span<const std::complex<double>> x, bool conjugate,
                      const MpfrQuantization& quantization);

}  // namespace bench
