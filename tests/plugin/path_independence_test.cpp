// A call's values are those of its numbers' precisions alone: the same at 53
// bits on hardware doubles as at 54 on MPFR where the values pass a double's
// range, those of binary32 at 24 bits, and the same whatever ran before and in
// either output mode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "plugin_support.h"
#include "tarvolin/host/quantizers.h"
#include "tarvolin/platform/number.h"

namespace plugintest {
namespace {

QuantizerSet exactQuantizers(std::uint32_t precision = 53) {
    QuantizerSet set;
    for (auto& quantizer : set) quantizer = makeExactQuantizer(precision);
    return set;
}

struct RangeCase {
    const char* name;
    Data coefficients;
    Data data;
    Data states;
    int role;  // the quantizer slot that is not exact
    std::shared_ptr<Quantizer> quantizer;
    std::vector<double> y;
};

std::vector<RangeCase> rangeCases() {
    FloatFormat halfSaturating;
    halfSaturating.exponent = 5;
    halfSaturating.mantissa = 10;
    halfSaturating.overflow = FloatOverflow::saturate;
    TrimFormat oneBitUp;
    oneBitUp.bits = 1;
    oneBitUp.rounding = RoundingMode::ceil;
    FixedFormat wrapping;
    wrapping.overflow = FixedOverflow::wrap;
    return {
        // 1.5e308 + 1.5e308 passes the largest double; saturated as half.
        {"sum past the largest double",
         column({1.0}),
         column({1.5e308}),
         column({1.5e308, 0.0}),
         8,
         makeFloatQuantizer(halfSaturating),
         {65504.0}},
        // 1.5e308 trimmed upwards to one bit is 2^1024; times 0.5 it is 2^1023.
        {"multiplicand past the largest double",
         column({0.5}),
         column({1.5e308, 0.0}),
         column({0.0, 0.0}),
         6,
         makeTrimQuantizer(oneBitUp),
         {1.5e308, std::ldexp(1.0, 1023)}},
        // 1e305 * 1e10 times 2^15 is a multiple of 2^16, which wraps to zero.
        {"product past the largest double, wrapped",
         column({1e305}),
         column({0.25}),
         column({1e10, 0.0}),
         7,
         makeFixedQuantizer(wrapping),
         {0.25}},
    };
}

TEST(PathIndependence, ValuesPastTheDoubleRangeReachTheQuantizers) {
    for (const RangeCase& c : rangeCases()) {
        SCOPED_TRACE(c.name);
        QuantizerSet onDoubles = exactQuantizers();
        onDoubles[static_cast<std::size_t>(c.role - 3)] = c.quantizer;
        const auto y53 = makeCall(c.coefficients, c.data, c.states, onDoubles).run(1);
        EXPECT_EQ(number::getDefaultPrecision(), 53u);
        EXPECT_EQ(fromHost(y53[0].get()), column(c.y));

        // One more bit puts every value on MPFR: the same outputs.
        QuantizerSet onMpfr = onDoubles;
        onMpfr[0] = makeExactQuantizer(54);
        const auto y54 = makeCall(c.coefficients, c.data, c.states, onMpfr).run(1);
        EXPECT_EQ(fromHost(y54[0].get()), column(c.y));
    }
}

// A product quantizer whose results need 66 bits, so that working values grow
// past their 53 bits.
CallInputs growingCall() {
    FloatFormat wide;
    wide.exponent = 5;
    wide.mantissa = 65;
    wide.rounding = RoundingMode::zero;
    QuantizerSet quantizers = exactQuantizers();
    quantizers[4] = makeFloatQuantizer(wide, 53);
    return makeCall(column({3.0, 0.5}), column({40000.0, 0.1, 0.1}), column({0.0, 0.0, 0.0}),
                    quantizers);
}

// The real lattice in a hardware type, each product and sum rounded once: what
// exact quantizers at that type's precision compute (inputs rounded to it).
template <class Real>
std::vector<double> hardwareLattice(const std::vector<double>& k, const std::vector<double>& x) {
    std::vector<Real> s(k.size() + 1, Real(0));
    std::vector<double> y;
    for (const double sample : x) {
        Real f = static_cast<Real>(sample);
        Real g = f;
        for (std::size_t i = 0; i < k.size(); ++i) {
            const Real ki = static_cast<Real>(k[i]);
            const Real old = s[i];
            s[i] = g;
            const Real fi = f;
            f = fi + ki * old;
            g = old + ki * fi;
        }
        y.push_back(static_cast<double>(f));
    }
    return y;
}

std::vector<double> doubleLattice(const std::vector<double>& k, const std::vector<double>& x) {
    return hardwareLattice<double>(k, x);
}

// A working precision of 24 bits rounds every value as binary32 does (within
// its exponent range).
TEST(PathIndependence, TwentyFourBitsComputeAsFloats) {
    const unsigned seed = 24;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> coefficient(-0.95, 0.95);
    std::uniform_real_distribution<double> sample(-1.0, 1.0);
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<double> k(1 + trial % 6);
        for (double& v : k) v = coefficient(rng);
        std::vector<double> x(40);
        for (double& v : x) v = sample(rng);
        const auto y = makeCall(column(k), column(x), column(std::vector<double>(k.size() + 1)),
                                exactQuantizers(24))
                           .run(1);
        const std::vector<double> floats = hardwareLattice<float>(k, x);
        ASSERT_EQ(fromHost(y[0].get()), column(floats)) << "trial " << trial;
        ASSERT_NE(floats, doubleLattice(k, x));
    }
}

TEST(PathIndependence, ACallGivesTheSameAfterAWiderOne) {
    const std::vector<double> k = {1.0 / 3.0, -1.0 / 7.0, 0.2};
    const std::vector<double> x = {1.0, 1.0 / 3.0, -0.1, 0.7, 1e-17, 5.0};
    const CallInputs inDoubles =
        makeCall(column(k), column(x), column({0.0, 0.0, 0.0, 0.0}), exactQuantizers());
    number::setDefaultPrecision(53, false);  // as in a fresh process
    const auto first = growingCall().run(2);
    EXPECT_EQ(fromHost(inDoubles.run(1)[0].get()), column(doubleLattice(k, x)));

    for (const std::uint32_t precision : {3000u, 600u, 3000u}) {
        SCOPED_TRACE(precision);
        makeCall(column({1.0 / 3.0, 0.1}), column({0.7, 0.2, 1.0 / 7.0}), column({0.3, 0.6, 0.0}),
                 exactQuantizers(precision))
            .run(2);
        ASSERT_EQ(number::getDefaultPrecision(), precision);
        EXPECT_EQ(fromHost(inDoubles.run(1)[0].get()), column(doubleLattice(k, x)));
        const auto after = growingCall().run(2);
        EXPECT_EQ(fromHost(after[0].get()), fromHost(first[0].get()));
        EXPECT_EQ(fromHost(after[1].get()), fromHost(first[1].get()));
    }
}

TEST(PathIndependence, TheThreeOutputModeFiltersAsTheOrdinaryOne) {
    const auto ordinary = growingCall().run(2);
    const auto three = growingCall().run(3);
    EXPECT_EQ(fromHost(three[0].get()), fromHost(ordinary[0].get()));
    // The last column of the state history is the final states.
    const Data history = fromHost(three[1].get());
    const Data states = fromHost(ordinary[1].get());
    ASSERT_EQ(history.dims, (std::vector<std::size_t>{3, 4}));
    const std::vector<double> last(history.real.end() - 3, history.real.end());
    EXPECT_EQ(column(last), states);
}

}  // namespace
}  // namespace plugintest
