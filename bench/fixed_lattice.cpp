#include "fixed_lattice.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace bench {
namespace {

// v / 2^shift rounded by the rule, for shift in [1, 62].
template <RoundingMode R>
[[gnu::always_inline]] inline std::int64_t roundShift(std::int64_t v, int shift) {
    const std::int64_t half = std::int64_t{1} << (shift - 1);
    const std::int64_t step = std::int64_t{1} << shift;
    if constexpr (R == RoundingMode::floor) {
        return v >> shift;
    } else if constexpr (R == RoundingMode::ceil) {
        return (v + step - 1) >> shift;
    } else if constexpr (R == RoundingMode::zero) {
        return (v + ((v >> 63) & (step - 1))) >> shift;
    } else if constexpr (R == RoundingMode::nearestAway) {
        return (v + half - static_cast<std::int64_t>(v < 0)) >> shift;
    } else {
        const std::int64_t odd = (v >> shift) & 1;
        return (v + half - 1 + odd) >> shift;
    }
}

// One quantizer: its word and overflow mode, and what it records.
struct Quantizer {
    std::int64_t lowest = 0;
    std::int64_t highest = 0;
    std::uint64_t mask = 0;
    bool wrap = false;
    FixedStats stats{.min = HUGE_VAL, .max = -HUGE_VAL};

    explicit Quantizer(const FixedRoleFormat& f) : wrap(f.wrap) {
        if (f.word < 2 || f.word > 62) throw std::invalid_argument("word out of range");
        lowest = -(std::int64_t{1} << (f.word - 1));
        highest = (std::int64_t{1} << (f.word - 1)) - 1;
        mask = (std::uint64_t{1} << f.word) - 1;
    }

    FixedStats finished() const {
        FixedStats s = stats;
        s.seen = s.calls != 0;
        if (!s.seen) s.min = s.max = 0.0;
        return s;
    }
};

// A place where values of one fraction are quantized by one quantizer: the
// shift from their fraction to the format's, and the least and greatest code
// handed in there, which become the quantizer's min and max as values once the
// call is done (codes of one fraction compare as their values do).
// Its counts are its own, kept where a loop that works on a copy of the site
// holds them in registers: counting into memory shared by several sites would
// chain every quantization to the last.
template <RoundingMode R>
struct Site {
    Quantizer* q;
    int shift;  // > 0: rounded right by that many bits, else shifted left
    int from;
    std::int64_t lowest, highest;
    std::uint64_t mask;
    bool wrap;
    FixedStats counts;
    std::int64_t least = std::numeric_limits<std::int64_t>::max();
    std::int64_t greatest = std::numeric_limits<std::int64_t>::min();

    Site(Quantizer& quantizer, int fromFraction, int to)
        : q(&quantizer),
          shift(fromFraction - to),
          from(fromFraction),
          lowest(quantizer.lowest),
          highest(quantizer.highest),
          mask(quantizer.mask),
          wrap(quantizer.wrap) {
        if (shift > 62 || shift < -62) throw std::invalid_argument("fractions too far apart");
    }

    // Adds the counts and the codes' range to the quantizer's.
    void finish() const {
        FixedStats& s = q->stats;
        s.calls += counts.calls;
        s.overflows += counts.overflows;
        s.underflows += counts.underflows;
        if (least > greatest) return;
        s.min = std::min(s.min, std::ldexp(static_cast<double>(least), -from));
        s.max = std::max(s.max, std::ldexp(static_cast<double>(greatest), -from));
    }

    [[gnu::always_inline]] std::int64_t operator()(std::int64_t v) {
        FixedStats& s = counts;
        ++s.calls;
        least = v < least ? v : least;
        greatest = v > greatest ? v : greatest;
        const std::int64_t code =
            shift > 0 ? roundShift<R>(v, shift)
                      : static_cast<std::int64_t>(static_cast<std::uint64_t>(v) << -shift);
        s.underflows += static_cast<std::uint64_t>((code == 0) & (v != 0));
        if (!wrap) [[likely]] {
            const std::int64_t saturated = std::clamp(code, lowest, highest);
            s.overflows += static_cast<std::uint64_t>(saturated != code);
            return saturated;
        }
        const std::uint64_t residue = static_cast<std::uint64_t>(code) & mask;
        const auto wrapped = static_cast<std::int64_t>(
            residue > static_cast<std::uint64_t>(highest) ? residue | ~mask : residue);
        s.overflows += static_cast<std::uint64_t>(wrapped != code);
        return wrapped;
    }
};

// The fractions every value lives at: states and the forward value at S
// (fine enough for samples and sums), products at P, path sums formed at T.
struct Fractions {
    int state, product, pathSum, coefficientTimesMultiplicand;

