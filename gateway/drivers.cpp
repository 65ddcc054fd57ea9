/*
 * Ties each combination of state, coefficient and sample types to its lattice kernel by
 * instantiating runVariant once per function. dispatchVariant picks the function from the
 * complexity of the inputs and hands it working arrays that are already converted. runVariant then
 * loops over channels or over single samples, depending on threeOutputMode, and stores the outputs
 * through the two references. The functions hold no state of their own, so they differ only in
 * element types and kernel.
 */
#include "gateway/drivers.h"

#include "gateway/run_variant.h"
#include "lattice/kernels.h"

namespace tarvolin {

void runAllComplex(complexNumber* y, complexNumber* states, const complexNumber* coefficients,
                   const complexNumber* x, std::int32_t coefficientCount, std::int32_t dataRows,
                   std::int32_t stateRows, std::int32_t dataColumns, std::int32_t threeOutputMode,
                   HostArray*& thirdOutput, HostArray*& secondOutput) {
    // The template arguments run state, coefficient, sample, kernel; a kernel whose signature does
    // not fit the three types fails to compile.
    runVariant<complexNumber, complexNumber, complexNumber, latticeAllComplex>(
        y, states, coefficients, x, coefficientCount, dataRows, stateRows, dataColumns,
        threeOutputMode, thirdOutput, secondOutput);
}

void runComplexCoefficients(complexNumber* y, complexNumber* states,
                            const complexNumber* coefficients, const number* x,
                            std::int32_t coefficientCount, std::int32_t dataRows,
                            std::int32_t stateRows, std::int32_t dataColumns,
                            std::int32_t threeOutputMode, HostArray*& thirdOutput,
                            HostArray*& secondOutput) {
    // The state type also sets the type of Y, so real samples still give complex elements here.
    runVariant<complexNumber, complexNumber, number, latticeComplexCoefficients>(
        y, states, coefficients, x, coefficientCount, dataRows, stateRows, dataColumns,
        threeOutputMode, thirdOutput, secondOutput);
}

void runComplexData(complexNumber* y, complexNumber* states, const number* coefficients,
                    const complexNumber* x, std::int32_t coefficientCount, std::int32_t dataRows,
                    std::int32_t stateRows, std::int32_t dataColumns, std::int32_t threeOutputMode,
                    HostArray*& thirdOutput, HostArray*& secondOutput) {
    // Coefficients stay real numbers, so only the samples and the states carry imaginary parts
    // into the kernel.
    runVariant<complexNumber, number, complexNumber, latticeComplexData>(
        y, states, coefficients, x, coefficientCount, dataRows, stateRows, dataColumns,
        threeOutputMode, thirdOutput, secondOutput);
}

void runComplexStates(complexNumber* y, complexNumber* states, const number* coefficients,
                      const number* x, std::int32_t coefficientCount, std::int32_t dataRows,
                      std::int32_t stateRows, std::int32_t dataColumns,
                      std::int32_t threeOutputMode, HostArray*& thirdOutput,
                      HostArray*& secondOutput) {
    // Coefficients and samples are both real; complex values enter through the initial states
    // alone.
    runVariant<complexNumber, number, number, latticeComplexStates>(
        y, states, coefficients, x, coefficientCount, dataRows, stateRows, dataColumns,
        threeOutputMode, thirdOutput, secondOutput);
}

void runReal(number* y, number* states, const number* coefficients, const number* x,
             std::int32_t coefficientCount, std::int32_t dataRows, std::int32_t stateRows,
             std::int32_t dataColumns, std::int32_t threeOutputMode, HostArray*& thirdOutput,
             HostArray*& secondOutput) {
    // The one instantiation with a real state type, so Y and the second output are built from real
    // elements.
    runVariant<number, number, number, latticeReal>(y, states, coefficients, x, coefficientCount,
                                                    dataRows, stateRows, dataColumns,
                                                    threeOutputMode, thirdOutput, secondOutput);
}

}  // namespace tarvolin
