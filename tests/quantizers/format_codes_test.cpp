// Codes and values of fixed and float formats against each format's own
// definition, written here: two's complement words scaled by 2^-F, and
// sign * 2^(e - bias) * (1 + f / 2^M) with IEEE 754's zeros, subnormals,
// infinities and NaN; binary16, bfloat16, binary32 and binary64 also against
// the hardware's own types.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tarvolin/host/format_codes.h"

namespace tarvolin {
namespace {

// Builds formats from their spec text, turns words into doubles with valueOf and back with codeOf,
// and holds the results against a second computation in long double. The table in formatCases
// drives the round trip from word to value to word, with sameValue as the judge of equality. The
// later tests take the hardware's types, integer codes, values and formats that must be refused,
// and the printed form of words. A refusal is expected as a CodeError, which can come from
// formatNamed itself or from the conversion called after it.
CodeFormat formatNamed(const std::string& spec) {
    return codeFormat(parseQuantizerSpec(spec));
}

// Fixed point by its definition: the word read as a W-bit two's complement (or
// unsigned) integer, times 2^-F, in long double.
long double fixedDefinition(std::uint64_t word, int width, int fraction, bool isSigned) {
    // The widest fixed words in the table have 53 bits, so this conversion is exact even where
    // long double is no wider than double.
    long double integer = static_cast<long double>(word);
    // A set top bit weighs -2^(W-1) instead of +2^(W-1), a difference of 2^W: at W = 8, 0x80 reads
    // as 128 - 256 = -128. At W = 1 the word 1 is 1 - 2 = -1.
    if (isSigned && word >= (std::uint64_t{1} << (width - 1))) {
        integer -= std::pow(2.0L, static_cast<long double>(width));
    }
    // A negative F scales up: with F = -3 the signed 8-bit word 0x7f stands for 127 * 8 = 1016.
    return integer * std::pow(2.0L, static_cast<long double>(-fraction));
}

// Float by its definition, in long double.
long double floatDefinition(std::uint64_t word, int exponentBits, int fractionBits) {
    // With no fraction bits this is word % 1 = 0, so a format such as float:2:0 has infinities at
    // its top exponent but no NaN.
    const std::uint64_t fraction = word % (std::uint64_t{1} << fractionBits);
    const std::uint64_t exponent = (word >> fractionBits) % (std::uint64_t{1} << exponentBits);
    const bool negative = (word >> (fractionBits + exponentBits)) & 1;
    // In half, 0x3c00 splits into fraction 0 and exponent 15; the bias is 2^4 - 1 = 15, so the
    // value is 2^0 * 1 = 1.
    const long double bias = std::pow(2.0L, exponentBits - 1) - 1;
    const long double scale = std::pow(2.0L, fractionBits);
    long double magnitude = 0;
    if (exponent == (std::uint64_t{1} << exponentBits) - 1) {
        magnitude = fraction == 0 ? std::numeric_limits<long double>::infinity()
                                  : std::numeric_limits<long double>::quiet_NaN();
    } else if (exponent == 0) {
        // Exponent field 0 drops the leading 1 but keeps the exponent of the smallest normal
        // values, so the spacing stays even down to zero. In half, word 1 is 2^-14 * 1/1024 =
        // 2^-24.
        magnitude = std::pow(2.0L, 1 - bias) * (static_cast<long double>(fraction) / scale);
    } else {
        magnitude = std::pow(2.0L, static_cast<long double>(exponent) - bias) *
                    (1 + static_cast<long double>(fraction) / scale);
    }
    // Negating the magnitude gives -0 for the word whose sign bit alone is set; sameValue relies
    // on that sign.
    return negative ? -magnitude : magnitude;
}

// NaN is unequal to itself, so it is settled first, without regard to its sign. The signbit test
// separates -0 from +0, which == calls equal. Widening the double loses nothing, so a wrongly
// rounded result cannot hide.
bool sameValue(double actual, long double expected) {
    if (std::isnan(expected)) return std::isnan(actual);
    return static_cast<long double>(actual) == expected &&
           std::signbit(actual) == std::signbit(expected);
}

struct FormatCase {
    std::string spec;
    std::vector<std::uint64_t> words;  // boundary words; all words for narrow formats
};

// The width must stay below 64, or the shift is undefined; the widest use here is 16 bits, 65536
// words.
std::vector<std::uint64_t> allWords(int width) {
    std::vector<std::uint64_t> words;
    for (std::uint64_t word = 0; word < (std::uint64_t{1} << width); ++word) words.push_back(word);
    return words;
}

const std::vector<FormatCase>& formatCases() {
    static const std::vector<FormatCase> cases = {
        {"q15", allWords(16)},
        {"fixed:1:0", allWords(1)},
        {"fixed:5:2,unsigned", allWords(5)},
        {"fixed:8:10", allWords(8)},
        {"fixed:8:-3", allWords(8)},
        {"q31", {0, 1, 0x7fffffff, 0x80000000, 0xffffffff, 0x12345678, 0xdeadbeef}},
        {"fixed:53:52", {0, 1, (1ull << 52) - 1, 1ull << 52, (1ull << 53) - 1}},
        {"fixed:53:0,unsigned", {0, 1, (1ull << 53) - 1}},
        {"half", allWords(16)},
        {"bfloat16", allWords(16)},
        {"float:4:3", allWords(8)},
        {"float:2:0", allWords(3)},
        {"single",
         {0, 1, 0x007fffff, 0x00800000, 0x3f800000, 0x7f7fffff, 0x7f800000, 0x7fc00000, 0x80000000,
          0x80000001, 0xff800000}},
        {"double",
         {0, 1, 0x000fffffffffffff, 0x0010000000000000, 0x3ff0000000000000, 0x7fefffffffffffff,
          0x7ff0000000000000, 0x7ff8000000000000, 0x8000000000000000, 0xfff0000000000000}},
    };
    return cases;
}

// ASSERT rather than EXPECT ends the test at the first bad word, so a broken 16-bit format does
// not report 65536 failures.
TEST(FormatCodes, EveryWordDecodesByTheFormatsDefinitionAndCodesBack) {
    for (const FormatCase& format : formatCases()) {
        SCOPED_TRACE(format.spec);
        const CodeFormat codes = formatNamed(format.spec);
        const QuantizerSpec& spec = codes.spec;
        for (std::uint64_t word : format.words) {
            SCOPED_TRACE(word);
            const double value = valueOf(word, codes);
            const long double expected =
                codes.isFloat
                    ? floatDefinition(word, spec.floating.exponent, spec.floating.mantissa)
                    : fixedDefinition(word, spec.fixed.word, spec.fixed.fraction, codes.isSigned);
            ASSERT_TRUE(sameValue(value, expected)) << value << " != " << expected;
            if (std::isnan(value)) {
                // NaN codes as the quiet NaN of its sign.
                const int m = spec.floating.mantissa;
                const std::uint64_t exponentOnes = (std::uint64_t{1} << spec.floating.exponent) - 1;
                // The sign comes from the word, so this also checks that valueOf and codeOf carry
                // a NaN's sign, which sameValue leaves out.
                const std::uint64_t sign = word & (std::uint64_t{1} << (codes.width - 1));
                // Many NaN words fold into one per sign: in half, 0x7c01 comes back as 31 << 10 |
                // 1 << 9 = 0x7e00. A NaN needs a nonzero fraction, so m is at least 1 here and the
                // shift by m - 1 is valid.
                ASSERT_EQ(codeOf(value, codes),
                          sign | exponentOnes << m | std::uint64_t{1} << (m - 1));
            } else {
                ASSERT_EQ(codeOf(value, codes), word);
            }
        }
    }
}

TEST(FormatCodes, HardwareFormatsAgreeWithTheHardwaresTypes) {
    const CodeFormat half = formatNamed("half");
    const CodeFormat brain = formatNamed("bfloat16");
    // The counter is wider than the words: a 16-bit one would wrap to 0 before reaching the bound.
    for (std::uint32_t word = 0; word < 0x10000; ++word) {
        const auto binary16 = std::bit_cast<_Float16>(static_cast<std::uint16_t>(word));
        EXPECT_TRUE(sameValue(valueOf(word, half), static_cast<double>(binary16))) << word;
        // A bfloat16 word is the upper half of a binary32 word, so 0x3f80 becomes 0x3f800000,
        // which is 1.0f.
        const float truncated = std::bit_cast<float>(word << 16);
        EXPECT_TRUE(sameValue(valueOf(word, brain), static_cast<double>(truncated))) << word;
    }
    const CodeFormat single = formatNamed("single");
    for (float value : {1.5f, -0.0f, 1e-45f, -3.4e38f, std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(codeOf(value, single), std::bit_cast<std::uint32_t>(value)) << value;
    }
    const CodeFormat binary64 = formatNamed("double");
    for (double value : {0.1, -5e-324, 1.7976931348623157e308, -2.5}) {
        EXPECT_EQ(codeOf(value, binary64), std::bit_cast<std::uint64_t>(value)) << value;
    }
}

// wordOfCode takes a code either as the signed integer or as the raw word, so -1 and 0xffff give
// the same q15 word. One step past either end, -32769 or 0x10000, throws; an unsigned format has
// no negative codes at all.
TEST(FormatCodes, SignedCodesAreTheIntegersTheWordsStandFor) {
    const CodeFormat q15 = formatNamed("q15");
    EXPECT_EQ(signedCode(0x8000, q15), -32768);
    EXPECT_EQ(signedCode(0x7fff, q15), 32767);
    EXPECT_EQ(signedCode(0xffff, q15), -1);
    EXPECT_EQ(wordOfCode(-1, q15), 0xffffu);
    EXPECT_EQ(wordOfCode(-32768, q15), 0x8000u);
    EXPECT_EQ(wordOfCode(0xffff, q15), 0xffffu);
    EXPECT_THROW(wordOfCode(-32769, q15), CodeError);
    EXPECT_THROW(wordOfCode(0x10000, q15), CodeError);
    const CodeFormat unsignedByte = formatNamed("fixed:8:0,unsigned");
    EXPECT_EQ(signedCode(0xff, unsignedByte), 255);
    EXPECT_THROW(wordOfCode(-1, unsignedByte), CodeError);
    EXPECT_THROW(valueOf(0x100, unsignedByte), CodeError);
}

TEST(FormatCodes, ValuesOutsideTheFormatHaveNoCode) {
    struct Case {
        std::string spec;
        double value;
        std::string says;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Worked values: 0.3 * 2^15 = 9830.4 is no integer, and 1.0 would be code 32768, one above the
    // top. For half, whose largest value is 65504, 65520 needs 11 fraction bits, and 2^-25 is half
    // the smallest subnormal.
    for (const Case& c : std::vector<Case>{
             {"q15", 0.3, "not a multiple of 2^-15"},
             {"q15", 1.0, "beyond the word's range"},
             {"q15", -1.0 - 0x1p-15, "beyond the word's range"},
             {"q15", nan, "fixed point has no NaN"},
             {"q15", -inf, "fixed point has no infinity"},
             {"fixed:8:0,unsigned", -1.0, "beyond the word's range"},
             {"fixed:8:-3", 4.0, "not a multiple of 2^3"},
             {"fixed:8:-3", 0x1p-1074, "not a multiple of 2^3"},  // scales to 0
             {"half", 131072.0, "beyond the largest value"},
             {"half", 65520.0, "more than 10 fraction bits"},
             {"half", 0x1p-25, "more than 10 fraction bits"},
             {"half", 1.0 + 0x1p-11, "more than 10 fraction bits"},
             {"float:5:0", nan, "has no NaN"},
         }) {
        SCOPED_TRACE(c.spec + " " + std::to_string(c.value));
        try {
            codeOf(c.value, formatNamed(c.spec));
            ADD_FAILURE() << "coded";
        } catch (const CodeError& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(codeOf(-0.0, formatNamed("q15")), 0u);  // fixed point's one zero
}

TEST(FormatCodes, FormatsWithoutCodesAreNamed) {
    // The last two words would fit in 64 bits, but their values do not fit in doubles: 63
    // significant bits exceed 53, and a 15-bit exponent reaches far beyond 2^1023.
    for (const auto& [spec, says] :
         std::vector<std::pair<std::string, std::string>>{{"exact", "has no codes"},
                                                          {"trim:24", "has no codes"},
                                                          {"float:8:60", "69-bit words"},
                                                          {"fixed:64:63", "not doubles"},
                                                          {"float:15:40", "not doubles"}}) {
        try {
            formatNamed(spec);
            ADD_FAILURE() << spec;
        } catch (const CodeError& error) {
            EXPECT_NE(std::string(error.what()).find(says), std::string::npos) << error.what();
        }
    }
}

// Hex takes one digit for each four bits, rounded up, so 5 bits give two digits and 1 bit gives
// one; binary takes a digit per bit. Leading zeros stay, and there is no prefix.
TEST(FormatCodes, WordsAreWrittenInTheirWidth) {
    EXPECT_EQ(wordText(0x1f, 5, Radix::hex), "1f");
    EXPECT_EQ(wordText(0x1f, 5, Radix::bin), "11111");
    EXPECT_EQ(wordText(0x8000, 16, Radix::hex), "8000");
    EXPECT_EQ(wordText(1, 16, Radix::bin), "0000000000000001");
    EXPECT_EQ(wordText(0, 1, Radix::hex), "0");
    EXPECT_EQ(wordText(0xfedcba9876543210, 64, Radix::hex), "fedcba9876543210");
}

}  // namespace
}  // namespace tarvolin
