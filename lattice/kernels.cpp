/*
 * Gives the recursion template five concrete entry points, one per combination of element types.
 * Overload resolution on those types selects the arithmetic of each stage, so the bodies are alike
 * while the sequence of quantizations differs.
 */
#include "lattice/kernels.h"

#include "lattice/lattice_recursion.h"

namespace tarvolin {

void latticeAllComplex(complexNumber* y, complexNumber* states, const complexNumber* lattice,
                       const complexNumber* x, std::int32_t coefficientCount,
                       std::int32_t sampleCount, std::int32_t stateCount) {
    latticeRecursion(y, states, lattice, x, coefficientCount, sampleCount, stateCount);
}

// Each real sample enters the recursion with a zero imaginary part, and the backward path uses the
// conjugate of the coefficient.
void latticeComplexCoefficients(complexNumber* y, complexNumber* states,
                                const complexNumber* lattice, const number* x,
                                std::int32_t coefficientCount, std::int32_t sampleCount,
                                std::int32_t stateCount) {
    latticeRecursion(y, states, lattice, x, coefficientCount, sampleCount, stateCount);
}

// Real coefficients are widened with a zero imaginary part, so each product still goes through all
// the partial products of a complex one.
void latticeComplexData(complexNumber* y, complexNumber* states, const number* lattice,
                        const complexNumber* x, std::int32_t coefficientCount,
                        std::int32_t sampleCount, std::int32_t stateCount) {
    latticeRecursion(y, states, lattice, x, coefficientCount, sampleCount, stateCount);
}

void latticeComplexStates(complexNumber* y, complexNumber* states, const number* lattice,
                          const number* x, std::int32_t coefficientCount, std::int32_t sampleCount,
                          std::int32_t stateCount) {
    latticeRecursion(y, states, lattice, x, coefficientCount, sampleCount, stateCount);
}

// The only kernel whose stages take 6 quantizations instead of 20.
void latticeReal(number* y, number* states, const number* lattice, const number* x,
                 std::int32_t coefficientCount, std::int32_t sampleCount, std::int32_t stateCount) {
    latticeRecursion(y, states, lattice, x, coefficientCount, sampleCount, stateCount);
}

}  // namespace tarvolin
