// Rounding coefficients with the host's quantizers, against the formats'
// definitions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tarvolin/host/lpc.h"
#include "tarvolin/host/quantizers.h"

namespace {

using namespace tarvolin;
using namespace tarvolin::lpc;

// The step of the Q15 format, 2^-15. As a power of two it scales doubles exactly, so the expected
// values below can be compared with ==.
constexpr double q15 = 1.0 / 32768.0;

TEST(CoefficientRounding, FixedPointRoundsToTheNearestCodeAndSaturates) {
    auto quantizer = makeFixedQuantizer(FixedFormat{});  // Q15, nearest, saturate
    // 0.3 is 9830.4 steps and rounds to code 9830. The last value is exactly 2.5 steps, a tie that
    // goes to 3. -1.0 is the lowest code, -32768, and so fits without an overflow, while 0.99999
    // is about 32767.67 steps, rounds to 32768 and is clamped to 32767.
    const std::vector<double> given = {0.3, -0.79797, 0.99999, -1.0, -1.5, 5 * q15 / 2};
    const QuantizedCoefficients result = quantizeCoefficients(*quantizer, given);
    ASSERT_EQ(result.values.size(), given.size());
    double largest = 0.0;
    for (std::size_t i = 0; i < given.size(); ++i) {
        // Nearest code, ties away from zero, clamped to [-1, 1 - 2^-15].
        const double code = std::clamp(std::round(given[i] / q15), -32768.0, 32767.0);
        EXPECT_EQ(result.values[i], code * q15) << given[i];
        largest = std::max(largest, std::abs(code * q15 - given[i]));
    }
    EXPECT_EQ(result.largestChange, largest);
    EXPECT_EQ(result.largestChange, 0.5);  // -1.5 saturates to -1
    EXPECT_EQ(quantizer->stats().calls, given.size());
    EXPECT_EQ(quantizer->stats().overflows, 2u);  // 0.99999 rounds to 1, and -1.5
}

TEST(CoefficientRounding, FloatFormatsKeepTheirSignificantBits) {
    auto quantizer = makeFloatQuantizer(FloatFormat{5, 10});  // binary16
    // Ten stored fraction bits give 11 significant ones, so the step depends on the size of the
    // value: 0.1 * 2^14 = 1638.4 rounds to 1638, and 0.7 * 2^11 = 1433.6 rounds to 1434.
    const std::vector<double> given = {0.1, -0.7};
    const QuantizedCoefficients result = quantizeCoefficients(*quantizer, given);
    // 0.1 in binary16 is 0x2E66 = 1638 * 2^-14; -0.7 is -(1434 * 2^-11).
    EXPECT_EQ(result.values[0], 1638.0 / 16384.0);
    EXPECT_EQ(result.values[1], -1434.0 / 2048.0);
    EXPECT_EQ(result.largestChange,
              std::max(std::abs(result.values[0] - 0.1), std::abs(result.values[1] + 0.7)));
}

// A NaN compares false with everything, so a plain running maximum could skip it and report no
// change. largestChange has to carry it through instead.
TEST(CoefficientRounding, ExactLeavesCoefficientsAndANaNShowsInTheChange) {
    auto quantizer = makeExactQuantizer();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QuantizedCoefficients result =
        quantizeCoefficients(*quantizer, std::vector<double>{0.25, nan, -0.5});
    EXPECT_EQ(result.values[0], 0.25);
    EXPECT_TRUE(std::isnan(result.values[1]));
    EXPECT_TRUE(std::isnan(result.largestChange));
}

}  // namespace

namespace {

// A resonant AR(2) signal whose order-2 analysis has k_0 close to -1.
std::vector<double> resonantSignal() {
    // The seed is fixed, so every run analyses the same 400 samples. The recursion has k_1 = 0.95
    // and k_0 = -1.9 / 1.95, about -0.974; the estimates from the samples come close to these.
    std::vector<double> x(400);
    std::uint64_t state = 12345;
    double y1 = 0.0;
    double y2 = 0.0;
    for (double& value : x) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top 53 bits of the state, scaled by 2^-53, give a value in [0, 1), which the
        // subtraction centres on zero.
        const double noise = static_cast<double>(state >> 11) * 0x1p-53 - 0.5;
        value = noise + 1.9 * y1 - 0.95 * y2;
        y2 = y1;
        y1 = value;
    }
    return x;
}

TEST(AnalysisRounding, ExactRoundingKeepsTheAnalysis) {
    const std::vector<double> x = resonantSignal();
    Analysis analysis = analyze(x, 6, Window::hann, Framing{100, 50});
    // quantizeAnalysis changes the analysis in place, so the comparison needs a copy taken
    // beforehand.
    const Analysis original = analysis;
    auto exact = makeExactQuantizer();
    EXPECT_EQ(quantizeAnalysis(analysis, *exact), 0.0);
    for (std::size_t i = 0; i < analysis.frames.size(); ++i) {
        const Prediction& before = original.frames[i];
        const Prediction& after = analysis.frames[i];
        // The reflection coefficients must be untouched to the last bit. The polynomial is
        // computed anew from them and the gain from that, so those two are compared with a
        // tolerance.
        EXPECT_EQ(after.reflection, before.reflection);
        for (std::size_t j = 0; j < after.polynomial.size(); ++j) {
            EXPECT_NEAR(after.polynomial[j], before.polynomial[j], 1e-12);
        }
        // The gain of the optimal predictor, computed from a and r directly.
        EXPECT_NEAR(after.gainDb, before.gainDb, 1e-8) << "frame " << i;
        EXPECT_EQ(after.stable, before.stable);
    }
}

TEST(AnalysisRounding, RoundedCoefficientsCarryTheirOwnPolynomialGainAndFlag) {
    const std::vector<double> x = resonantSignal();
    Analysis analysis = analyze(x, 2, Window::rectangular, Framing{});
    const Prediction original = analysis.frames[0];
    // These bounds make sure the rounding below does what the test needs. With three fraction bits
    // the neighbours are -0.9375 and -1, whose midpoint is -0.96875, so anything between -1 and
    // -0.97 goes to -1.
    ASSERT_GT(original.reflection[0], -1.0);
    ASSERT_LT(original.reflection[0], -0.97);
    // Three stored fraction bits: k_0 near -0.97 rounds to -1, which is not stable.
    auto coarse = makeFloatQuantizer(FloatFormat{4, 3});
    const double change = quantizeAnalysis(analysis, *coarse);
    const Prediction& rounded = analysis.frames[0];
    EXPECT_EQ(rounded.reflection[0], -1.0);
    EXPECT_FALSE(rounded.stable);
    // Exact equality holds because the polynomial must be rebuilt from the rounded coefficients,
    // not rounded separately.
    EXPECT_EQ(rounded.polynomial, reflectionToPolynomial(rounded.reflection));
    EXPECT_EQ(change, std::max(std::abs(rounded.reflection[0] - original.reflection[0]),
                               std::abs(rounded.reflection[1] - original.reflection[1])));
    // A rounded predictor predicts worse than the optimal one.
    EXPECT_LT(rounded.gainDb, original.gainDb);
    // The gain is measured against the signal's original autocorrelation, since rounding changes
    // the predictor and not the signal.
    EXPECT_EQ(rounded.gainDb, predictionGainDb(original.autocorrelation, rounded.polynomial));
}

}  // namespace
