// The five lattice kernels, one per combination of element types:
//   latticeAllComplex           complex coefficients, complex data
//   latticeComplexCoefficients  complex coefficients, real data
//   latticeComplexData          real coefficients, complex data
//   latticeComplexStates        real coefficients, real data, complex states
//   latticeReal                 all real
// Each filters sampleCount samples of one channel from x into y, updating the
// channel's stateCount states in place; stateCount must be coefficientCount + 1,
// or the call ends with an error before anything is read or written.
#pragma once

#include <cstdint>

#include "arith/complex_number.h"

namespace tarvolin {

void latticeAllComplex(complexNumber* y, complexNumber* states, const complexNumber* lattice,
                       const complexNumber* x, std::int32_t coefficientCount,
                       std::int32_t sampleCount, std::int32_t stateCount);
void latticeComplexCoefficients(complexNumber* y, complexNumber* states,
                                const complexNumber* lattice, const number* x,
                                std::int32_t coefficientCount, std::int32_t sampleCount,
                                std::int32_t stateCount);
void latticeComplexData(complexNumber* y, complexNumber* states, const number* lattice,
                        const complexNumber* x, std::int32_t coefficientCount,
                        std::int32_t sampleCount, std::int32_t stateCount);
void latticeComplexStates(complexNumber* y, complexNumber* states, const number* lattice,
                          const number* x, std::int32_t coefficientCount, std::int32_t sampleCount,
                          std::int32_t stateCount);
void latticeReal(number* y, number* states, const number* lattice, const number* x,
                 std::int32_t coefficientCount, std::int32_t sampleCount, std::int32_t stateCount);

}  // namespace tarvolin
