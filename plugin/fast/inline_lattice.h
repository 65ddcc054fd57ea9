// The lattice recursion with the quantizers inline: the same values, the same
// quantizations in the same order, on an arithmetic of the kernel's own that
// reproduces number's for the call (fixed_code_arithmetic.h when every role is
// fixed point, double_arithmetic.h at 53 bits, wide_arithmetic.h from 54 to 128),
// with each role's statistics kept in locals and handed back once per call.
//
// A sample is computed whole before anything of it is kept: states go to a
// second buffer, the tallies can be rolled back. A sample that the arithmetic
// cannot take as number would is left, with every sample after it, to the
// general path, which then sees exactly what it would have seen had it run
// from the start.
//
// In three-output mode one call runs every sample it can and reports each one
// to a SampleHistory as it is done, instead of a kernel call per sample.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "arith/elements.h"
#include "fast/double_arithmetic.h"
#include "fast/fixed_code_arithmetic.h"
#include "fast/inline_roles.h"
#include "fast/wide_arithmetic.h"
#include "tarvolin/platform/interrupt.h"
#include "tarvolin/platform/number.h"

namespace tarvolin::fast {

template <class Real>
struct Complex {
    Real re;
    Real im;
};

// An element type of the working arrays in an arithmetic's values.
template <class A, class Element>
struct Inline;

template <class A>
struct Inline<A, number> {
    using Type = typename A::Real;
    static bool load(const A& a, const number& n, Type& out) { return a.load(n, out); }
    static bool canStore(const A& a, const number& n) { return a.canStore(n); }
    static bool keep(A& a, const Type& v) { return a.keep(v); }
    static void store(const A& a, number& n, const Type& v) { a.store(n, v); }
};

template <class A>
struct Inline<A, complexNumber> {
    using Type = Complex<typename A::Real>;
    static bool load(const A& a, const complexNumber& n, Type& out) {
        return a.load(n.real, out.re) && a.load(n.imag, out.im);
    }
    static bool canStore(const A& a, const complexNumber& n) {
        return a.canStore(n.real) && a.canStore(n.imag);
    }
    static bool keep(A& a, const Type& v) { return a.keep(v.re) && a.keep(v.im); }
    static void store(const A& a, complexNumber& n, const Type& v) {
        a.store(n.real, v.re);
        a.store(n.imag, v.im);
    }
};

// The quantized operations and the stage arithmetic of the general path, in the
// same order of quantizations.
template <class A>
class InlineStage {
  public:
    using Real = typename A::Real;
    using C = Complex<Real>;

    explicit InlineStage(A& a) : a_(a) {}

    // Inlined into the loop even where an arithmetic's quantizations make them
    // long: a call per stage operation costs more than its arithmetic.
    [[gnu::always_inline]] Real sum(const Real& x, const Real& y) {
        return a_.quantize(sumRole, a_.add(x, y));
    }
    [[gnu::always_inline]] C sum(const C& x, const C& y) {
        const Real re = a_.quantize(sumRole, a_.add(x.re, y.re));
        const Real im = a_.quantize(sumRole, a_.add(x.im, y.im));
        return {re, im};
    }

    [[gnu::always_inline]] Real product(const Real& k, const Real& signal) {
        const Real m = a_.quantize(multiplicandRole, signal);
        return a_.quantize(productRole, a_.multiply(k, m));
    }
    [[gnu::always_inline]] C product(const C& k, const C& signal) {
        const Real mr = a_.quantize(multiplicandRole, signal.re);
        const Real mi = a_.quantize(multiplicandRole, signal.im);
        Real p1 = a_.multiply(k.re, mr);
        Real p2 = a_.multiply(k.im, mi);
        Real p3 = a_.multiply(k.re, mi);
        Real p4 = a_.multiply(k.im, mr);
        p1 = a_.quantize(productRole, p1);
        p2 = a_.quantize(productRole, p2);
        p1 = a_.quantize(sumRole, a_.subtract(p1, p2));
        p3 = a_.quantize(productRole, p3);
        p4 = a_.quantize(productRole, p4);
        p3 = a_.quantize(sumRole, a_.add(p3, p4));
        return {p1, p3};
    }

    // The stage's two products, inlined into the loop for an arithmetic that
    // asks for it (A::inlineProducts: short ones, whose calls cost a good part
    // of their time); the others' stay calls, as the compiler chooses, which
    // keeps the loop and its compile time small.
    template <class K, class S>
    [[gnu::always_inline]] auto forwardProduct(const K& k, const S& signal) {
        if constexpr (inlineProducts) {
            return forwardProductOf(k, signal);
        } else {
            return forwardProductCall(k, signal);
        }
    }
    template <class K, class S>
    [[gnu::always_inline]] auto backwardProduct(const K& k, const S& signal) {
        if constexpr (inlineProducts) {
            return backwardProductOf(k, signal);
        } else {
            return backwardProductCall(k, signal);
        }
    }

    static void takeSample(Real& g, const Real& x) { g = x; }
    static void takeSample(C& g, const C& x) { g = x; }
    static void takeSample(C& g, const Real& x) { g = C{x, A::zero()}; }

  private:
    static constexpr bool inlineProducts = requires { requires A::inlineProducts; };

    template <class K, class S>
    auto forwardProductCall(const K& k, const S& signal) {
        return forwardProductOf(k, signal);
    }
    template <class K, class S>
    auto backwardProductCall(const K& k, const S& signal) {
        return backwardProductOf(k, signal);
    }
    // A real coefficient's products either way are the same call.
    C backwardProductCall(const Real& k, const C& signal) { return forwardProductCall(k, signal); }

