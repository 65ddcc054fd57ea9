// The coefficient format: the lattice coefficients rounded in the host, by a
// quantizer of their own, before a call. The plug-in quantizes only what the
// arithmetic forms (multiplicands, products, sums) and takes k as given, so the
// word length of the coefficients, which a design trades first, is set here.
#pragma once

#include <string>

#include "tarvolin/host/arrays.h"
#include "tarvolin/platform/api.h"
#include "tarvolin/platform/quantizer.h"

namespace tarvolin {

struct RoundedCoefficients {
    HostArrayPtr coefficients;   // k's shape, each part rounded
    double largestChange = 0.0;  // max |rounded - given| over every part; NaN if any is NaN
    // Every rounded |k| < 1 (the modulus of a complex one): the condition for the
    // synthesis lattice of these coefficients to be stable.
    bool stable = true;
};

// Rounds every element of k with `quantizer` (a complex one part by part: the
// real part, then the imaginary part), through lpc::quantizeCoefficients, the
// routine of `lpc --quantize`; the quantizer counts the calls, overflows and
// range as it would in a run.
TARVOLIN_API RoundedCoefficients roundCoefficients(const HostArray& coefficients,
                                                   Quantizer& quantizer);

}  // namespace tarvolin
