// The lattice recursions over one channel, generic over the element types, and
// the arithmetic of one stage.
//
// The analysis lattice: for each sample, with f = g = x_n and s_i the state of
// stage i from the previous sample:
//   f <- f + k_i * s_i,   g <- s_i + h_i * f_(i),   s_i <- g_(i)
// and y_n = f after the last stage. Each stage stores its incoming backward value
// into its state before forming any product, and goes on with the saved old
// state. The state at index M belongs to no stage and is never touched; the
// backward value of the last stage is computed (its arithmetic reaches the
// quantizers) but not stored.
//
// The synthesis lattice, its inverse: for each sample, with f = x_n, the stages
// from the last down to the first:
//   f <- f - k_i * s_i,   g_(i+1) <- s_i + h_i * f,   s_(i+1) <- g_(i+1)
// then s_0 <- f and y_n = f. Stage i+1 has read its state before stage i
// overwrites it; the last stage's backward value is again computed but not
// stored, so the state at index M stays untouched here too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "arith/elements.h"
#include "arith/quantized_ops.h"
#include "arith/quantizers.h"
#include "fast/inline_lattice.h"
#include "lattice/stage_walk.h"
#include "tarvolin/platform/host_array.h"

namespace tarvolin {

// The arithmetic of one stage, the table's steps (stage_walk.h) in number, on
// working values that a kernel call keeps from stage to stage and sample to
// sample, so that the recursion makes no number: every working value is
// assigned before it is read.
namespace stage {

inline const number& re(const number& x) {
    return x;
}
inline number& re(number& x) {
    return x;
}
inline const number& re(const complexNumber& x) {
    return x.real;
}
inline number& re(complexNumber& x) {
    return x.real;
}
inline const number& im(const complexNumber& x) {
    return x.imag;
}
inline number& im(complexNumber& x) {
    return x.imag;
}

template <class State, class Coefficient, steps::Structure S>
class GeneralStage {
  public:
    static constexpr steps::StageKind kind = std::is_same_v<State, number> ? steps::StageKind::real
                                             : std::is_same_v<Coefficient, number>
                                                 ? steps::StageKind::realCoefficient
                                                 : steps::StageKind::complex;

    // The backward factor of a complex coefficient is its conjugate, whose
    // imaginary parts (exact negations, never quantized) are formed once per
    // call.
    GeneralStage(const Coefficient* lattice, std::int32_t coefficientCount) : lattice_(lattice) {
        if constexpr (kind == steps::StageKind::complex) {
            negatedImag_.reserve(static_cast<std::size_t>(coefficientCount));
            for (std::int32_t i = 0; i < coefficientCount; ++i) {
                negatedImag_.push_back(-lattice[i].imag);
            }
        }
    }

    // f := f + k_i * s (f - k_i * s in synthesis); the multiplicand is a copy of
    // s.
    void forward(std::int32_t i, State& f, const State& s) {
        Path<true> path{*this, i, s, m_, f, f};
        run(path);
    }
    // g := s + h_i * f, f being the caller's copy, quantized in place as the
    // multiplicand.
    void backward(std::int32_t i, State& g, const State& s, State& f) {
        Path<false> path{*this, i, f, f, s, g};
        run(path);
    }

  private:
    // The operands of one path by the table's names.
    template <bool Forward>
    struct Path {
        GeneralStage& stage;
        std::int32_t i;
        const State& signal;
        State& multiplicand;
        const State& addend;
        State& result;

        template <steps::StepCode Code>
        void step() {
            constexpr steps::Value right =
                Code.right == steps::Value::none ? Code.left : Code.right;
            quantizedStep<Code>(out<Code.result>(), in<Code.left>(), in<right>());
        }

        // A value the path writes.
        template <steps::Value V>
        number& out() {
            using enum steps::Value;
            static_assert(V != signalRe && V != signalIm && V != addendRe && V != addendIm);
            if constexpr (V == multiplicandRe) {
                return re(multiplicand);
            } else if constexpr (V == multiplicandIm) {
                return im(multiplicand);
            } else if constexpr (V == partial1 || V == productRe) {
                // The product's parts are the partial products they are made of.
                return re(stage.p_);
            } else if constexpr (V == partial2) {
                return stage.p2_;
            } else if constexpr (V == partial3 || V == productIm) {
                return im(stage.p_);
            } else if constexpr (V == partial4) {
                return stage.p4_;
            } else if constexpr (V == resultRe) {
                return re(result);
            } else {
                static_assert(V == resultIm);
                return im(result);
            }
        }