    [[gnu::always_inline]] Real forwardProductOf(const Real& k, const Real& signal) {
        return product(k, signal);
    }
    [[gnu::always_inline]] C forwardProductOf(const C& k, const C& signal) {
        return product(k, signal);
    }
    [[gnu::always_inline]] C forwardProductOf(const Real& k, const C& signal) {
        return product(C{k, A::zero()}, signal);
    }

    [[gnu::always_inline]] Real backwardProductOf(const Real& k, const Real& signal) {
        return product(k, signal);
    }
    [[gnu::always_inline]] C backwardProductOf(const C& k, const C& signal) {
        return product(C{k.re, A::negate(k.im)}, signal);
    }
    [[gnu::always_inline]] C backwardProductOf(const Real& k, const C& signal) {
        return forwardProductOf(k, signal);
    }

    A& a_;
};

// What three-output mode keeps of each sample a kernel runs, told once the
// sample's output and states are stored: its index and the rise of the counter
// sum of the three arithmetic roles over it, modulo 2^32.
class SampleHistory {
  public:
    virtual void record(std::int32_t sample, std::uint32_t counterRise) = 0;

  protected:
    ~SampleHistory() = default;
};

// The counters recorded so far summed as counterSum() sums the quantizers':
// once per role, so that an object bound in two roles counts twice.
inline std::uint32_t roleCounterSum(InlineRoles& roles) {
    std::uint32_t sum = 0;
    for (int r = 0; r < roleCount; ++r) sum += roles.tally(static_cast<Role>(r)).counter;
    return sum;
}

// Runs samples 0, 1, ... of the channel on arithmetic `a` while it can take
// them; returns how many it ran. Their outputs, the states after the last of
// them and the quantizers' statistics and counters are stored; with a history,
// the states after every one of them, each reported to it.
template <class A, class Variant>
std::int32_t runInline(A& a, InlineRoles& roles, typename Variant::State* y,
                       typename Variant::State* states,
                       const typename Variant::Coefficient* lattice,
                       const typename Variant::Sample* x, std::int32_t coefficientCount,
                       std::int32_t sampleCount, SampleHistory* history) {
    using StateIn = Inline<A, typename Variant::State>;
    using CoefficientIn = Inline<A, typename Variant::Coefficient>;
    using SampleIn = Inline<A, typename Variant::Sample>;
    using S = typename StateIn::Type;
    const auto m = static_cast<std::size_t>(coefficientCount);
    std::vector<typename CoefficientIn::Type> k(m);
    std::vector<S> current(m), next(m);
    for (std::size_t i = 0; i < m; ++i) {
        if (!CoefficientIn::load(a, lattice[i], k[i]) || !StateIn::load(a, states[i], current[i]) ||
            !StateIn::canStore(a, states[i])) {
            return 0;
        }
    }
    InlineStage<A> stage(a);
    std::int32_t n = 0;
    for (; n < sampleCount; ++n) {
        // The kernel calls no quantize, where an interrupt is observed; the
        // general path's first quantize of the next sample ends the call.
        if (plgInterruptRequested()) break;
        typename SampleIn::Type sample;
        if (!SampleIn::load(a, x[n], sample) || !StateIn::canStore(a, y[n])) break;
        const InlineRoles::Snapshot before = roles.snapshot();
        const std::uint32_t counterBefore = history != nullptr ? roleCounterSum(roles) : 0u;
        a.restart();
        S g;
        InlineStage<A>::takeSample(g, sample);
        S f = g;
        for (std::size_t i = 0; i < m; ++i) {
            const S fi = f;
            const S t = current[i];
            next[i] = g;
            StateIn::keep(a, g);
            f = stage.sum(fi, stage.forwardProduct(k[i], t));
            g = stage.sum(t, stage.backwardProduct(k[i], fi));
        }
        StateIn::keep(a, f);
        if (!a.ok()) {
            roles.restore(before);
            break;
        }
        std::swap(current, next);
        StateIn::store(a, y[n], f);
        if (history != nullptr) {
            for (std::size_t i = 0; i < m; ++i) StateIn::store(a, states[i], current[i]);
            history->record(n, roleCounterSum(roles) - counterBefore);
        }
    }
    if (n > 0 && history == nullptr) {
        for (std::size_t i = 0; i < m; ++i) StateIn::store(a, states[i], current[i]);
    }
    roles.commit();
    return n;
}

// The inline kernel for this call, if one reproduces it: returns how many of
// the samples it filtered (from the first on), leaving the rest to the general
// path. A call with a quantizer that does not describe its format runs none.
// A history, if given, is told of every sample filtered.
template <class Variant>
std::int32_t inlineLattice(typename Variant::State* y, typename Variant::State* states,
                           const typename Variant::Coefficient* lattice,
                           const typename Variant::Sample* x, std::int32_t coefficientCount,
                           std::int32_t sampleCount, SampleHistory* history = nullptr) {
    if (coefficientCount <= 0 || sampleCount <= 0) return 0;
    InlineRoles roles;
    if (!roles.bind()) return 0;
    if (FixedCodeArithmetic<>::applies(roles)) {
        return withFixedCodeArithmetic(roles, [&]<class A>() {
            A a(roles);
            return runInline<A, Variant>(a, roles, y, states, lattice, x, coefficientCount,
                                         sampleCount, history);
        });
    }
    if (DoubleArithmetic<>::applies(roles)) {
        return withDoubleArithmetic(roles, [&]<class A>(A& a) {
            return runInline<A, Variant>(a, roles, y, states, lattice, x, coefficientCount,
                                         sampleCount, history);
        });
    }
    if (WideArithmetic::applies(roles)) {
        return withWideArithmetic(roles, [&]<class A>(A& a) {
            return runInline<A, Variant>(a, roles, y, states, lattice, x, coefficientCount,
                                         sampleCount, history);
        });
    }
    return 0;
}

}  // namespace tarvolin::fast
