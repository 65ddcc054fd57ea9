// The lattice recursion over one channel, generic over the element types, and
// the arithmetic of one stage.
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

#include "arith/elements.h"
#include "arith/quantized_ops.h"
#include "fast/inline_lattice.h"
#include "tarvolin/platform/host_array.h"

namespace tarvolin {

// The arithmetic of one stage, chosen by the element types.
//
// The coefficient is always the left factor and the signal value the right one,
// so the multiplicand quantizer acts on the signals entering the multipliers and
// never on a coefficient. In a complex stage every product is a full complex
// product, even where a part is known to be zero, because each partial product
// is a value that the hardware forms and quantizes.
namespace stage {

inline number sum(const number& a, const number& b) {
    return quantizedAdd(a, b);
}
inline complexNumber sum(const complexNumber& a, const complexNumber& b) {
    return quantizedComplexAdd(a, b);
}

// The complex product works in place, on a temporary that holds the left factor.
inline complexNumber product(complexNumber factor, const complexNumber& signal) {
    quantizedComplexMultiply(factor, signal);
    return factor;
}

// Forward path: k_i times the old state.
inline number forwardProduct(const number& k, const number& signal) {
    return quantizedMultiply(k, signal);
}
inline complexNumber forwardProduct(const complexNumber& k, const complexNumber& signal) {
    return product(k, signal);
}
inline complexNumber forwardProduct(const number& k, const complexNumber& signal) {
    return product(complexNumber(k, freshZero()), signal);
}

// Backward path: h_i times the forward value, h_i being the conjugate of a
// complex coefficient and a real coefficient itself.
inline number backwardProduct(const number& k, const number& signal) {
    return quantizedMultiply(k, signal);
}
inline complexNumber backwardProduct(const complexNumber& k, const complexNumber& signal) {
    // The negation is exact and is not quantized.
    return product(complexNumber(k.real, -k.imag), signal);
}
inline complexNumber backwardProduct(const number& k, const complexNumber& signal) {
    return forwardProduct(k, signal);
}

}  // namespace stage

inline constexpr const char* stateLengthMessage =
    "tarvolin: length(zi) must be equal to length(lattice)+1.";

// A kernel filters sampleCount samples of one channel from x into y, updating the
// channel's stateCount states in place. Variant names the element types: State
// (the states' and y's), Coefficient and Sample (x's).
template <class Variant>
using Kernel = void (*)(typename Variant::State* y, typename Variant::State* states,
                        const typename Variant::Coefficient* lattice,
                        const typename Variant::Sample* x, std::int32_t coefficientCount,
                        std::int32_t sampleCount, std::int32_t stateCount);

// stateCount must be coefficientCount + 1, or the call ends with an error before
// anything is read or written.
template <class Variant>
void latticeRecursion(typename Variant::State* y, typename Variant::State* states,
                      const typename Variant::Coefficient* lattice,
                      const typename Variant::Sample* x, std::int32_t coefficientCount,
                      std::int32_t sampleCount, std::int32_t stateCount) {
    using State = typename Variant::State;
    if (static_cast<std::int64_t>(stateCount) != static_cast<std::int64_t>(coefficientCount) + 1) {
        plgErrMsgTxt(stateLengthMessage);
    }
    State f = ElementTraits<State>::zero();
    State g = ElementTraits<State>::zero();
    State fi = ElementTraits<State>::zero();
    State t = ElementTraits<State>::zero();
    // An inline kernel takes the samples it reproduces exactly; the general
    // path goes on from where it stopped.
    const std::int32_t inlined =
        fast::inlineLattice<Variant>(y, states, lattice, x, coefficientCount, sampleCount);
    for (std::int32_t n = inlined; n < sampleCount; ++n) {
        ElementTraits<State>::takeSample(g, x[n]);
        f = g;
        for (std::int32_t i = 0; i < coefficientCount; ++i) {
            fi = f;
            t = states[i];
            states[i] = g;
            f = stage::sum(fi, stage::forwardProduct(lattice[i], t));
            g = stage::sum(t, stage::backwardProduct(lattice[i], fi));
        }
        y[n] = f;
    }
}

}  // namespace tarvolin
