// The lattice recursions, analysis and synthesis, with the quantizers inline:
// the same values, the same quantizations in the same order, on an arithmetic
// of the kernel's own that reproduces number's for the call
// (fixed_code_arithmetic.h when every role is fixed point, double_arithmetic.h
// at 53 bits, wide_arithmetic.h from 54 to 128), with each role's statistics
// kept in locals and handed back once per call.
//
// A sample is computed whole before anything of it is kept: states go to a
// second buffer, the tallies can be rolled back. A sample that the arithmetic
// cannot take as number would is left, with every sample after it, to the
// general path, which then sees exactly what it would have seen had it run
// from the start.
//
// In three-output mode one call runs every sample it can and writes the states
// after each one to the history as the doubles they would be once stored,
// without storing them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "arith/elements.h"
#include "fast/double_arithmetic.h"
#include "fast/fixed_code_arithmetic.h"
#include "fast/inline_roles.h"
#include "fast/wide_arithmetic.h"
#include "lattice/stage_walk.h"
#include "tarvolin/platform/interrupt.h"
#include "tarvolin/platform/number.h"

namespace tarvolin::fast {

template <class Real>
struct Complex {
    Real re;
    Real im;
};

// The double that todouble() gives of a value that keep() accepted once it is
// stored, told without storing it: the double arithmetic stores its doubles
// as they are, the integer-code arithmetic has the rounding of its codes, the
// two-word one its own conversion, which declines a value outside the normal
// double range (then only storing tells).
inline bool storedDouble(double v, double& out) {
    out = v;
    return true;
}
inline bool storedDouble(const FixedValue& v, double& out) {
    out = FixedCodeArithmetic<>::storedDouble(v);
    return true;
}
inline bool storedDouble(const WideFloat& v, double& out) {
    return wideToDouble(v, out);
}

// One channel of a call as the host holds it: X's parts, read as the numbers
// the conversion at the working precision would make of them, and Y's, written
// as the doubles those numbers would give.
struct HostChannel {
    const double* xReal;
    const double* xImag;  // null for real data: zero imaginary parts
    double* yReal;
    double* yImag;  // null for real Y
};

// A sample of X as the working value of number(x, precision, false), the
// number the conversion makes of it: read from the double where that number
// is the double itself (`direct`, number::holdsEveryDouble), else from the
// number.
template <class A>
bool loadDouble(const A& a, double x, bool direct, typename A::Real& out) {
    if (direct) return a.loadValue(x, out);
    return a.load(number(x, a.workingPrecision(), false), out);
}

// The double that todouble() gives of a value that keep() accepted once it is
// stored: told without storing it where the arithmetic can, else stored.
template <class A>
double outputDouble(const A& a, const typename A::Real& v) {
    double out = 0.0;
    if (storedDouble(v, out)) return out;
    number n(0.0, a.workingPrecision(), false);
    a.store(n, v);
    return n.todouble();
}

// An element type of the working arrays in an arithmetic's values.
template <class A, class Element>
struct Inline;

template <class A>
struct Inline<A, number> {
    using Element = number;
    using Type = typename A::Real;
    static bool load(const A& a, const number& n, Type& out) { return a.load(n, out); }
    static bool loadSample(const A& a, const HostChannel& c, std::size_t n, bool direct,
                           Type& out) {
        return loadDouble(a, c.xReal[n], direct, out);
    }
    static void storeOutput(const A& a, const HostChannel& c, std::size_t n, const Type& v) {
        c.yReal[n] = outputDouble(a, v);
    }
    static bool canStore(const A& a, const number& n) { return a.canStore(n); }
    static bool keep(A& a, const Type& v) { return a.keep(v); }
    static void store(const A& a, number& n, const Type& v) { a.store(n, v); }
    template <class T, class Visit>
    static void forEachPart(T& v, Visit&& visit) {
        visit(v);
    }
    // storedDouble() of the first `count` values into real[]; false when one
    // of them declines.
    static bool writeDoubles(const Type* v, std::size_t count, double* real, double*) {
        bool told = true;
        for (std::size_t i = 0; i < count; ++i) told &= storedDouble(v[i], real[i]);
        return told;
    }
};

template <class A>
struct Inline<A, complexNumber> {
    using Element = complexNumber;
    using Type = Complex<typename A::Real>;
    static bool load(const A& a, const complexNumber& n, Type& out) {
        return a.load(n.real, out.re) && a.load(n.imag, out.im);
    }
    static bool loadSample(const A& a, const HostChannel& c, std::size_t n, bool direct,
                           Type& out) {
        return loadDouble(a, c.xReal[n], direct, out.re) &&
               loadDouble(a, c.xImag != nullptr ? c.xImag[n] : 0.0, direct, out.im);
    }
    static void storeOutput(const A& a, const HostChannel& c, std::size_t n, const Type& v) {
        c.yReal[n] = outputDouble(a, v.re);
        c.yImag[n] = outputDouble(a, v.im);
    }
    static bool canStore(const A& a, const complexNumber& n) {
        return a.canStore(n.real) && a.canStore(n.imag);
    }
    static bool keep(A& a, const Type& v) { return a.keep(v.re) && a.keep(v.im); }
    static void store(const A& a, complexNumber& n, const Type& v) {
        a.store(n.real, v.re);
        a.store(n.imag, v.im);
    }
    template <class T, class Visit>
    static void forEachPart(T& v, Visit&& visit) {
        visit(v.re);
        visit(v.im);
    }
    static bool writeDoubles(const Type* v, std::size_t count, double* real, double* imag) {
        bool told = true;
        for (std::size_t i = 0; i < count; ++i) {
            told &= storedDouble(v[i].re, real[i]);
            told &= storedDouble(v[i].im, imag[i]);
        }
        return told;
    }
};

// A value that a step writes before any step reads it, left unmade until
// then: making a wide value costs as much as a short operation.
template <class T>
union Slot {
    static_assert(std::is_trivially_destructible_v<T> && std::is_trivially_copy_assignable_v<T>);
    Slot() {}
    T value;
};

// The stage arithmetic of the general path, the table's steps (stage_walk.h)
// of the lattice of structure `Structure` in the same order, on arithmetic A:
// with its fused quantizedProduct, quantizedSum and quantizedDifference where
// it has them, each step forming the value it quantizes.
template <class A, steps::Structure Structure = steps::Structure::analysis>
class InlineStage {
  public:
    using Real = typename A::Real;
    using C = Complex<Real>;

