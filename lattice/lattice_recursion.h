// The lattice recursion over one channel, generic over the element types.
//
// For each sample, with f = g = x_n and s_i the state of stage i from the
// previous sample:
//   f <- f + k_i * s_i,   g <- s_i + h_i * f_(i),   s_i <- g_(i)
// and y_n = f after the last stage. Each stage stores its incoming backward value
// into its state before forming any product, and goes on with the saved old
// state. The state at index M belongs to no stage and is never touched; the
// backward value of the last stage is computed (its arithmetic reaches the
// quantizers) but not stored.
#pragma once

#include <cstdint>

#include "arith/element_zero.h"
#include "lattice/stage_operations.h"
#include "tarvolin/platform/host_array.h"

namespace tarvolin {

inline constexpr const char* stateLengthMessage =
    "tarvolin: length(zi) must be equal to length(lattice)+1.";

template <class State, class Coefficient, class Sample>
void latticeRecursion(State* y, State* states, const Coefficient* lattice, const Sample* x,
                      std::int32_t coefficientCount, std::int32_t sampleCount,
                      std::int32_t stateCount) {
    if (static_cast<std::int64_t>(stateCount) != static_cast<std::int64_t>(coefficientCount) + 1) {
        plgErrMsgTxt(stateLengthMessage);
    }
    State f = zeroElement<State>();
    State g = zeroElement<State>();
    State fi = zeroElement<State>();
    State t = zeroElement<State>();
    for (std::int32_t n = 0; n < sampleCount; ++n) {
        takeSample(g, x[n]);
        f = g;
        for (std::int32_t i = 0; i < coefficientCount; ++i) {
            fi = f;
            t = states[i];
            states[i] = g;
            f = stageSum(fi, forwardProduct(lattice[i], t));
            g = stageSum(t, backwardProduct(lattice[i], fi));
        }
        y[n] = f;
    }
}

}  // namespace tarvolin
