// The five arithmetic variants of the lattice recursion, named by their element
// types: states, coefficients, samples.
#pragma once

#include "arith/elements.h"
#include "tarvolin/platform/number.h"

namespace tarvolin {

template <class StateType, class CoefficientType, class SampleType>
struct Variant {
    using State = StateType;  // also Y's and the state history's
    using Coefficient = CoefficientType;
    using Sample = SampleType;  // X's
};

using VariantA = Variant<complexNumber, complexNumber, complexNumber>;
using VariantB = Variant<complexNumber, complexNumber, number>;
using VariantC = Variant<complexNumber, number, complexNumber>;
using VariantD = Variant<complexNumber, number, number>;
using VariantE = Variant<number, number, number>;

}  // namespace tarvolin