    explicit InlineStage(A& a) : a_(a) {}

    // The stage kind of a coefficient of type K and states of type S.
    template <class K, class S>
    static constexpr steps::StageKind kindOf =
        std::is_same_v<S, Real>   ? steps::StageKind::real
        : std::is_same_v<K, Real> ? steps::StageKind::realCoefficient
                                  : steps::StageKind::complex;

    // A path's sum, addend + product, inlined into the loop even where an
    // arithmetic's quantizations make it long: a call per stage operation costs
    // more than its arithmetic.
    template <bool Forward, class S>
    [[gnu::always_inline]] S sum(const S& addend, const S& product) {
        // The path sums of a real coefficient's complex stage are the complex
        // stage's.
        static_assert(steps::pathCodes<steps::StageKind::realCoefficient, Forward,
                                       steps::PathSteps::sum, Structure>() ==
                      steps::pathCodes<steps::StageKind::complex, Forward, steps::PathSteps::sum,
                                       Structure>());
        SumValues<S> v{addend, product, {}};
        PhaseWalk<Phase::all, SumValues<S>> walk{*this, v};
        steps::walkPath<kindOf<C, S>, Forward, steps::PathSteps::sum, Structure>(walk);
        return fromParts<S>(v.parts);
    }

    // The stage's two products, inlined into the loop for an arithmetic that
    // asks for it (A::inlineProducts: short ones, whose calls cost a good part
    // of their time); the others' stay calls, as the compiler chooses, which
    // keeps the loop and its compile time small.
    template <class K, class S>
    [[gnu::always_inline]] auto forwardProduct(const K& k, const S& signal) {
        if constexpr (inlineProducts) {
            return productOf<true>(k, signal);
        } else {
            return forwardProductCall(k, signal);
        }
    }
    template <class K, class S>
    [[gnu::always_inline]] auto backwardProduct(const K& k, const S& signal) {
        if constexpr (inlineProducts) {
            return productOf<false>(k, signal);
        } else {
            return backwardProductCall(k, signal);
        }
    }