    explicit Fractions(const FixedLatticeFormats& f)
        : state(std::max(f.sampleFraction, f.sum.fraction)),
          product(f.product.fraction),
          pathSum(std::max(state, product)),
          coefficientTimesMultiplicand(f.coefficientFraction + f.multiplicand.fraction) {}
};

inline std::int64_t up(std::int64_t v, int bits) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(v) << bits);
}

// The three roles' quantizers and the sites they quantize at.
template <RoundingMode R>
struct Roles {
    Quantizer multiplicand, product, sum;
    Fractions at;
    Site<R> stateToMultiplicand, productOf, pathSum, partialSum;

    explicit Roles(const FixedLatticeFormats& f)
        : multiplicand(f.multiplicand),
          product(f.product),
          sum(f.sum),
          at(f),
          stateToMultiplicand(multiplicand, at.state, f.multiplicand.fraction),
          productOf(product, at.coefficientTimesMultiplicand, f.product.fraction),
          pathSum(sum, at.pathSum, f.sum.fraction),
          partialSum(sum, at.product, f.sum.fraction) {}

    FixedLatticeStats stats() {
        for (const Site<R>* site : {&stateToMultiplicand, &productOf, &pathSum, &partialSum}) {
            site->finish();
        }
        return {multiplicand.finished(), product.finished(), sum.finished()};
    }
};

template <RoundingMode R>
FixedLatticeStats realLattice(std::span<double> y, std::span<double> states,
                              std::span<const std::int64_t> k, std::span<const std::int64_t> x,
                              const FixedLatticeFormats& formats) {
    Roles<R> r(formats);
    const Fractions& at = r.at;
    // The sites as locals, their counts in registers.
    Site<R> multiplicand = r.stateToMultiplicand, product = r.productOf, pathSum = r.pathSum,
            partialSum = r.partialSum;
    const std::size_t m = k.size();
    const int toPathSum = at.pathSum - at.state;
    const int productToPathSum = at.pathSum - at.product;
    const int sumToState = at.state - formats.sum.fraction;
    const int sampleToState = at.state - formats.sampleFraction;
    std::vector<std::int64_t> s(m + 1);
    for (std::size_t i = 0; i <= m; ++i) s[i] = std::llround(std::ldexp(states[i], at.state));
    for (std::size_t n = 0; n < x.size(); ++n) {
        std::int64_t f = up(x[n], sampleToState);
        std::int64_t g = f;
        for (std::size_t i = 0; i < m; ++i) {
            const std::int64_t fi = f;
            const std::int64_t t = s[i];
            s[i] = g;
            const std::int64_t forward = product(k[i] * multiplicand(t));
            f = up(pathSum(up(fi, toPathSum) + up(forward, productToPathSum)), sumToState);
            const std::int64_t backward = product(k[i] * multiplicand(fi));
            g = up(pathSum(up(t, toPathSum) + up(backward, productToPathSum)), sumToState);
        }
        y[n] = std::ldexp(static_cast<double>(f), -at.state);
    }
    for (std::size_t i = 0; i <= m; ++i)
        states[i] = std::ldexp(static_cast<double>(s[i]), -at.state);
    r.stateToMultiplicand = multiplicand;
    r.productOf = product;
    r.pathSum = pathSum;
    r.partialSum = partialSum;
    return r.stats();
}

using Complex = std::complex<std::int64_t>;

