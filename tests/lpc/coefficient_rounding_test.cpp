// Rounding coefficients with the host's quantizers, against the formats'
// definitions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tarvolin/host/lpc.h"
#include "tarvolin/host/quantizers.h"

namespace {

using namespace tarvolin::lpc;

constexpr double q15 = 1.0 / 32768.0;

TEST(CoefficientRounding, FixedPointRoundsToTheNearestCodeAndSaturates) {
    auto quantizer = makeFixedQuantizer(FixedFormat{});  // Q15, nearest, saturate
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
    const std::vector<double> given = {0.1, -0.7};
    const QuantizedCoefficients result = quantizeCoefficients(*quantizer, given);
    // 0.1 in binary16 is 0x2E66 = 1638 * 2^-14; -0.7 is -(1434 * 2^-11).
    EXPECT_EQ(result.values[0], 1638.0 / 16384.0);
    EXPECT_EQ(result.values[1], -1434.0 / 2048.0);
    EXPECT_EQ(result.largestChange,
              std::max(std::abs(result.values[0] - 0.1), std::abs(result.values[1] + 0.7)));
}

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