    // The quantizations one stage makes in each role, as the table has them.
    template <class K, class S>
    static constexpr std::array<std::uint64_t, roleCount> quantizationsPerStage() {
        constexpr steps::StageKind kind = kindOf<K, S>;
        return {steps::quantizationsPerStage<kind>(tarvolin::Role::multiplicand),
                steps::quantizationsPerStage<kind>(tarvolin::Role::product),
                steps::quantizationsPerStage<kind>(tarvolin::Role::sum)};
    }

    static void takeSample(Real& g, const Real& x) { g = x; }
    static void takeSample(C& g, const C& x) { g = x; }
    static void takeSample(C& g, const Real& x) { g = C{x, A::zero()}; }

    // Whether the products are inlined, and the stage's values can stay in
    // registers; otherwise the calls take them from memory.
    static constexpr bool inlineProducts = requires { requires A::inlineProducts; };

  private:
    // Whether the arithmetic quantizes a coefficient's product with a quantized
    // multiplicand in one step (quantizedProduct), which forms it too.
    static constexpr bool fusedProducts = requires(A & a, const Real& x) {
        a.quantizedProduct(x, x);
    };

    // Whether the arithmetic quantizes a sum or difference in one step
    // (quantizedSum, quantizedDifference), which forms it too.
    static constexpr bool fusedSums = requires(A & a, const Real& x) {
        a.quantizedSum(x, x);
        a.quantizedDifference(x, x);
    };

    // A value of type S from its parts.
    template <class S>
    static S fromParts(const Slot<Real> (&parts)[2]) {
        if constexpr (std::is_same_v<S, Real>) {
            return parts[0].value;
        } else {
            return {parts[0].value, parts[1].value};
        }
    }

    static const Real& re(const Real& x) { return x; }
    static const Real& re(const C& x) { return x.re; }
    static const Real& im(const C& x) { return x.im; }

    // The values of a path's product by the table's names: coefficient k,
    // signal, and what the steps make of them.
    template <bool Forward, class K, class S>
    struct ProductValues {
        // The value by reference where it is held, zero() and the negation by
        // value.
        template <steps::Value V>
        [[gnu::always_inline]] decltype(auto) read() {
            using enum steps::Value;
            if constexpr (V == signalRe) {
                return re(signal);
            } else if constexpr (V == signalIm) {
                return im(signal);
            } else if constexpr (V == coefficientRe) {
                return re(k);
            } else if constexpr (V == coefficientIm) {
                return im(k);
            } else if constexpr (V == negatedCoefficientIm) {
                // The conjugate's imaginary part: an exact negation, made where
                // it is used.
                return A::negate(k.im);
            } else if constexpr (V == zero) {
                // A real coefficient's imaginary part, made from zero() itself,
                // which keeps its products known zeros to the compiler.
                return A::zero();
            } else {
                return static_cast<const Real&>(write<V>());
            }
        }

        template <steps::Value V>
        [[gnu::always_inline]] Real& write() {
            using enum steps::Value;
            if constexpr (V == multiplicandRe || V == multiplicandIm) {
                return m[V == multiplicandIm].value;
            } else if constexpr (V == partial1 || V == partial2 || V == partial3 || V == partial4) {
                return partial[static_cast<int>(V) - static_cast<int>(partial1)].value;
            } else {
                static_assert(V == productRe || V == productIm);
                return product[V == productIm].value;
            }
        }

        const K& k;
        const S& signal;
        Slot<Real> m[2];
        Slot<Real> partial[4];
        Slot<Real> product[2];
    };

