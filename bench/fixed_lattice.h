// The fixed-point lattice as a careful DSP engineer writes it by hand: int64
// codes, one shift and one rounding per quantization, saturation or wrap-around,
// and the same statistics per quantizer as tarvolin's (calls, overflows,
// underflows, min and max of the values handed in). The yardstick for the
// plug-in's integer-code kernel: tarvolin on the same formats must compute the
// same Y, states and statistics, at a cost close to this.
//
// Every value is exact in int64 and in a double: the formats keep at most 53
// significant bits in every product and sum (as Q15 coefficients and samples
// with 32-bit products and sums do). Coefficients and samples are codes at
// their own fraction.
#pragma once

#include <complex>
#include <cstdint>
#include <span>

#include "tarvolin/platform/quantizer_format.h"

namespace bench {

struct FixedRoleFormat {
    int word = 16;
    int fraction = 15;
    ::RoundingMode rounding = ::RoundingMode::nearestAway;
    bool wrap = false;
};

struct FixedLatticeFormats {
    FixedRoleFormat multiplicand;
    FixedRoleFormat product;
    FixedRoleFormat sum;
    int coefficientFraction = 15;  // the coefficients' codes are k * 2^this
    int sampleFraction = 15;       // the samples' codes, and the first state's
};

// What one quantizer recorded; min and max only once seen.
struct FixedStats {
    std::uint64_t calls = 0;
    std::uint64_t overflows = 0;
    std::uint64_t underflows = 0;
    bool seen = false;
    double min = 0.0;
    double max = 0.0;
};

struct FixedLatticeStats {
    FixedStats multiplicand, product, sum;
};

// One real channel: y gets the outputs, states (M + 1, in and out) the states
// as values.
FixedLatticeStats fixedLattice(std::span<double> y, std::span<double> states,
                               std::span<const std::int64_t> k, std::span<const std::int64_t> x,
                               const FixedLatticeFormats& formats);

// One complex channel with complex coefficients, conjugated on the backward
// path.
FixedLatticeStats fixedLattice(std::span<std::complex<double>> y,
                               std::span<std::complex<double>> states,
                               std::span<const std::complex<std::int64_t>> k,
                               std::span<const std::complex<std::int64_t>> x,
                               const FixedLatticeFormats& formats);

}  // namespace bench
