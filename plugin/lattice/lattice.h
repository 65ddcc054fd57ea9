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

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "arith/elements.h"
#include "arith/quantized_ops.h"
#include "arith/quantizers.h"
#include "fast/inline_lattice.h"
#include "tarvolin/platform/host_array.h"

namespace tarvolin {

// The arithmetic of one stage, chosen by the element types, on working values
// that a kernel call keeps from stage to stage and sample to sample, so that the
// recursion makes no number: every working value is assigned before it is read.
//
// The coefficient is always the left factor and the signal value the right one,
// so the multiplicand quantizer acts on the signals entering the multipliers and
// never on a coefficient. In a complex stage every product is a full complex
// product, even where a part is known to be zero, because each partial product
// is a value that the hardware forms and quantizes.
namespace stage {

template <class State, class Coefficient>
class Products;

// Real stages.
template <>
class Products<number, number> {
  public:
    Products(const number* lattice, std::int32_t) : lattice_(lattice) {}

    // p = k_i times signal; the multiplicand is a copy of the signal.
    const number& forward(std::int32_t i, const number& signal) {
        m_ = signal;
        return backward(i, m_);
    }
    // p = h_i times signal, signal being the caller's copy, quantized in place.
    const number& backward(std::int32_t i, number& signal) {
        p_ = lattice_[i];
        quantizedMultiplyBy(p_, signal);
        return p_;
    }

  private:
    const number* lattice_;
    number m_ = freshZero();
    number p_ = freshZero();
};

// Complex stages: the backward factor is the conjugate coefficient, whose
// imaginary parts (exact negations, never quantized) are formed once per call.
template <>
class Products<complexNumber, complexNumber> {
  public:
    Products(const complexNumber* lattice, std::int32_t coefficientCount) : lattice_(lattice) {
        negatedImag_.reserve(static_cast<std::size_t>(coefficientCount));
        for (std::int32_t i = 0; i < coefficientCount; ++i) {
            negatedImag_.push_back(-lattice[i].imag);
        }
    }

    const complexNumber& forward(std::int32_t i, const complexNumber& signal) {
        m_ = signal;
        quantizedComplexMultiplyBy(p_, lattice_[i].real, lattice_[i].imag, m_, partial_);
        return p_;
    }
    const complexNumber& backward(std::int32_t i, complexNumber& signal) {
        quantizedComplexMultiplyBy(p_, lattice_[i].real, negatedImag_[static_cast<std::size_t>(i)],
                                   signal, partial_);
        return p_;
    }

  private:
    const complexNumber* lattice_;
    std::vector<number> negatedImag_;
    complexNumber m_;
    complexNumber p_;
    PartialProducts partial_;
};

// A real coefficient in a complex stage enters each product with a zero
// imaginary part at the default precision then in force; the zero is made anew
// only when the defaults have changed.
template <>
class Products<complexNumber, number> {
  public:
    Products(const number* lattice, std::int32_t) : lattice_(lattice) {}

    const complexNumber& forward(std::int32_t i, const complexNumber& signal) {
        m_ = signal;
        return backward(i, m_);
    }
    const complexNumber& backward(std::int32_t i, complexNumber& signal) {
        if (zero_.precision() != number::getDefaultPrecision() ||
            zero_.isForced() != number::getDefaultForceMultiplePrecision()) {
            zero_ = freshZero();
        }
        quantizedComplexMultiplyBy(p_, lattice_[i], zero_, signal, partial_);
        return p_;
    }

  private:
    const number* lattice_;
    number zero_ = freshZero();
    complexNumber m_;
    complexNumber p_;
    PartialProducts partial_;
};

}  // namespace stage

inline constexpr const char* stateLengthMessage =
    "tarvolin: length(zi) must be equal to length(lattice)+1.";

// A kernel filters sampleCount samples of one channel from the host's X into
// its Y, updating the channel's stateCount states in place. The samples are
// the numbers the conversion at the working precision makes of X's doubles,
// and Y gets the doubles of the outputs. Variant names the element types: State
// (the states' and Y's), Coefficient and Sample (X's). With a history, the
// states after each sample and the rise of the counter sum over it go to it.
template <class Variant>
using Kernel = void (*)(const fast::HostChannel& channel, typename Variant::State* states,
                        const typename Variant::Coefficient* lattice, std::int32_t coefficientCount,
                        std::int32_t sampleCount, std::int32_t stateCount,
                        std::uint32_t workingPrecision, fast::SampleHistory* history);

// stateCount must be coefficientCount + 1, or the call ends with an error before
// anything is read or written.
inline void checkStateCount(std::int32_t coefficientCount, std::int32_t stateCount) {
    if (static_cast<std::int64_t>(stateCount) != static_cast<std::int64_t>(coefficientCount) + 1) {
        plgErrMsgTxt(stateLengthMessage);
    }
}

template <class Variant>
void latticeRecursion(const fast::HostChannel& channel, typename Variant::State* states,
                      const typename Variant::Coefficient* lattice, std::int32_t coefficientCount,
                      std::int32_t sampleCount, std::int32_t stateCount,
                      std::uint32_t workingPrecision, fast::SampleHistory* history) {
    using State = typename Variant::State;
    using Sample = typename Variant::Sample;
    checkStateCount(coefficientCount, stateCount);
    State f = ElementTraits<State>::zero();
    State g = ElementTraits<State>::zero();
    State fi = ElementTraits<State>::zero();
    State t = ElementTraits<State>::zero();
    // An inline kernel takes the samples it reproduces exactly; the general
    // path goes on from where it stopped.
    const std::int32_t inlined = fast::inlineLattice<Variant>(
        channel, states, lattice, coefficientCount, sampleCount, history);
    if (inlined >= sampleCount) return;
    stage::Products<State, typename Variant::Coefficient> products(lattice, coefficientCount);
    for (std::int32_t n = inlined; n < sampleCount; ++n) {
        const std::uint32_t counterBefore = history != nullptr ? counterSum() : 0u;
        const auto k = static_cast<std::size_t>(n);
        ElementTraits<State>::takeSample(
            g, ElementTraits<Sample>::fromHost(channel.xReal, channel.xImag, k, workingPrecision));
        f = g;
        for (std::int32_t i = 0; i < coefficientCount; ++i) {
            // f_i is also the backward product's multiplicand, quantized in place
            // once the forward sum is done. The swaps move t := s_i and s_i := g
            // without copying; g is assigned afresh below.
            fi = f;
            std::swap(t, states[i]);
            std::swap(states[i], g);
            // f still equals f_i: f := f_i + k_i * t.
            quantizedAddTo(f, products.forward(i, t));
            // g := t + h_i * f_i.
            const State& q = products.backward(i, fi);
            g = t;
            quantizedAddTo(g, q);
        }
        ElementTraits<State>::store(f, channel.yReal, channel.yImag, k);
        if (history != nullptr) history->record(n, states, counterSum() - counterBefore);
    }
}

}  // namespace tarvolin