    // The values of a path's sum: addend, product and the sum's parts.
    template <class S>
    struct SumValues {
        template <steps::Value V>
        [[gnu::always_inline]] const Real& read() {
            using enum steps::Value;
            if constexpr (V == addendRe) {
                return re(addend);
            } else if constexpr (V == addendIm) {
                return im(addend);
            } else if constexpr (V == productRe) {
                return re(product);
            } else {
                static_assert(V == productIm);
                return im(product);
            }
        }

        template <steps::Value V>
        [[gnu::always_inline]] Real& write() {
            static_assert(V == steps::Value::resultRe || V == steps::Value::resultIm);
            return parts[V == steps::Value::resultIm].value;
        }

        const S& addend;
        const S& product;
        Slot<Real> parts[2];
    };

    // Which of its work a walk does: all of it, or where the products are
    // formed apart, first the multiplicands and the products formed, then the
    // products quantized and the rest.
    enum class Phase { all, forming, quantizingFormed };

    template <Phase P, class Values>
    struct PhaseWalk {
        InlineStage& stage;
        Values& values;

        template <steps::StepCode Code>
        [[gnu::always_inline]] void step() {
            stage.apply<Code, P>(values);
        }
    };

    // One step of the table on a path's values, or the phase's part of it.
    template <steps::StepCode Code, Phase P, class Values>
    [[gnu::always_inline]] void apply(Values& v) {
        using steps::Operation;
        constexpr Role role = inlineRole(Code.role);
        Real& result = v.template write<Code.result>();
        if constexpr (Code.operation == Operation::multiplicand) {
            if constexpr (P != Phase::quantizingFormed) {
                result = a_.quantize(role, v.template read<Code.left>());
            }
        } else if constexpr (Code.operation == Operation::product) {
            static_assert(role == productRole);
            decltype(auto) left = v.template read<Code.left>();
            decltype(auto) right = v.template read<Code.right>();
            if constexpr (P == Phase::forming) {
                result = a_.multiply(left, right);
            } else if constexpr (P == Phase::quantizingFormed) {
                result = a_.quantize(role, result);
            } else if constexpr (fusedProducts && Code.left != steps::Value::zero) {
                result = a_.quantizedProduct(left, right);
            } else {
                // A known zero factor's product is formed apart: the fused one
                // would hide the zero from the compiler.
                result = a_.quantize(role, a_.multiply(left, right));
            }
        } else if constexpr (P != Phase::forming) {
            static_assert(role == sumRole);
            decltype(auto) left = v.template read<Code.left>();
            decltype(auto) right = v.template read<Code.right>();
            if constexpr (Code.operation == Operation::difference ||
                          Code.operation == Operation::pathDifference) {
                if constexpr (fusedSums) {
                    result = a_.quantizedDifference(left, right);
                } else {
                    result = a_.quantize(role, a_.subtract(left, right));
                }
            } else if constexpr (fusedSums) {
                result = a_.quantizedSum(left, right);
            } else {
                result = a_.quantize(role, a_.add(left, right));
            }
        }
    }

    // Whether a path's multiplicands are quantized before anything else is,
    // so that its products can all be formed before any is quantized.
    template <steps::StageKind Kind, bool Forward>
    static constexpr bool multiplicandsFirst() {
        bool others = false;
        for (const steps::StepCode& c :
             steps::pathCodes<Kind, Forward, steps::PathSteps::product, Structure>()) {
            const bool multiplicand = c.operation == steps::Operation::multiplicand;
            if (multiplicand && others) return false;
            others |= !multiplicand;
        }
        return true;
    }

