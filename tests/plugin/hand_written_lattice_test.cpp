// The bench's hand-written int64 lattice computes what the plug-in computes, to
// the bit, statistics and all: a yardstick that skipped a rounding, a counter or
// a saturation would make the plug-in look slower than the limit it is held to.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fixed_lattice.h"
#include "float_lattice.h"
#include "plugin_support.h"

namespace plugintest {
namespace {

// One row of the fixed-point table. The same formats build the plug-in's quantizers through
// quantizerOf and go unchanged to bench::fixedLattice, so both sides work from one description.
struct HandWrittenCase {
    std::string name;
    bench::FixedLatticeFormats formats;
    double amplitude;  // of the Q15 samples; beyond 1 the multiplicands saturate
};

// Leaving out wrap means the role saturates; quantizerOf turns the flag into the matching
// FixedOverflow value.
bench::FixedRoleFormat role(int word, int fraction, RoundingMode rounding, bool wrap = false) {
    return {word, fraction, rounding, wrap};
}

const std::vector<HandWrittenCase>& handWrittenCases() {
    constexpr auto away = RoundingMode::nearestAway;
    constexpr auto even = RoundingMode::nearestEven;
    // The rows differ in rounding, overflow mode, word length and amplitude. At amplitude 1.5
    // about a third of the samples lie beyond 1 in magnitude, so the overflow rule of a 16:15
    // multiplicand is really exercised; at 0.5 no sample reaches its ends.
    static const std::vector<HandWrittenCase> cases = {
        {"q15_fixed32_30", {role(16, 15, away), role(32, 30, away), role(32, 30, away)}, 0.5},
        {"q15_q31_q31", {role(16, 15, away), role(32, 31, away), role(32, 31, away)}, 0.5},
        {"q15_fixed32_29", {role(16, 15, away), role(32, 29, away), role(32, 29, away)}, 0.5},
        {"saturating", {role(16, 15, away), role(32, 30, away), role(32, 30, away)}, 1.5},
        {"wrapping",
         {role(16, 15, even, true), role(24, 22, even, true), role(20, 17, even, true)},
         1.5},
        {"floor",
         {role(12, 11, RoundingMode::floor), role(20, 17, RoundingMode::floor),
          role(20, 17, RoundingMode::floor)},
         1.2},
        {"ceil",
         {role(16, 15, RoundingMode::ceil), role(32, 28, RoundingMode::ceil),
          role(24, 20, RoundingMode::ceil, true)},
         0.9},
        {"towardZero",
         {role(16, 15, RoundingMode::zero), role(32, 30, RoundingMode::zero),
          role(32, 30, RoundingMode::zero)},
         1.5},
    };
    return cases;
}

// The working precision of 64 bits leaves room above the table's formats: a coefficient code of at
// most 31130 in magnitude times a 16-bit multiplicand code fits in 32 bits, so the product is
// still exact when its quantizer rounds it.
std::shared_ptr<Quantizer> quantizerOf(const bench::FixedRoleFormat& f) {
    FixedFormat format;
    format.word = f.word;
    format.fraction = f.fraction;
    format.rounding = f.rounding;
    format.overflow = f.wrap ? FixedOverflow::wrap : FixedOverflow::saturate;
    return makeFixedQuantizer(format, 64u);
}

// Expects a quantizer that has served exactly one call. Its tallies carry on from call to call
// while the bench's cover a single run, so a reused quantizer would fail here even with equal
// outputs.
void expectSameStats(const Quantizer& q, const bench::FixedStats& s, const char* role) {
    const QuantizerStats& p = q.stats();
    EXPECT_EQ(p.calls, s.calls) << role;
    EXPECT_EQ(p.overflows, s.overflows) << role;
    EXPECT_EQ(p.underflows, s.underflows) << role;
    EXPECT_EQ(p.seen, s.seen) << role;
    // Equal as values: -0 and +0 are one zero here (the codes have no sign).
    EXPECT_EQ(p.min, s.min) << role;
    EXPECT_EQ(p.max, s.max) << role;
    // The counter is held to the overflows alone; underflows are compared above and do not enter
    // it.
    EXPECT_EQ(static_cast<std::uint64_t>(q.counter()), s.overflows) << role;
}

// A uniform value as an integer count of 2^-15, halves rounded away from zero. The code is not
// clamped to 16 bits: amplitude 1.5 gives up to 49152, past 32767, and bringing it into range is
// left to the multiplicand format under test.
std::int64_t q15Code(std::mt19937& rng, double amplitude) {
    return std::llround(std::uniform_real_distribution<double>(-amplitude, amplitude)(rng) * 32768);
}

// Draws integer codes, gives the plug-in their exact doubles and the bench the codes themselves,
// then compares outputs, final states and the statistics of each role.
TEST(HandWrittenLattice, ComputesWhatThePluginComputes) {
    const unsigned seed = std::random_device{}();
    // The seed is new on each run, so a failure can be repeated only from this trace. One
    // generator serves all rows in turn: adding or moving a row changes the data that a seed gives
    // to the rows after it.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    constexpr std::size_t m = 6, n = 400;
    for (const HandWrittenCase& c : handWrittenCases()) {
        SCOPED_TRACE(c.name);
        for (const bool complex : {false, true}) {
            SCOPED_TRACE(complex ? "complex" : "real");
            std::vector<std::complex<std::int64_t>> k(m), x(n);
            // Braces evaluate left to right, so the real part is always drawn before the imaginary
            // one and a seed gives the same values everywhere the distribution does. Coefficient
            // parts stay below 1 in magnitude whatever the row's amplitude.
            for (auto& v : k) v = {q15Code(rng, 0.95), complex ? q15Code(rng, 0.95) : 0};
            for (auto& v : x)
                v = {q15Code(rng, c.amplitude), complex ? q15Code(rng, c.amplitude) : 0};
            // Codes become doubles without rounding, since they are far below 2^53 and ldexp only
            // moves the exponent: 16384 becomes 0.5, 49152 becomes 1.5. Any difference found later
            // therefore comes from the arithmetic, not from the inputs.
            auto part = [](const auto& values, auto get) {
                std::vector<double> out;
                for (const auto& v : values) out.push_back(std::ldexp(double(get(v)), -15));
                return out;
            };
            auto re = [](const auto& v) { return v.real(); };
            auto im = [](const auto& v) { return v.imag(); };
            const Data kData = complex ? column(part(k, re), part(k, im)) : column(part(k, re));
            const Data xData = complex ? column(part(x, re), part(x, im)) : column(part(x, re));
            // A lattice of m stages has m + 1 states, here 7 for 6 stages.
            const std::vector<double> zeros(m + 1, 0.0);
            const Data zData = complex ? column(zeros, zeros) : column(zeros);

            // Made anew for each row and each of the real and complex runs, so that the tallies
            // start empty.
            const auto mq = quantizerOf(c.formats.multiplicand);
            const auto pq = quantizerOf(c.formats.product);
            const auto sq = quantizerOf(c.formats.sum);
            // The four multiplicand slots share one object, so their values land in one tally, as
            // in the bench's single multiplicand statistic.
            const auto outputs = makeCall(kData, xData, zData, {mq, mq, mq, mq, pq, sq}).run(2);
            const Data y = fromHost(outputs[0].get());
            const Data z = fromHost(outputs[1].get());

            bench::FixedLatticeStats stats;
            if (complex) {
                std::vector<std::complex<double>> hy(n), hz(m + 1);
                stats = bench::fixedLattice(hy, hz, k, x, c.formats);
                for (std::size_t i = 0; i < n; ++i) {
                    // A wrong sample usually spoils the states that later samples use, so the
                    // first mismatch ends the test instead of reporting hundreds that follow from
                    // it.
                    ASSERT_EQ(y.real[i], hy[i].real()) << "y re " << i;
                    ASSERT_EQ(y.imag[i], hy[i].imag()) << "y im " << i;
                }
                for (std::size_t i = 0; i <= m; ++i) {
                    EXPECT_EQ(z.real[i], hz[i].real()) << "state re " << i;
                    EXPECT_EQ(z.imag[i], hz[i].imag()) << "state im " << i;
                }
            } else {
                // The real lattice takes plain integers; the imaginary parts dropped here were all
                // set to zero above.
                std::vector<std::int64_t> kr, xr;
                for (const auto& v : k) kr.push_back(v.real());
                for (const auto& v : x) xr.push_back(v.real());
                std::vector<double> hy(n), hz(m + 1);
                stats = bench::fixedLattice(hy, hz, kr, xr, c.formats);
                for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(y.real[i], hy[i]) << "y " << i;
                for (std::size_t i = 0; i <= m; ++i) EXPECT_EQ(z.real[i], hz[i]) << "state " << i;
            }
            expectSameStats(*mq, stats.multiplicand, "multiplicand");
            expectSameStats(*pq, stats.product, "product");
            expectSameStats(*sq, stats.sum, "sum");
        }
    }
}

struct HandWrittenFloatCase {
    std::string name;
    bench::FloatLatticeFormats formats;
    double amplitude;  // of the samples and coefficients' scale
};

// binary16, bfloat16 and others, on moderate values, on values that overflow
// binary16 and on values deep in its subnormal range.
const std::vector<HandWrittenFloatCase>& handWrittenFloatCases() {
    // The largest finite binary16 value is 65504, so samples up to 40000 fit but a sum of two of
    // them may not. Its normal range starts at 2^-14, about 6.1e-5, and its subnormals are 2^-24
    // apart, so 3e-6 is only about 50 steps from zero.
    static const std::vector<HandWrittenFloatCase> cases = {
        {"binary16", {{5, 10}, {5, 10}, {5, 10}}, 0.5},
        {"bfloat16", {{8, 7}, {8, 7}, {8, 7}}, 0.5},
        {"mixed", {{5, 10}, {8, 23}, {6, 16}}, 0.7},
        {"binary16Overflowing", {{5, 10}, {5, 10}, {5, 10}}, 40000.0},
        {"binary16Subnormal", {{5, 10}, {5, 10}, {5, 10}}, 3e-6},
    };
    return cases;
}

// Works at 53 bits, the significand of a double. A full 53-bit coefficient times an 11-bit
// binary16 multiplicand can need 64 bits, so a product may round to 53 bits before its format
// rounds it again, and the bench must reproduce both roundings.
std::shared_ptr<Quantizer> quantizerOf(const bench::FloatRoleFormat& f) {
    FloatFormat format;
    format.exponent = f.exponent;
    format.mantissa = f.mantissa;
    return makeFloatQuantizer(format, 53u);
}

TEST(HandWrittenLattice, FloatFormatsComputeWhatThePluginComputes) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    constexpr std::size_t m = 6, n = 400;
    // Full doubles, not multiples of 2^-15 as in the fixed-point test, so products and sums have
    // low bits to round.
    auto draw = [&](double amplitude) {
        return std::uniform_real_distribution<double>(-amplitude, amplitude)(rng);
    };
    for (const HandWrittenFloatCase& c : handWrittenFloatCases()) {
        SCOPED_TRACE(c.name);
        for (const bool complex : {false, true}) {
            SCOPED_TRACE(complex ? "complex" : "real");
            std::vector<std::complex<double>> k(m), x(n);
            // Only the samples follow the row's amplitude; coefficient parts are drawn within 0.95
            // in every row.
            for (auto& v : k) v = {draw(0.95), complex ? draw(0.95) : 0.0};
            for (auto& v : x) v = {draw(c.amplitude), complex ? draw(c.amplitude) : 0.0};
            std::vector<double> kr, ki, xr, xi;
            for (const auto& v : k) kr.push_back(v.real()), ki.push_back(v.imag());
            for (const auto& v : x) xr.push_back(v.real()), xi.push_back(v.imag());
            const std::vector<double> zeros(m + 1, 0.0);
            const Data kData = complex ? column(kr, ki) : column(kr);
            const Data xData = complex ? column(xr, xi) : column(xr);
            const Data zData = complex ? column(zeros, zeros) : column(zeros);
            const auto mq = quantizerOf(c.formats.multiplicand);
            const auto pq = quantizerOf(c.formats.product);
            const auto sq = quantizerOf(c.formats.sum);
            const auto outputs = makeCall(kData, xData, zData, {mq, mq, mq, mq, pq, sq}).run(2);
            const Data y = fromHost(outputs[0].get());
            const Data z = fromHost(outputs[1].get());
            // Compares bits, so -0 and +0 differ, which EXPECT_EQ would let pass. Two NaNs match
            // whatever their sign or payload; they can arise once sums overflow, as infinity minus
            // infinity.
            auto same = [](double a, double b) {
                return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) ||
                       (std::isnan(a) && std::isnan(b));
            };
            bench::FixedLatticeStats stats;
            if (complex) {
                std::vector<std::complex<double>> hy(n), hz(m + 1);
                stats = bench::floatLattice(hy, hz, k, x, c.formats);
                for (std::size_t i = 0; i < n; ++i) {
                    ASSERT_TRUE(same(y.real[i], hy[i].real())) << "y re " << i;
                    ASSERT_TRUE(same(y.imag[i], hy[i].imag())) << "y im " << i;
                }
                for (std::size_t i = 0; i <= m; ++i) {
                    EXPECT_TRUE(same(z.real[i], hz[i].real())) << "state re " << i;
                    EXPECT_TRUE(same(z.imag[i], hz[i].imag())) << "state im " << i;
                }
            } else {
                std::vector<double> hy(n), hz(m + 1);
                stats = bench::floatLattice(hy, hz, kr, xr, c.formats);
                for (std::size_t i = 0; i < n; ++i)
                    ASSERT_TRUE(same(y.real[i], hy[i])) << "y " << i;
                for (std::size_t i = 0; i <= m; ++i) {
                    EXPECT_TRUE(same(z.real[i], hz[i])) << "state " << i;
                }
            }
            // Here min and max are compared as values, so the sign of a zero is checked in the
            // outputs and states but not in the statistics.
            expectSameStats(*mq, stats.multiplicand, "multiplicand");
            expectSameStats(*pq, stats.product, "product");
            expectSameStats(*sq, stats.sum, "sum");
        }
    }
}

}  // namespace
}  // namespace plugintest
