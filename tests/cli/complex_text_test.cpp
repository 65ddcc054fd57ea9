/*
 * Checks that number tokens and doubles convert into each other without loss. The tables feed
 * fixed tokens to parseNumber and compare the parts and the complex flag, or expect an empty
 * result for a malformed token. The round-trip tests go the other way: a double is formatted, the
 * text is parsed, and the bit patterns are compared, since == cannot tell 0 from -0 or match a NaN
 * with itself. A change to the text form therefore has to be made in the formatters and the parser
 * together.
 */
#include "complex_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace tarvolin::cli {
namespace {

// The flag is kept apart from im because "0+0i" is complex though its imaginary part is zero,
// while "0" is real.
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
    // These comparisons use ==, so infinities match but the sign of a zero is not checked here.
    // "1e400" is accepted and overflows to infinity instead of being refused.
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
    // The tokens cover near misses: "1+2" lacks the imaginary unit, "2i+1" has its parts in the
    // wrong order, "1e" has no exponent digits, and blanks at either end are not trimmed.
    for (const char* token : {"", "+", "-", "abc", "1.5+", "1+2", "+-1", "1--2i", "2i+1", "1ii",
                              "1 ", " 1", "1,2", "0x10", "1+2k", "ij", "1e"}) {
        SCOPED_TRACE(token);
        EXPECT_FALSE(parseNumber(token).has_value());
    }
}

TEST(FormatNumber, WritesComplexAsAPlusBi) {
    EXPECT_EQ(formatComplex(1.5, 2), "1.5+2i");
    EXPECT_EQ(formatComplex(1.5, -2), "1.5-2i");
    // The sign of a negative zero has to reach the text, or reading it back would give +0.
    EXPECT_EQ(formatComplex(0, -0.0), "0-0i");
    EXPECT_EQ(formatReal(0.1), "0.1");
    EXPECT_EQ(formatReal(-INFINITY), "-inf");
}

std::uint64_t bitsOf(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

// Every double, written and read again, keeps its bits (NaN keeps its sign).
TEST(FormatNumber, ReadsBackToTheSameBits) {
    // A fixed seed makes a failure repeatable, because the standard defines the output sequence of
    // mt19937_64.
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
        // Random bits can form a NaN, and those have their own checks below.
        if (!std::isnan(value)) values.push_back(value);
    }
    // Neighbours are paired as real and imaginary part, so n values give n - 1 pairs and the last
    // value serves only as an imaginary part.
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

// NaNs other than the default one carry their 52-bit fraction field in the
// text, so that payloads and signalling NaNs read back to the same bits.
TEST(FormatNumber, WritesNanPayloadsThatReadBackToTheSameBits) {
    // The hexadecimal number is the whole fraction field, quiet bit included: 0x7ff8000000000123
    // gives 0x8000000000123, not 0x123. The bare "nan" is kept for the fraction with just the
    // quiet bit set.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0x7ff8000000000000, "nan"},
        {0xfff8000000000000, "-nan"},
        {0x7ff0000000000001, "nan(0x1)"},
        {0xfff0000000000001, "-nan(0x1)"},
        {0x7ff8000000000123, "nan(0x8000000000123)"},
        {0x7fffffffffffffff, "nan(0xfffffffffffff)"},
        {0x7ff4000000000000, "nan(0x4000000000000)"},
    };
    for (const auto& [bits, text] : cases) {
        SCOPED_TRACE(text);
        const double value = std::bit_cast<double>(bits);
        EXPECT_EQ(formatReal(value), text);
        auto parsed = parseNumber(text);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(bitsOf(parsed->re), bits);
        // As an imaginary part the NaN follows another number and precedes the unit, so its sign
        // and parentheses must still be parsed correctly there.
        auto complex = parseNumber(formatComplex(1, value));
        ASSERT_TRUE(complex);
        EXPECT_EQ(bitsOf(complex->im), bits);
    }
    // A fraction of zero is infinity and one beyond 52 bits no NaN at all.
    for (const char* token :
         {"nan(0x0)", "nan(0x10000000000000)", "nan(0x)", "nan(1)", "nan(0x1"}) {
        EXPECT_FALSE(parseNumber(token).has_value()) << token;
    }
}

}  // namespace
}  // namespace tarvolin::cli
