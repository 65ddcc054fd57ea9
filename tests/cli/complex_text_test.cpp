#include "complex_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace tarvolin::cli {
namespace {

struct TokenCase {
    const char* token;
    double re;
    double im;
    bool complex;
};

TEST(ParseNumber, ReadsRealAndComplexSyntax) {
    const TokenCase cases[] = {
        {"0", 0, 0, false},
        {"-2.5", -2.5, 0, false},
        {"+3", 3, 0, false},
        {"1e-3", 1e-3, 0, false},
        {"1.5+2i", 1.5, 2, true},
        {"-3j", 0, -3, true},
        {"2.5-1e-3i", 2.5, -1e-3, true},
        {"1e+2+1e-2j", 100, 0.01, true},
        {"i", 0, 1, true},
        {"-i", 0, -1, true},
        {"2+i", 2, 1, true},
        {"0+0i", 0, 0, true},
        {"inf", INFINITY, 0, false},
        {"-inf-infi", -INFINITY, -INFINITY, true},
        {".5", 0.5, 0, false},
        {"1e400", INFINITY, 0, false},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.token);
        auto parsed = parseNumber(c.token);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->re, c.re);
        EXPECT_EQ(parsed->im, c.im);
        EXPECT_EQ(parsed->complex, c.complex);
    }
}

TEST(ParseNumber, RejectsWhatIsNoNumber) {
    for (const char* token : {"", "+", "-", "abc", "1.5+", "1+2", "+-1", "1--2i", "2i+1", "1ii",
                              "1 ", " 1", "1,2", "0x10", "1+2k", "ij", "1e"}) {
        SCOPED_TRACE(token);
        EXPECT_FALSE(parseNumber(token).has_value());
    }
}

TEST(FormatNumber, WritesComplexAsAPlusBi) {
    EXPECT_EQ(formatComplex(1.5, 2), "1.5+2i");
    EXPECT_EQ(formatComplex(1.5, -2), "1.5-2i");
    EXPECT_EQ(formatComplex(0, -0.0), "0-0i");
    EXPECT_EQ(formatReal(0.1), "0.1");
    EXPECT_EQ(formatReal(-INFINITY), "-inf");
}

std::uint64_t bitsOf(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

// Every double, written and read again, keeps its bits (NaN keeps its sign).
TEST(FormatNumber, ReadsBackToTheSameBits) {
    const std::uint32_t seed = 20240917;
    std::mt19937_64 random(seed);
    std::vector<double> values = {0.0,
                                  -0.0,
                                  std::numeric_limits<double>::denorm_min(),
                                  -std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::lowest(),
                                  INFINITY,
                                  -INFINITY,
                                  0.1,
                                  1.0 / 3.0};
    for (int n = 0; n < 2000; ++n) {
        double value = std::bit_cast<double>(random());
        if (!std::isnan(value)) values.push_back(value);
    }
    for (std::size_t n = 0; n + 1 < values.size(); ++n) {
        const double re = values[n];
        const double im = values[n + 1];
        auto real = parseNumber(formatReal(re));
        auto complex = parseNumber(formatComplex(re, im));
        ASSERT_TRUE(real && complex) << "seed " << seed << ", " << formatComplex(re, im);
        EXPECT_EQ(bitsOf(real->re), bitsOf(re)) << "seed " << seed << ", " << formatReal(re);
        EXPECT_EQ(bitsOf(complex->re), bitsOf(re)) << "seed " << seed;
        EXPECT_EQ(bitsOf(complex->im), bitsOf(im)) << "seed " << seed;
    }
    auto nan = parseNumber(formatComplex(-NAN, NAN));
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(nan->re) && std::signbit(nan->re));
    EXPECT_TRUE(std::isnan(nan->im) && !std::signbit(nan->im));
}

}  // namespace
}  // namespace tarvolin::cli