    template <bool Forward, class K, class S>
    [[gnu::always_inline]] S productOf(const K& k, const S& signal) {
        constexpr steps::StageKind kind = kindOf<K, S>;
        using Values = ProductValues<Forward, K, S>;
        Values v{k, signal, {}, {}, {}};
        if constexpr (fusedProducts) {
            PhaseWalk<Phase::all, Values> walk{*this, v};
            steps::walkPath<kind, Forward, steps::PathSteps::product, Structure>(walk);
        } else {
            // Products formed apart are all formed before any is quantized,
            // which leaves the compiler the most freedom to schedule them.
            static_assert(multiplicandsFirst<kind, Forward>());
            PhaseWalk<Phase::forming, Values> forming{*this, v};
            steps::walkPath<kind, Forward, steps::PathSteps::product, Structure>(forming);
            PhaseWalk<Phase::quantizingFormed, Values> quantizing{*this, v};
            steps::walkPath<kind, Forward, steps::PathSteps::product, Structure>(quantizing);
        }
        return fromParts<S>(v.product);
    }

    template <class K, class S>
    auto forwardProductCall(const K& k, const S& signal) {
        return productOf<true>(k, signal);
    }
    template <class K, class S>
    auto backwardProductCall(const K& k, const S& signal) {
        return productOf<false>(k, signal);
    }
    // A real coefficient's products either way are the same steps: the same
    // call.
    C backwardProductCall(const Real& k, const C& signal) {
        static_assert(steps::pathCodes<steps::StageKind::realCoefficient, true,
                                       steps::PathSteps::product, Structure>() ==
                      steps::pathCodes<steps::StageKind::realCoefficient, false,
                                       steps::PathSteps::product, Structure>());
        return forwardProductCall(k, signal);
    }

    A& a_;
};

// The state history and counter rises of three-output mode, written straight
// into the host's arrays: column c of the column-major history (stateCount
// rows, real and imaginary parts apart) holds the states after sample c - 1,
// column 0 those before the first sample, each part as todouble() gives it;
// rises[n] is the rise of the counter sum of the three arithmetic roles over
// sample n, modulo 2^32, as a signed 32-bit count.
class SampleHistory {
  public:
    // `imag` is null for real states.
    SampleHistory(double* real, double* imag, std::int32_t stateCount, double* rises)
        : real_(real),
          imag_(imag),
          stateCount_(static_cast<std::size_t>(stateCount)),
          rises_(rises) {}

    std::size_t stateCount() const { return stateCount_; }
    double* realColumn(std::int32_t column) const { return real_ + offset(column); }
    // Null for real states.
    double* imagColumn(std::int32_t column) const {
        return imag_ != nullptr ? imag_ + offset(column) : nullptr;
    }

    void storeRise(std::int32_t sample, std::uint32_t rise) {
        rises_[sample] = static_cast<double>(static_cast<std::int32_t>(rise));
    }

    // Column `column` gets the states as they stand.
    void storeColumn(std::int32_t column, const number* states) {
        double* real = realColumn(column);
        for (std::size_t k = 0; k < stateCount_; ++k) real[k] = states[k].todouble();
    }
    void storeColumn(std::int32_t column, const complexNumber* states) {
        double* real = realColumn(column);
        double* imag = imagColumn(column);
        for (std::size_t k = 0; k < stateCount_; ++k) {
            real[k] = states[k].real.todouble();
            imag[k] = states[k].imag.todouble();
        }
    }

    // Sample `sample` is done: the states after it, and its rise.
    template <class State>
    void record(std::int32_t sample, const State* states, std::uint32_t rise) {
        storeColumn(sample + 1, states);
        storeRise(sample, rise);
    }

  private:
    std::size_t offset(std::int32_t column) const {
        return static_cast<std::size_t>(column) * stateCount_;
    }

