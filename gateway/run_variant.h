// The driver of a variant, generic over the element types: runs the variant's
// kernel over a whole call and makes the second (and third) output.
//
// Ordinary mode filters every channel with one kernel call and returns the final
// states. Three-output mode filters only the first channel, one sample per
// kernel call, and returns the states before the first sample and after every
// sample, and for every sample how much the three arithmetic quantizers'
// counters rose while it was filtered.
#pragma once

#include <cstddef>
#include <cstdint>

#include "arith/quantizer_slots.h"
#include "arith/to_host_array.h"
#include "arith/working_array.h"
#include "tarvolin/platform/host_array.h"

namespace tarvolin {

template <class State, class Coefficient, class Sample>
using Kernel = void (*)(State* y, State* states, const Coefficient* lattice, const Sample* x,
                        std::int32_t coefficientCount, std::int32_t sampleCount,
                        std::int32_t stateCount);

namespace detail {

template <class State>
void copyStates(State* to, const State* from, std::int32_t count) {
    for (std::int32_t k = 0; k < count; ++k) to[k] = from[k];
}

// The rise of the counter sum over one sample, as a signed 32-bit count: a
// counter that falls gives a negative rise.
inline double counterRise(std::uint32_t before, std::uint32_t after) {
    return static_cast<double>(static_cast<std::int32_t>(after - before));
}

}  // namespace detail

template <class State, class Coefficient, class Sample, Kernel<State, Coefficient, Sample> kernel>
void runVariant(State* y, State* states, const Coefficient* coefficients, const Sample* x,
                std::int32_t coefficientCount, std::int32_t dataRows, std::int32_t stateRows,
                std::int32_t dataColumns, std::int32_t threeOutputMode, HostArray*& thirdOutput,
                HostArray*& secondOutput) {
    if (threeOutputMode == 0) {
        for (std::int32_t j = 0; j < dataColumns; ++j) {
            const std::ptrdiff_t dataStart = static_cast<std::ptrdiff_t>(j) * dataRows;
            const std::ptrdiff_t stateStart = static_cast<std::ptrdiff_t>(j) * stateRows;
            kernel(y + dataStart, states + stateStart, coefficients, x + dataStart,
                   coefficientCount, dataRows, stateRows);
        }
        secondOutput = elementsToMatrix(states, stateRows, dataColumns);
        return;
    }

    const std::int32_t historyColumns = dataRows + 1;
    WorkingArray<State> history(static_cast<std::int64_t>(stateRows) * historyColumns);
    // Stored at once, so that the host releases it if the call ends in an error.
    thirdOutput = haCreateDoubleMatrix(static_cast<std::size_t>(dataRows), 1, haReal);
    detail::copyStates(history.data(), states, stateRows);
    for (std::int32_t i = 0; i < dataRows; ++i) {
        const std::uint32_t before = counterSum();
        kernel(y + i, states, coefficients, x + i, coefficientCount, 1, stateRows);
        detail::copyStates(history.data() + static_cast<std::ptrdiff_t>(i + 1) * stateRows, states,
                           stateRows);
        thirdOutput->realData[i] = detail::counterRise(before, counterSum());
    }
    secondOutput = elementsToMatrix(history.data(), stateRows, historyColumns);
    history.release();
}

}  // namespace tarvolin
