// The bench's hand-written int64 lattice computes what the plug-in computes, to
// the bit, statistics and all: a yardstick that skipped a rounding, a counter or
// a saturation would make the plug-in look slower than the limit it is held to.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fixed_lattice.h"
#include "plugin_support.h"

namespace plugintest {
namespace {

struct HandWrittenCase {
    std::string name;
    bench::FixedLatticeFormats formats;
    double amplitude;  // of the Q15 samples; beyond 1 the multiplicands saturate
};

bench::FixedRoleFormat role(int word, int fraction, RoundingMode rounding, bool wrap = false) {
    return {word, fraction, rounding, wrap};
}

const std::vector<HandWrittenCase>& handWrittenCases() {
    constexpr auto away = RoundingMode::nearestAway;
    constexpr auto even = RoundingMode::nearestEven;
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

std::shared_ptr<Quantizer> quantizerOf(const bench::FixedRoleFormat& f) {
    FixedFormat format;
    format.word = f.word;
    format.fraction = f.fraction;
    format.rounding = f.rounding;
    format.overflow = f.wrap ? FixedOverflow::wrap : FixedOverflow::saturate;
    return makeFixedQuantizer(format, 64u);
}

void expectSameStats(const Quantizer& q, const bench::FixedStats& s, const char* role) {
    const QuantizerStats& p = q.stats();
    EXPECT_EQ(p.calls, s.calls) << role;
    EXPECT_EQ(p.overflows, s.overflows) << role;
    EXPECT_EQ(p.underflows, s.underflows) << role;
    EXPECT_EQ(p.seen, s.seen) << role;
    // Equal as values: -0 and +0 are one zero here (the codes have no sign).
    EXPECT_EQ(p.min, s.min) << role;
    EXPECT_EQ(p.max, s.max) << role;
    EXPECT_EQ(static_cast<std::uint64_t>(q.counter()), s.overflows) << role;
}

std::int64_t q15Code(std::mt19937& rng, double amplitude) {
    return std::llround(std::uniform_real_distribution<double>(-amplitude, amplitude)(rng) * 32768);
}

TEST(HandWrittenLattice, ComputesWhatThePluginComputes) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    constexpr std::size_t m = 6, n = 400;
    for (const HandWrittenCase& c : handWrittenCases()) {
        SCOPED_TRACE(c.name);
        for (const bool complex : {false, true}) {
            SCOPED_TRACE(complex ? "complex" : "real");
            std::vector<std::complex<std::int64_t>> k(m), x(n);
            for (auto& v : k) v = {q15Code(rng, 0.95), complex ? q15Code(rng, 0.95) : 0};
            for (auto& v : x)
                v = {q15Code(rng, c.amplitude), complex ? q15Code(rng, c.amplitude) : 0};
            auto part = [](const auto& values, auto get) {
                std::vector<double> out;
                for (const auto& v : values) out.push_back(std::ldexp(double(get(v)), -15));
                return out;
            };
            auto re = [](const auto& v) { return v.real(); };
            auto im = [](const auto& v) { return v.imag(); };
            const Data kData = complex ? column(part(k, re), part(k, im)) : column(part(k, re));
            const Data xData = complex ? column(part(x, re), part(x, im)) : column(part(x, re));
            const std::vector<double> zeros(m + 1, 0.0);
            const Data zData = complex ? column(zeros, zeros) : column(zeros);

            const auto mq = quantizerOf(c.formats.multiplicand);
            const auto pq = quantizerOf(c.formats.product);
            const auto sq = quantizerOf(c.formats.sum);
            const auto outputs = makeCall(kData, xData, zData, {mq, mq, mq, mq, pq, sq}).run(2);
            const Data y = fromHost(outputs[0].get());
            const Data z = fromHost(outputs[1].get());

            bench::FixedLatticeStats stats;
            if (complex) {
                std::vector<std::complex<double>> hy(n), hz(m + 1);
                stats = bench::fixedLattice(hy, hz, k, x, c.formats);
                for (std::size_t i = 0; i < n; ++i) {
                    ASSERT_EQ(y.real[i], hy[i].real()) << "y re " << i;
                    ASSERT_EQ(y.imag[i], hy[i].imag()) << "y im " << i;
                }
                for (std::size_t i = 0; i <= m; ++i) {
                    EXPECT_EQ(z.real[i], hz[i].real()) << "state re " << i;
                    EXPECT_EQ(z.imag[i], hz[i].imag()) << "state im " << i;
                }
            } else {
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

}  // namespace
}  // namespace plugintest