    double* real_;
    double* imag_;
    std::size_t stateCount_;
    double* rises_;
};

// The counters recorded so far summed as counterSum() sums the quantizers':
// once per role, so that an object bound in two roles counts twice.
inline std::uint32_t roleCounterSum(InlineRoles& roles) {
    std::uint32_t sum = 0;
    for (int r = 0; r < roleCount; ++r) sum += roles.tally(static_cast<Role>(r)).counter;
    return sum;
}

// Sample `sample` done, for the history: column sample + 1 gets the states
// after it, from the kernel's own values where the arithmetic tells their
// doubles, else stored first and read back, and the states no stage changes
// (from index m on) as the column before has them; its rise is the counter
// sum now less `counterSoFar`, which becomes the sum now. Out of the loop, so
// that the ordinary mode's loop is compiled as if it were not there.
template <class A, class StateIn>
[[gnu::noinline]] void recordSample(const A& a, InlineRoles& roles, SampleHistory& history,
                                    std::int32_t sample, const typename StateIn::Type* current,
                                    std::size_t m, typename StateIn::Element* states,
                                    std::uint32_t& counterSoFar) {
    const std::uint32_t counter = roleCounterSum(roles);
    history.storeRise(sample, counter - counterSoFar);
    counterSoFar = counter;
    const std::int32_t column = sample + 1;
    double* real = history.realColumn(column);
    double* imag = history.imagColumn(column);
    if (!StateIn::writeDoubles(current, m, real, imag)) [[unlikely]] {
        for (std::size_t i = 0; i < m; ++i) StateIn::store(a, states[i], current[i]);
        history.storeColumn(column, states);
        return;
    }
    const double* realBefore = history.realColumn(column - 1);
    const double* imagBefore = history.imagColumn(column - 1);
    for (std::size_t k = m; k < history.stateCount(); ++k) {
        real[k] = realBefore[k];
        if (imag != nullptr) imag[k] = imagBefore[k];
    }
}

// One sample through the synthesis lattice's stages on the kernel's values,
// last to first: f enters as the sample and leaves as the output (returned)
// and the state of index 0; stage i's g goes to next[i + 1] (slot m takes the
// last stage's g, which nothing keeps). f needs no copy: its one value is both
// the forward path's result and the backward path's signal. Where the values
// are used in place, t is read in the states.
template <bool InPlace, class StateIn, class Stage, class A, class K, class S, class X>
[[gnu::always_inline]] inline S synthesisSample(Stage& stage, A& a, const K* k, std::size_t m,
                                                const S* current, S* next, const X& sample) {
    S f;
    Stage::takeSample(f, sample);
    for (std::size_t i = m; i-- > 0;) {
        const std::conditional_t<InPlace, const S&, S> t = current[i];
        f = stage.template sum<true>(f, stage.forwardProduct(k[i], t));
        next[i + 1] = stage.template sum<false>(t, stage.backwardProduct(k[i], f));
    }
    next[0] = f;
    for (std::size_t i = 1; i < m; ++i) StateIn::keep(a, next[i]);
    return f;
}

// Runs samples 0, 1, ... of the channel through the lattice of structure
// `Structure` on arithmetic `a` while it can take them; returns how many it
// ran. Their outputs (to the host's Y), the states after the last of them and
// the quantizers' statistics and counters are stored; with a history, the
// states after every one of them and the rise of the counter sum over it are
// written to it. The states are stored once, at the end, in both modes: the
// general path, which takes any samples left, reads them there.
template <class A, class Variant, steps::Structure Structure = steps::Structure::analysis>
std::int32_t runInline(A& a, InlineRoles& roles, const HostChannel& channel,
                       typename Variant::State* states,
                       const typename Variant::Coefficient* lattice, std::int32_t coefficientCount,
                       std::int32_t sampleCount, SampleHistory* history) {
    using StateIn = Inline<A, typename Variant::State>;
    using CoefficientIn = Inline<A, typename Variant::Coefficient>;
    using SampleIn = Inline<A, typename Variant::Sample>;
    using S = typename StateIn::Type;
    const auto m = static_cast<std::size_t>(coefficientCount);
    std::vector<typename CoefficientIn::Type> k(m);
    // Where the products are calls, which take their operands from memory, the
    // stage's values of more than two words are used where they are made
    // instead of copied to locals (a copy of a wide complex value costs as much
    // as a short operation): t is read in the states, each stage's f is written
    // to the one of two slots its input is not in, and g straight to the state
    // it becomes (slot m takes the last stage's g, which nothing keeps). Where
    // the products are inlined the locals stay in registers, and a value of
    // two words is copied in two moves. The synthesis lattice always writes
    // each g to the state it becomes, slot m included.
    constexpr bool inPlace = !InlineStage<A>::inlineProducts && sizeof(S) > 16;
    constexpr bool analysis = Structure == steps::Structure::analysis;
    const std::size_t slots = m + (inPlace || !analysis ? 1 : 0);
    std::vector<S> current(slots), next(slots);
    for (std::size_t i = 0; i < m; ++i) {
        if (!CoefficientIn::load(a, lattice[i], k[i]) || !StateIn::load(a, states[i], current[i]) ||
            !StateIn::canStore(a, states[i])) {
            return 0;
        }
    }
    // An arithmetic may want its coefficients in a form of its own (the same
    // values).
    if constexpr (requires { a.alignCoefficients([](auto&&) {}); }) {
        a.alignCoefficients([&](auto&& visit) {
            for (auto& c : k) CoefficientIn::forEachPart(c, visit);
        });
    }
    InlineStage<A, Structure> stage(a);
    // An arithmetic may count its quantizations per sample, which are the
    // same in every one.
    if constexpr (requires { a.countCallsPerSample(std::array<std::uint64_t, roleCount>{}); }) {
        auto calls =
            InlineStage<A>::template quantizationsPerStage<typename CoefficientIn::Type, S>();
        for (auto& c : calls) c *= m;
        a.countCallsPerSample(calls);
    }
    // The counter sum after the last sample run.
    std::uint32_t counterSoFar = history != nullptr ? roleCounterSum(roles) : 0u;
    const bool directSamples = number::holdsEveryDouble(a.workingPrecision());
    std::int32_t n = 0;
    for (; n < sampleCount; ++n) {
        // The kernel calls no quantize, where an interrupt is observed; the
        // general path's first quantize of the next sample ends the call.
        if (plgInterruptRequested()) break;
        typename SampleIn::Type sample;
        if (!SampleIn::loadSample(a, channel, static_cast<std::size_t>(n), directSamples, sample)) {
            break;
        }
        const InlineRoles::Snapshot before = roles.snapshot();
        a.restart();
        S fSlots[2];
        const S* out;
        if constexpr (!analysis) {
            fSlots[0] = synthesisSample<inPlace, StateIn>(stage, a, k.data(), m, current.data(),
                                                          next.data(), sample);
            out = &fSlots[0];
        } else if constexpr (inPlace) {
            // The first stage's f is the sample, next[0], which no stage writes.
            InlineStage<A>::takeSample(next[0], sample);
            const S* fi = &next[0];
            S* fo = &fSlots[0];
            S* spare = &fSlots[1];
            for (std::size_t i = 0; i < m; ++i) {
                const S& t = current[i];
                StateIn::keep(a, next[i]);
                *fo = stage.template sum<true>(*fi, stage.forwardProduct(k[i], t));
                next[i + 1] = stage.template sum<false>(t, stage.backwardProduct(k[i], *fi));
                fi = fo;
                std::swap(fo, spare);
            }
            out = fi;
        } else {
            S g;
            InlineStage<A>::takeSample(g, sample);
            S f = g;
            for (std::size_t i = 0; i < m; ++i) {
                const S fi = f;
                const S t = current[i];
                next[i] = g;
                StateIn::keep(a, g);
                f = stage.template sum<true>(fi, stage.forwardProduct(k[i], t));
                g = stage.template sum<false>(t, stage.backwardProduct(k[i], fi));
            }
            fSlots[0] = f;
            out = &fSlots[0];
        }
        const S& f = *out;
        StateIn::keep(a, f);
        if (!a.ok()) {
            roles.restore(before);
            break;
        }
        std::swap(current, next);
        StateIn::storeOutput(a, channel, static_cast<std::size_t>(n), f);
        if (history != nullptr) {
            recordSample<A, StateIn>(a, roles, *history, n, current.data(), m, states,
                                     counterSoFar);
        }
    }
    if (n > 0) {
        for (std::size_t i = 0; i < m; ++i) StateIn::store(a, states[i], current[i]);
    }
    roles.commit();
    return n;
}

// The arithmetics the inline kernels run on, by family: integer codes
// (fixed_code_arithmetic.h), doubles (double_arithmetic.h) and two-word floats
// (wide_arithmetic.h). Each family of each variant is compiled in units of its
// own (kernels/kernel_instances.h), which keeps every unit's instantiations and
// its compile time small; the integer-code kernels, the longest to compile, in
// one unit per rounding.
enum class ArithmeticFamily { fixedCode, doubles, wide };

// One channel's call as the kernels take it.
template <class Variant>
struct InlineCall {
    const HostChannel& channel;
    typename Variant::State* states;
    const typename Variant::Coefficient* lattice;
    std::int32_t coefficientCount;
    std::int32_t sampleCount;
    SampleHistory* history;
};

// runInline() on the integer-code arithmetic compiled for `rounding`
// (FixedCodeArithmetic's parameter).
template <int rounding, class Variant, steps::Structure Structure>
std::int32_t runFixedCode(InlineRoles& roles, const InlineCall<Variant>& call) {
    FixedCodeArithmetic<rounding> a(roles);
    return runInline<FixedCodeArithmetic<rounding>, Variant, Structure>(
        a, roles, call.channel, call.states, call.lattice, call.coefficientCount, call.sampleCount,
        call.history);
}

// The rounding an integer-code arithmetic is compiled for.
template <class A>
struct FixedCodeRounding;
template <int rounding>
struct FixedCodeRounding<FixedCodeArithmetic<rounding>> {
    static constexpr int value = rounding;
};

// runInline() on the arithmetic of `family` that the call's roles choose; the
// family's applies() must have accepted them.
template <ArithmeticFamily family, class Variant, steps::Structure Structure>
std::int32_t runFamily(InlineRoles& roles, const InlineCall<Variant>& call) {
    if constexpr (family == ArithmeticFamily::fixedCode) {
        return withFixedCodeArithmetic(roles, [&]<class A>() {
            return runFixedCode<FixedCodeRounding<A>::value, Variant, Structure>(roles, call);
        });
    } else if constexpr (family == ArithmeticFamily::doubles) {
        return withDoubleArithmetic(roles, [&]<class A>(A& a) {
            return runInline<A, Variant, Structure>(a, roles, call.channel, call.states,
                                                    call.lattice, call.coefficientCount,
                                                    call.sampleCount, call.history);
        });
    } else {
        return withWideArithmetic(roles, [&]<class A>(A& a) {
            return runInline<A, Variant, Structure>(a, roles, call.channel, call.states,
                                                    call.lattice, call.coefficientCount,
                                                    call.sampleCount, call.history);
        });
    }
}

// The inline kernel for this call, if one reproduces it: returns how many of
// the samples it filtered (from the first on), leaving the rest to the general
// path. A call with a quantizer that gives no format runs none,
// nor does one in an exponent range narrower than MPFR's default.
// A history, if given, gets every sample filtered. Either structure's lattice
// is chosen the same way.
template <class Variant, steps::Structure Structure>
std::int32_t inlineLattice(const HostChannel& channel, typename Variant::State* states,
                           const typename Variant::Coefficient* lattice,
                           std::int32_t coefficientCount, std::int32_t sampleCount,
                           SampleHistory* history = nullptr) {
    if (coefficientCount < 0 || sampleCount <= 0) return 0;
    InlineRoles roles;
    if (!roles.bind()) return 0;
    const InlineCall<Variant> call{channel,          states,      lattice,
                                   coefficientCount, sampleCount, history};
    if (FixedCodeArithmetic<>::applies(roles)) {
        return runFamily<ArithmeticFamily::fixedCode, Variant, Structure>(roles, call);
    }
    if (DoubleArithmetic<>::applies(roles)) {
        return runFamily<ArithmeticFamily::doubles, Variant, Structure>(roles, call);
    }
    if (WideArithmetic::applies(roles)) {
        return runFamily<ArithmeticFamily::wide, Variant, Structure>(roles, call);
    }
    return 0;
}

}  // namespace tarvolin::fast
