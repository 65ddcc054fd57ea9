/*
 * Filters real or complex samples through a lattice in double arithmetic, rounding the
 * multiplicands, products and sums to small binary float formats by bit operations. Both overloads
 * build the three quantizers first, so a bad format throws before any output is written. They then
 * run on local copies of the quantizers and the states, and write both back after the last sample,
 * before the statistics are read. Coefficients and samples enter the arithmetic as handed in,
 * without a rounding of their own.
 */
#include "float_lattice.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace bench {
namespace {

// One quantizer's format constants and what it counted, kept in the loop's
// own copy (see Site in fixed_lattice.cpp).
struct FloatSite {
    int shift;               // 52 - M: the double's fraction bits below the format's
    std::uint64_t halfLess;  // 2^(shift - 1) - 1
    std::uint64_t kept;      // the mask of the bits kept
    double smallest;         // 2^emin, the least normal value
    double quantum;          // 2^(emin - M), the subnormals' spacing
    double inverseQuantum;
    double largest;  // the greatest finite value
    FixedStats counts{.min = HUGE_VAL, .max = -HUGE_VAL};

    explicit FloatSite(const FloatRoleFormat& f) {
        // A mantissa of 51 still leaves one bit to drop, so shift - 1 below is not negative. An
        // 11-bit exponent would make inverseQuantum infinite from a mantissa of 2 on.
        if (f.mantissa < 1 || f.mantissa > 51 || f.exponent < 2 || f.exponent > 10) {
            throw std::invalid_argument("the hand-written lattice takes float:2..10:1..51");
        }
        shift = 52 - f.mantissa;
        halfLess = (std::uint64_t{1} << (shift - 1)) - 1;
        kept = ~((std::uint64_t{1} << shift) - 1);
        // For float:5:10, emax is 15 and emin -14, so quantum is 2^-24 and largest is 65504.
        const int emax = (1 << (f.exponent - 1)) - 1;
        const int emin = 1 - emax;
        smallest = std::ldexp(1.0, emin);
        quantum = std::ldexp(1.0, emin - f.mantissa);
        inverseQuantum = std::ldexp(1.0, f.mantissa - emin);
        largest = std::ldexp(2.0 - std::ldexp(1.0, -f.mantissa), emax);
    }

    [[gnu::always_inline]] double operator()(double v) {
        FixedStats& s = counts;
        ++s.calls;
        // Extremes are taken before rounding. A NaN fails both comparisons and leaves them alone.
        s.min = v < s.min ? v : s.min;
        s.max = v > s.max ? v : s.max;
        double r;
        if (std::fabs(v) >= smallest) [[likely]] {
            const auto bits = std::bit_cast<std::uint64_t>(v);
            // Ties go to even: the added odd bit completes the half only when the last kept bit is
            // 1. A carry out of the fraction moves into the exponent, which gives the next power
            // of two. In float:5:10, 65520 is a tie above an odd 65504, becomes 65536 and so
            // overflows.
            r = std::bit_cast<double>((bits + halfLess + ((bits >> shift) & 1)) & kept);
            // An infinity handed in stays one, and is no overflow.
            if (std::fabs(r) > largest) [[unlikely]] {
                s.overflows += static_cast<std::uint64_t>(std::isfinite(v));
                r = std::copysign(HUGE_VAL, v);
            }
        } else {
            // The spacing is constant here, so scaling turns rounding into rounding to an integer,
            // with ties to even in the default rounding mode. In float:5:10, 2^-25 scales to 0.5,
            // gives 0 and counts as an underflow; a nonzero subnormal result does not.
            r = std::nearbyint(v * inverseQuantum) * quantum;
            s.underflows += static_cast<std::uint64_t>((r == 0) & (v != 0));
        }
        return r;
    }
};

struct FloatSites {
    FloatSite multiplicand, product, sum;
    explicit FloatSites(const FloatLatticeFormats& f)
        : multiplicand(f.multiplicand), product(f.product), sum(f.sum) {}

    FixedLatticeStats stats() const {
        auto done = [](FixedStats s) {
            // The infinite starting extremes must not leak out of a quantizer that was never
            // called.
            s.seen = s.calls != 0;
            if (!s.seen) s.min = s.max = 0.0;
            return s;
        };
        return {done(multiplicand.counts), done(product.counts), done(sum.counts)};
    }
};

}  // namespace

FixedLatticeStats floatLattice(std::span<double> y, std::span<double> states,
                               std::span<const double> k, std::span<const double> x,
                               const FloatLatticeFormats& formats) {
    FloatSites sites(formats);
    FloatSite multiplicand = sites.multiplicand, product = sites.product, sum = sites.sum;
    const std::size_t m = k.size();
    std::vector<double> s(states.begin(), states.end());
    for (std::size_t n = 0; n < x.size(); ++n) {
        double f = x[n];
        double g = f;
        for (std::size_t i = 0; i < m; ++i) {
            const double fi = f;
            const double t = s[i];
            // The state takes this stage's incoming g, to be read as t at the next sample; t has
            // to be saved first.
            s[i] = g;
            f = sum(fi + product(k[i] * multiplicand(t)));
            // Uses fi because f already holds this stage's output.
            g = sum(t + product(k[i] * multiplicand(fi)));
        }
        y[n] = f;
    }
    std::copy(s.begin(), s.end(), states.begin());
    // Without this copy back, stats() would see the untouched originals and report zero calls.
    sites.multiplicand = multiplicand;
    sites.product = product;
    sites.sum = sum;
    return sites.stats();
}

FixedLatticeStats floatLattice(std::span<std::complex<double>> y,
                               std::span<std::complex<double>> states,
                               std::span<const std::complex<double>> k,
                               std::span<const std::complex<double>> x,
                               const FloatLatticeFormats& formats) {
    using Complex = std::complex<double>;
    FloatSites sites(formats);
    FloatSite multiplicand = sites.multiplicand, product = sites.product, sum = sites.sum;
    // a + c * b in the stage's order: re(b), im(b), the four partial products,
    // their difference and sum, then the two path sums.
    auto step = [&](Complex a, double cRe, double cIm, Complex b) {
        // Written out by parts because each partial result needs its own rounding, which a
        // std::complex product would not give. One step makes 2 multiplicand, 4 product and 4 sum
        // calls.
        const double bRe = multiplicand(b.real());
        const double bIm = multiplicand(b.imag());
        const double p1 = product(cRe * bRe);
        const double p2 = product(cIm * bIm);
        const double productRe = sum(p1 - p2);
        const double p3 = product(cRe * bIm);
        const double p4 = product(cIm * bRe);
        const double productIm = sum(p3 + p4);
        const double re = sum(a.real() + productRe);
        const double im = sum(a.imag() + productIm);
        return Complex(re, im);
    };
    const std::size_t m = k.size();
    std::vector<Complex> s(states.begin(), states.end());
    for (std::size_t n = 0; n < x.size(); ++n) {
        Complex f = x[n];
        Complex g = f;
        for (std::size_t i = 0; i < m; ++i) {
            const Complex fi = f;
            const Complex t = s[i];
            s[i] = g;
            f = step(fi, k[i].real(), k[i].imag(), t);
            g = step(t, k[i].real(), -k[i].imag(), fi);
        }
        y[n] = f;
    }
    std::copy(s.begin(), s.end(), states.begin());
    sites.multiplicand = multiplicand;
    sites.product = product;
    sites.sum = sum;
    return sites.stats();
}

}  // namespace bench
