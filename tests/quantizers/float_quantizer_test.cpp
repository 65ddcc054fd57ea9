/*
 * Compares floating-point quantizers with two independent judges: exact rational arithmetic
 * through floatReference, and the processor's own conversions to narrower types. Worked examples
 * pin the reference first; the grid and random tests then send their inputs through expectFloat,
 * which compares value, sign of zero and counters. The hardware tests skip the reference and
 * compare plain doubles, over the whole double range and close to the limits of the format. A last
 * test checks a product too large for a double.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "number_values.h"
#include "rational_reference.h"
#include "reference_check.h"
#include "tarvolin/host/quantizer_spec.h"
#include "tarvolin/host/quantizers.h"

using namespace tarvolin;

namespace {

// mantissa counts the stored bits, without the leading one. With 5 exponent and 10 mantissa bits
// the bias is 15, the largest value is 65504, the smallest normal 2^-14 and the smallest subnormal
// 2^-24.
FloatFormat floatFormat(int exponent, int mantissa,
                        RoundingMode rounding = RoundingMode::nearestEven,
                        FloatOverflow overflow = FloatOverflow::infinity, bool subnormals = true) {
    FloatFormat format;
    format.exponent = exponent;
    format.mantissa = mantissa;
    format.rounding = rounding;
    format.overflow = overflow;
    format.subnormals = subnormals;
    return format;
}

// Unlike the fixed-point reference, this one also takes the sign of a zero input, because a
// floating-point result keeps it.
void expectFloat(const FloatFormat& format, const TestInput& input) {
    SCOPED_TRACE(makeFloatQuantizer(format)->describe() + " of " + input.value.get_str());
    expectReference([&] { return makeFloatQuantizer(format); }, input,
                    floatReference(input.value, input.negativeZero, format),
                    CounterCounts::overflows);
}

// The sign of an infinity is held in its kind; the rational and the flag stay at 0 and false so
// that whole values compare equal.
const ExactValue plusInfinity{ExactValue::Kind::positiveInfinity, 0, false};
const ExactValue minusInfinity{ExactValue::Kind::negativeInfinity, 0, false};

struct WorkedCase {
    FloatFormat format;
    mpq_class input;
    // Not a plain rational, since a result may be an infinity or a negative zero.
    ExactValue expected;
    // Tells whether the value, rounded as if the exponent had no limit, passes the largest finite
    // one. Toward zero, 65535 rounds to 65504 without overflow, while 1000000 is cut down to 65504
    // and counts.
    bool overflow;
    bool underflow;
};

// The rounding mode decides what an overflow gives: rounding up sends 1000000 to infinity but
// -1000000 to -65504, and saturation returns the largest finite value in either case. Among
// subnormals, 3 * 2^-25 is one and a half steps of 2^-24 and goes to the even second step, 2^-23.
// With 2 exponent bits and no mantissa bits the positive finite values are 1 and 2, so 3 lies
// midway between 2 and 4 and overflows.
TEST(FloatQuantizer, WorkedExamples) {
    using R = RoundingMode;
    using O = FloatOverflow;
    const FloatFormat half = floatFormat(5, 10);
    // Flushing is decided after rounding to full precision: 2^-14 - 2^-26 is a tie that rounds up
    // to the smallest normal and is kept, while 2^-15 stays below it and becomes zero.
    const FloatFormat halfFlush = floatFormat(5, 10, R::nearestEven, O::infinity, false);
    const std::vector<WorkedCase> cases = {
        {half, 1, finiteValue(1), false, false},
        {half, 65504, finiteValue(65504), false, false},
        {half, mpq_class(655199, 10), finiteValue(65504), false, false},
        {half, 65520, plusInfinity, true, false},  // the tie rounds to even: 2^16
        {half, -65520, minusInfinity, true, false},
        {floatFormat(5, 10, R::zero), 1000000, finiteValue(65504), true, false},
        {floatFormat(5, 10, R::zero), 65535, finiteValue(65504), false, false},
        {floatFormat(5, 10, R::ceil), 1000000, plusInfinity, true, false},
        {floatFormat(5, 10, R::ceil), -1000000, finiteValue(-65504), true, false},
        {floatFormat(5, 10, R::floor), 1000000, finiteValue(65504), true, false},
        {floatFormat(5, 10, R::floor), -1000000, minusInfinity, true, false},
        {floatFormat(5, 10, R::nearestEven, O::saturate), 1000000, finiteValue(65504), true, false},
        {floatFormat(5, 10, R::ceil, O::saturate), -1000000, finiteValue(-65504), true, false},
        {half, pow2(-24), finiteValue(pow2(-24)), false, false},
        {half, pow2(-25), finiteValue(0), false, true},
        {half, -pow2(-25), finiteValue(0, true), false, true},
        {half, pow2(-25) + pow2(-40), finiteValue(pow2(-24)), false, false},
        {half, 3 * pow2(-25), finiteValue(pow2(-23)), false, false},
        {floatFormat(5, 10, R::ceil), pow2(-30), finiteValue(pow2(-24)), false, false},
        {floatFormat(5, 10, R::floor), -pow2(-30), finiteValue(-pow2(-24)), false, false},
        {floatFormat(5, 10, R::zero), pow2(-30), finiteValue(0), false, true},
        {halfFlush, pow2(-15), finiteValue(0), false, true},
        {halfFlush, -pow2(-15), finiteValue(0, true), false, true},
        {halfFlush, pow2(-14), finiteValue(pow2(-14)), false, false},
        {halfFlush, pow2(-14) - pow2(-26), finiteValue(pow2(-14)), false, false},
        {floatFormat(8, 7), 1 + pow2(-8), finiteValue(1), false, false},
        {floatFormat(8, 7), 1 + 3 * pow2(-8), finiteValue(1 + pow2(-6)), false, false},
        {floatFormat(2, 0), mpq_class(1, 2), finiteValue(0), false, true},
        {floatFormat(2, 0), mpq_class(3, 2), finiteValue(2), false, false},
        {floatFormat(2, 0), 3, plusInfinity, true, false},
        {floatFormat(8, 23), mpq_class(1, 10), finiteValue(mpq_class(static_cast<double>(0.1f))),
         false, false},
    };
    for (const WorkedCase& c : cases) {
        SCOPED_TRACE(makeFloatQuantizer(c.format)->describe() + " of " + c.input.get_str());
        const ReferenceResult reference = floatReference(c.input, false, c.format);
        ASSERT_EQ(reference.value, c.expected);
        ASSERT_EQ(reference.overflow, c.overflow);
        ASSERT_EQ(reference.underflow, c.underflow);
        // Values such as 1/10 have no finite binary form. When no path can hold the input, the row
        // still checks the reference but runs no quantizer.
        if (!pathsFor(c.input).empty()) {
            expectReference([&] { return makeFloatQuantizer(c.format); }, {c.input}, reference,
                            CounterCounts::overflows);
        }
    }
}

// Inputs at the places that matter for a format: around the largest finite
// value, the smallest normal and the smallest subnormal, ties in the middle of
// the range, and ties missed by a bit far below a double's precision.
std::vector<mpq_class> interestingInputs(const FloatFormat& format) {
    // Also the exponent of the top binade: 15 for 5 exponent bits, which makes topUlp 2^(15 - 10)
    // = 32 for a 10-bit mantissa.
    const long bias = (1l << (format.exponent - 1)) - 1;
    const mpq_class max = floatMax(format);
    const mpq_class topUlp = pow2(bias - format.mantissa);
    const mpq_class minNormal = pow2(1 - bias);
    // The smallest subnormal, and also the spacing of all values below the smallest normal.
    const mpq_class tiny = pow2(1 - bias - format.mantissa);
    const mpq_class oneUlp = pow2(-format.mantissa);
    // A relative offset applied to half a step. For a 10-bit mantissa it moves 1 + 2^-11 by 2^-56,
    // which a double near 1 cannot show, so an early rounding to 53 bits would turn the near miss
    // into a tie.
    const mpq_class fine = pow2(-45);
    const mpq_class half(1, 2);
    // max + topUlp / 2 is the boundary of overflow for rounding to nearest, 65520 for half
    // precision. 1 - oneUlp / 4 is a tie too, because the spacing halves below 1. minNormal - tiny
    // / 2 is midway between two subnormal steps but exact at full precision, so the result depends
    // on whether subnormals are enabled.
    const std::vector<mpq_class> magnitudes = {
        1,
        1 + oneUlp * half,
        1 + 3 * oneUlp * half,
        1 + oneUlp * half * (1 + fine),
        1 + oneUlp * half * (1 - fine),
        1 - oneUlp / 4,
        max,
        max + topUlp * half,
        max + topUlp * half * (1 - fine),
        max + topUlp,
        max * 2,
        max * 1024,
        minNormal,
        minNormal * (1 - oneUlp * half),
        minNormal - tiny * half,
        minNormal - tiny,
        tiny,
        tiny * half,
        tiny * half * (1 + fine),
        tiny * 3 * half,
        tiny / 4,
        tiny / 1024,
    };
    std::vector<mpq_class> inputs;
    for (const mpq_class& magnitude : magnitudes) {
        inputs.push_back(magnitude);
        // Both signs are needed because rounding up and rounding down treat them oppositely.
        inputs.push_back(-magnitude);
    }
    return inputs;
}

TEST(FloatQuantizer, AgreesWithExactArithmeticOnEveryModeAndPath) {
    // 11 and 52 are the field widths of a double; the neighbours {11, 53} and {12, 52} exceed it
    // by one bit of mantissa or of exponent, and {15, 112} exceeds it in both.
    const std::vector<std::pair<int, int>> shapes = {{2, 0},   {3, 1},   {4, 3},   {5, 10},
                                                     {8, 7},   {8, 23},  {11, 20}, {11, 52},
                                                     {11, 53}, {12, 52}, {8, 60},  {15, 112}};
    const RoundingMode roundings[] = {RoundingMode::nearestEven, RoundingMode::zero,
                                      RoundingMode::ceil, RoundingMode::floor};
    for (const auto& [exponent, mantissa] : shapes) {
        for (const RoundingMode rounding : roundings) {
            for (const FloatOverflow overflow :
                 {FloatOverflow::infinity, FloatOverflow::saturate}) {
                for (const bool subnormals : {true, false}) {
                    const FloatFormat format =
                        floatFormat(exponent, mantissa, rounding, overflow, subnormals);
                    for (const mpq_class& input : interestingInputs(format)) {
                        expectFloat(format, {input});
                    }
                    expectFloat(format, {0, true});
                    expectFloat(format, {0, false});
                }
            }
        }
    }
}

TEST(FloatQuantizer, RandomValuesAgreeWithExactArithmetic) {
    const std::uint32_t seed = 977;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 random(seed);
    auto pick = [&](long lo, long hi) {
        return std::uniform_int_distribution<long>(lo, hi)(random);
    };
    for (int trial = 0; trial < 3000; ++trial) {
        const FloatFormat format =
            floatFormat(static_cast<int>(pick(2, 15)), static_cast<int>(pick(0, 70)),
                        tarvolin::floatRoundingNames[pick(0, 3)].value,
                        static_cast<FloatOverflow>(pick(0, 1)), pick(0, 1) == 1);
        const long bias = (1l << (format.exponent - 1)) - 1;
        // Starts four binades below the smallest subnormal, where results round to zero or to one
        // step, and ends two above the top binade, where they overflow.
        const long binadeExponent = pick(-bias - format.mantissa - 3, bias + 2);
        const int bits = pick(0, 1) == 1 ? 53 : 150;
        // Starting from 1 keeps the leading bit set, so the mantissa has exactly the chosen number
        // of bits and the scaled value lies between 2^binadeExponent and twice that.
        mpz_class mantissa = 1;
        for (int b = 1; b < bits; ++b) mantissa = 2 * mantissa + static_cast<long>(random() & 1);
        mpq_class value = mpq_class(mantissa) * pow2(binadeExponent - bits + 1);
        // The limit of 60 keeps the shifts and the doubling below within a 64-bit long. For a
        // 2-bit mantissa the draw is 4 to 7, and 5 gives 5.5 quarters of the binade's base, midway
        // between two neighbours. Below the smallest normal the real spacing is coarser, so the
        // value need not be a tie there.
        if (format.mantissa <= 60 && pick(0, 3) == 0) {
            // An exact tie between two values of the binade.
            value =
                (mpq_class(2 * pick(1l << format.mantissa, (2l << format.mantissa) - 1) + 1) / 2) *
                pow2(binadeExponent - format.mantissa);
        }
        if (pick(0, 1) == 1) value = -value;
        SCOPED_TRACE("trial " + std::to_string(trial));
        expectFloat(format, {value});
        if (HasFailure()) return;
    }
}

// Doubles spread over the whole double range: random bit patterns, finite only.
std::vector<double> randomDoubles(std::uint64_t seed, int count) {
    std::mt19937_64 random(seed);
    std::vector<double> values;
    while (static_cast<int>(values.size()) < count) {
        // Random bits make the exponent field uniform, so about one value in seven falls within
        // the range of a float; doublesAround supplies the denser sample near the limits.
        const std::uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // Drops infinities and NaNs, whose exponent field is all ones. They are about one pattern
        // in 2048, so the loop soon reaches its count.
        if (std::isfinite(value)) values.push_back(value);
    }
    return values;
}

// Doubles near a format's range, where rounding, subnormals and overflow happen.
std::vector<double> doublesAround(std::uint64_t seed, int count, int lowExponent,
                                  int highExponent) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    std::uniform_int_distribution<int> exponent(lowExponent, highExponent);
    std::vector<double> values;
    for (int i = 0; i < count; ++i) {
        const double value = std::ldexp(mantissa(random), exponent(random));
        // Signs alternate, so an even count holds as many negative values as positive ones.
        values.push_back(i % 2 == 0 ? value : -value);
    }
    return values;
}

// Hardware conversion as the second opinion: static_cast rounds to nearest, ties
// to even, with subnormals, and overflows to infinity.
template <typename Hardware>
void expectHardwareConversion(const FloatFormat& format, const std::vector<double>& values) {
    for (const double input : values) {
        // Widening back to double is exact for the types used here, so the only rounding is the
        // one under test.
        const double expected = static_cast<double>(static_cast<Hardware>(input));
        for (const NumberPath path : {NumberPath::hardwareDouble, NumberPath::forced53}) {
            number value = makeNumber(input, path);
            const auto quantizer = makeFloatQuantizer(format);
            quantizer->quantize(value);
            const double result = value.todouble();
            // The signs are compared separately because == treats -0.0 and 0.0 as equal, and an
            // underflow must keep its sign.
            ASSERT_TRUE(result == expected && std::signbit(result) == std::signbit(expected))
                << pathName(path) << ": " << std::hexfloat << input << " gave " << result
                << ", hardware " << expected;
            // The inputs are finite, so an infinite expectation can only come from overflow. The
            // quantizer is new for each value, so its counter is 0 or 1.
            ASSERT_EQ(quantizer->counter(), std::isinf(expected) ? 1 : 0) << std::hexfloat << input;
        }
    }
}

TEST(FloatQuantizer, Binary32MatchesHardwareFloat) {
    const std::uint64_t seed = 32;
    SCOPED_TRACE("seed " + std::to_string(seed));
    expectHardwareConversion<float>(floatFormat(8, 23), randomDoubles(seed, 20000));
    // Exponents run from below half the smallest subnormal, 2^-150, to above the largest float,
    // just under 2^128.
    expectHardwareConversion<float>(floatFormat(8, 23), doublesAround(seed, 20000, -152, 129));
}

#ifdef __FLT16_MAX__
TEST(FloatQuantizer, Binary16MatchesHardwareHalf) {
    const std::uint64_t seed = 16;
    SCOPED_TRACE("seed " + std::to_string(seed));
    expectHardwareConversion<_Float16>(floatFormat(5, 10), randomDoubles(seed, 20000));
    // The same margins for half precision, whose smallest subnormal is 2^-24 and whose values end
    // just below 2^16.
    expectHardwareConversion<_Float16>(floatFormat(5, 10), doublesAround(seed, 20000, -27, 17));
}
#endif

// Conversion to double changes nothing, so each value must come back equal, subnormals and signs
// included, and the counter must stay at 0.
TEST(FloatQuantizer, Binary64LeavesDoublesUnchanged) {
    const std::uint64_t seed = 64;
    SCOPED_TRACE("seed " + std::to_string(seed));
    expectHardwareConversion<double>(floatFormat(11, 52), randomDoubles(seed, 5000));
}

}  // namespace

// Values made at a wide-exponent format's own precision keep their products
// beyond the double range, so the quantizer sees the overflow and saturates.
TEST(FloatQuantizer, WideExponentProductsOverflowInTheFormat) {
    FloatFormat format;
    format.exponent = 11;
    format.mantissa = 10;
    format.overflow = FloatOverflow::saturate;
    const auto quantizer = makeFloatQuantizer(format);
    // Takes its precision from the quantizer, because the product must be held in a form with a
    // wider exponent than a double's.
    number big(0.0, quantizer->precision(), false);
    big = std::ldexp(1.0, 1000);
    // The exact product is 2^2000. As a double it would already be infinite before the quantizer
    // saw it.
    number product = big * big;
    quantizer->quantize(product);
    EXPECT_EQ(product.todouble(), std::ldexp(2.0 - std::ldexp(1.0, -10), 1023));
    EXPECT_EQ(quantizer->counter(), 1);
}