        // A value the path reads.
        template <steps::Value V>
        const number& in() {
            using enum steps::Value;
            if constexpr (V == signalRe) {
                return re(signal);
            } else if constexpr (V == signalIm) {
                return im(signal);
            } else if constexpr (V == coefficientRe) {
                return re(stage.lattice_[i]);
            } else if constexpr (V == coefficientIm) {
                return im(stage.lattice_[i]);
            } else if constexpr (V == negatedCoefficientIm) {
                return stage.negatedImag_[static_cast<std::size_t>(i)];
            } else if constexpr (V == zero) {
                return stage.zero_;
            } else if constexpr (V == addendRe) {
                return re(addend);
            } else if constexpr (V == addendIm) {
                return im(addend);
            } else {
                return out<V>();
            }
        }
    };

    template <bool Forward>
    void run(Path<Forward>& path) {
        // A real coefficient's zero imaginary part is at the default precision
        // then in force; it is made anew only when the defaults have changed.
        if constexpr (kind == steps::StageKind::realCoefficient) {
            if (zero_.precision() != number::getDefaultPrecision() ||
                zero_.isForced() != number::getDefaultForceMultiplePrecision()) {
                zero_ = freshZero();
            }
        }
        steps::walkPath<kind, Forward, steps::PathSteps::all, S>(path);
    }

    const Coefficient* lattice_;
    std::vector<number> negatedImag_;
    number zero_ = freshZero();
    State m_ = ElementTraits<State>::zero();
    State p_ = ElementTraits<State>::zero();
    number p2_ = freshZero();
    number p4_ = freshZero();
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

// One sample through the analysis lattice's stages, first to last: f and g
// enter as the sample, f leaves as the output.
template <class Stage, class State>
void analysisStages(Stage& stage, State* states, std::int32_t coefficientCount, State& f, State& g,
                    State& fi, State& t) {
    for (std::int32_t i = 0; i < coefficientCount; ++i) {
        // f_i is also the backward product's multiplicand, quantized in place
        // once the forward sum is done. The swaps move t := s_i and s_i := g
        // without copying; g is assigned afresh below.
        fi = f;
        std::swap(t, states[i]);
        std::swap(states[i], g);
        // f still equals f_i: f := f_i + k_i * t.
        stage.forward(i, f, t);
        // g := t + h_i * f_i.
        stage.backward(i, g, t, fi);
    }
}

// One sample through the synthesis lattice's stages, last to first: f enters
// as the sample and leaves as the output.
template <class Stage, class State>
void synthesisStages(Stage& stage, State* states, std::int32_t coefficientCount, State& f, State& g,
                     State& fi) {
    for (std::int32_t i = coefficientCount - 1; i >= 0; --i) {
        // f := f_(i+1) - k_i * s_i.
        stage.forward(i, f, states[i]);
        // g := s_i + h_i * f_i, on a copy of f_i that the multiplicand
        // quantizes in place.
        fi = f;
        stage.backward(i, g, states[i], fi);
        // Stage i+1 is done with s_(i+1); g is assigned afresh by the next
        // stage.
        if (i + 1 < coefficientCount) std::swap(states[i + 1], g);
    }
    if (coefficientCount > 0) states[0] = f;
}

// The recursion of the lattice of structure S, whose plug-in library fixes S
// when it is built (lattice/structure.h).
template <class Variant, steps::Structure S>
void latticeRecursion(const fast::HostChannel& channel, typename Variant::State* states,
                      const typename Variant::Coefficient* lattice, std::int32_t coefficientCount,
                      std::int32_t sampleCount, std::int32_t stateCount,
                      std::uint32_t workingPrecision, fast::SampleHistory* history) {
    using State = typename Variant::State;
    using Sample = typename Variant::Sample;
    constexpr bool analysis = S == steps::Structure::analysis;
    checkStateCount(coefficientCount, stateCount);
    State f = ElementTraits<State>::zero();
    State g = ElementTraits<State>::zero();
    State fi = ElementTraits<State>::zero();
    State t = ElementTraits<State>::zero();
    // An inline kernel takes the samples it reproduces exactly; the general
    // path goes on from where it stopped.
    const std::int32_t inlined = fast::inlineLattice<Variant, S>(
        channel, states, lattice, coefficientCount, sampleCount, history);
    if (inlined >= sampleCount) return;
    stage::GeneralStage<State, typename Variant::Coefficient, S> stage(lattice, coefficientCount);
    for (std::int32_t n = inlined; n < sampleCount; ++n) {
        const std::uint32_t counterBefore = history != nullptr ? counterSum() : 0u;
        const auto k = static_cast<std::size_t>(n);
        const auto sample =
            ElementTraits<Sample>::fromHost(channel.xReal, channel.xImag, k, workingPrecision);
        if constexpr (analysis) {
            ElementTraits<State>::takeSample(g, sample);
            f = g;
            analysisStages(stage, states, coefficientCount, f, g, fi, t);
        } else {
            ElementTraits<State>::takeSample(f, sample);
            synthesisStages(stage, states, coefficientCount, f, g, fi);
        }
        ElementTraits<State>::store(f, channel.yReal, channel.yImag, k);
        if (history != nullptr) history->record(n, states, counterSum() - counterBefore);
    }
}

}  // namespace tarvolin
