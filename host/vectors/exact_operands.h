// What the lattice's exact products and sums need: the grid of each format's
// values, the working precision that keeps every product and sum exact until
// its quantizer rounds it, and the fraction at which every value a role is
// handed is a whole number (the ops trace's "before" column).
#pragma once

#include <array>
#include <string>

#include "tarvolin/host/quantizer_spec.h"
#include "tarvolin/host/roles.h"
#include "tarvolin/host/structures.h"

namespace tarvolin::vectors {

// The formats of a run whose values have codes.
struct RunFormats {
    QuantizerSpec coefficients;
    QuantizerSpec input;
    QuantizerSpec multiplicand;
    QuantizerSpec product;
    QuantizerSpec sum;
};

// Where the values of a fixed or float format lie: every magnitude at most
// 2^top, every value a multiple of 2^quantum, at most `bits` significant bits.
struct ValueGrid {
    long top = 0;
    long quantum = 0;
    long bits = 0;
};
ValueGrid gridOf(const QuantizerSpec& spec);

// VectorsError naming the role or input, the operation and the bits it needs,
// when a value, product or sum of the lattice has more significant bits than
// `workingPrecision`.
void checkExactArithmetic(const RunFormats& formats, bool complexKernel,
                          unsigned long workingPrecision);

// For each arithmetic role (multiplicand, product, sum), the F for which every
// exact value it is handed is a whole multiple of 2^-F.
std::array<long, roleCount> exactFractions(const RunFormats& formats, Structure structure,
                                           bool complexKernel);

}  // namespace tarvolin::vectors