template <RoundingMode R>
FixedLatticeStats complexLattice(std::span<std::complex<double>> y,
                                 std::span<std::complex<double>> states, std::span<const Complex> k,
                                 std::span<const Complex> x, const FixedLatticeFormats& formats) {
    Roles<R> r(formats);
    const Fractions& at = r.at;
    // The sites as locals, their counts in registers.
    Site<R> multiplicand = r.stateToMultiplicand, product = r.productOf, pathSum = r.pathSum,
            partialSum = r.partialSum;
    const std::size_t m = k.size();
    const int toPathSum = at.pathSum - at.state;
    const int sumToState = at.state - formats.sum.fraction;
    const int partialToPathSum = at.pathSum - formats.sum.fraction;
    const int sampleToState = at.state - formats.sampleFraction;
    auto code = [&](double v) { return std::llround(std::ldexp(v, at.state)); };
    auto value = [&](std::int64_t c) { return std::ldexp(static_cast<double>(c), -at.state); };
    // a + c * b with c's imaginary part given (negated for the conjugate),
    // quantized in the stage's order: re(b), im(b), the four partial
    // products, their difference and sum, then the two path sums.
    auto step = [&](Complex a, std::int64_t cRe, std::int64_t cIm, Complex b) {
        const std::int64_t bRe = multiplicand(b.real());
        const std::int64_t bIm = multiplicand(b.imag());
        const std::int64_t p1 = product(cRe * bRe);
        const std::int64_t p2 = product(cIm * bIm);
        const std::int64_t productRe = partialSum(p1 - p2);
        const std::int64_t p3 = product(cRe * bIm);
        const std::int64_t p4 = product(cIm * bRe);
        const std::int64_t productIm = partialSum(p3 + p4);
        const std::int64_t re = pathSum(up(a.real(), toPathSum) + up(productRe, partialToPathSum));
        const std::int64_t im = pathSum(up(a.imag(), toPathSum) + up(productIm, partialToPathSum));
        return Complex(up(re, sumToState), up(im, sumToState));
    };
    std::vector<Complex> s(m + 1);
    for (std::size_t i = 0; i <= m; ++i) s[i] = {code(states[i].real()), code(states[i].imag())};
    for (std::size_t n = 0; n < x.size(); ++n) {
        Complex f(up(x[n].real(), sampleToState), up(x[n].imag(), sampleToState));
        Complex g = f;
        for (std::size_t i = 0; i < m; ++i) {
            const Complex fi = f;
            const Complex t = s[i];
            s[i] = g;
            f = step(fi, k[i].real(), k[i].imag(), t);
            g = step(t, k[i].real(), -k[i].imag(), fi);
        }
        y[n] = {value(f.real()), value(f.imag())};
    }
    for (std::size_t i = 0; i <= m; ++i) states[i] = {value(s[i].real()), value(s[i].imag())};
    r.stateToMultiplicand = multiplicand;
    r.productOf = product;
    r.pathSum = pathSum;
    r.partialSum = partialSum;
    return r.stats();
}

RoundingMode sharedRounding(const FixedLatticeFormats& f) {
    if (f.product.rounding != f.multiplicand.rounding ||
        f.sum.rounding != f.multiplicand.rounding) {
        throw std::invalid_argument("the hand-written lattice takes one rounding for all roles");
    }
    return f.multiplicand.rounding;
}

// The body for the formats' rounding, each compiled for its rule alone.
template <class Body>
FixedLatticeStats withRounding(const FixedLatticeFormats& f, Body&& body) {
    switch (sharedRounding(f)) {
        case RoundingMode::nearestAway:
            return body.template operator()<RoundingMode::nearestAway>();
        case RoundingMode::nearestEven:
            return body.template operator()<RoundingMode::nearestEven>();
        case RoundingMode::floor:
            return body.template operator()<RoundingMode::floor>();
        case RoundingMode::ceil:
            return body.template operator()<RoundingMode::ceil>();
        case RoundingMode::zero:
            return body.template operator()<RoundingMode::zero>();
    }
    throw std::invalid_argument("unknown rounding");
}

}  // namespace

FixedLatticeStats fixedLattice(std::span<double> y, std::span<double> states,
                               std::span<const std::int64_t> k, std::span<const std::int64_t> x,
                               const FixedLatticeFormats& formats) {
    return withRounding(formats,
                        [&]<RoundingMode R>() { return realLattice<R>(y, states, k, x, formats); });
}

FixedLatticeStats fixedLattice(std::span<std::complex<double>> y,
                               std::span<std::complex<double>> states, std::span<const Complex> k,
                               std::span<const Complex> x, const FixedLatticeFormats& formats) {
    return withRounding(
        formats, [&]<RoundingMode R>() { return complexLattice<R>(y, states, k, x, formats); });
}

}  // namespace bench
