// The five variant drivers. Each runs its variant's kernel over the call,
// filling Y and updating the states in place, and stores the second output (and
// the third in three-output mode) itself.
#pragma once

#include <cstdint>

#include "arith/complex_number.h"
#include "tarvolin/platform/host_array.h"

namespace tarvolin {

// dispatch.cpp passes these functions as template arguments of its Driver type, so all five must
// keep that parameter order, with thirdOutput before secondOutput. Swapping dataRows, stateRows
// and dataColumns, or the two output references, would still compile.
void runAllComplex(complexNumber* y, complexNumber* states, const complexNumber* coefficients,
                   const complexNumber* x, std::int32_t coefficientCount, std::int32_t dataRows,
                   std::int32_t stateRows, std::int32_t dataColumns, std::int32_t threeOutputMode,
                   HostArray*& thirdOutput, HostArray*& secondOutput);
// Channels lie one after another: with 4 data rows and 3 state rows, the second channel starts at
// y + 4 and states + 3.
void runComplexCoefficients(complexNumber* y, complexNumber* states,
                            const complexNumber* coefficients, const number* x,
                            std::int32_t coefficientCount, std::int32_t dataRows,
                            std::int32_t stateRows, std::int32_t dataColumns,
                            std::int32_t threeOutputMode, HostArray*& thirdOutput,
                            HostArray*& secondOutput);
// In three-output mode, 4 samples and 2 state rows give a 2-by-5 second output and a 4-by-1 third.
void runComplexData(complexNumber* y, complexNumber* states, const number* coefficients,
                    const complexNumber* x, std::int32_t coefficientCount, std::int32_t dataRows,
                    std::int32_t stateRows, std::int32_t dataColumns, std::int32_t threeOutputMode,
                    HostArray*& thirdOutput, HostArray*& secondOutput);
// Three-output mode writes only the first dataRows elements of y.
void runComplexStates(complexNumber* y, complexNumber* states, const number* coefficients,
                      const number* x, std::int32_t coefficientCount, std::int32_t dataRows,
                      std::int32_t stateRows, std::int32_t dataColumns,
                      std::int32_t threeOutputMode, HostArray*& thirdOutput,
                      HostArray*& secondOutput);
// Ordinary mode leaves thirdOutput untouched.
void runReal(number* y, number* states, const number* coefficients, const number* x,
             std::int32_t coefficientCount, std::int32_t dataRows, std::int32_t stateRows,
             std::int32_t dataColumns, std::int32_t threeOutputMode, HostArray*& thirdOutput,
             HostArray*& secondOutput);

}  // namespace tarvolin
