/*
 * Checks the trim quantizer, which rounds a number to a set count of significant bits, against
 * hand-worked results and exact rational arithmetic. Table, grid and random inputs pass through
 * trimReference to expectReference, which gets a maker instead of a quantizer, so no counts carry
 * over from one input to the next. The grid aims at ties and range limits, the random run at mixed
 * widths and exponents. One test calls a quantizer directly to watch a double outgrow the double
 * range.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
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

// The leading one counts among the bits: trim(3) leaves 1, 5/4, 3/2 and 7/4 between 1 and 2, a
// spacing of 1/4.
TrimFormat trim(int bits, RoundingMode rounding = RoundingMode::nearestEven) {
    TrimFormat format;
    format.bits = bits;
    format.rounding = rounding;
    return format;
}

// The sign of a zero travels beside the value, since a rational has no negative zero.
void expectTrim(const TrimFormat& format, const TestInput& input) {
    SCOPED_TRACE(makeTrimQuantizer(format)->describe() + " of " + input.value.get_str());
    expectReference([&] { return makeTrimQuantizer(format); }, input,
                    trimReference(input.value, input.negativeZero, format), CounterCounts::changes);
}

TEST(TrimQuantizer, WorkedExamples) {
    struct Case {
        TrimFormat format;
        mpq_class input;
        mpq_class expected;
    };
    // Rounding can carry into the next binade: with one bit, 3 lies midway between 2 and 4, codes
    // 1 and 2 in steps of 2, and the even code gives 4. The 2^-3000 entry is far below the
    // smallest double, so only a wider number can hold it.
    const std::vector<Case> cases = {
        {trim(3), mpq_class(9, 8), 1},                 // 1.001b: a tie, to even
        {trim(3), mpq_class(11, 8), mpq_class(3, 2)},  // 1.011b: a tie, to even
        {trim(3), mpq_class(-11, 8), mpq_class(-3, 2)},
        {trim(3, RoundingMode::zero), mpq_class(15, 8), mpq_class(7, 4)},
        {trim(3, RoundingMode::ceil), mpq_class(-15, 8), mpq_class(-7, 4)},
        {trim(3, RoundingMode::floor), mpq_class(-15, 8), -2},
        {trim(3, RoundingMode::ceil), mpq_class(15, 8), 2},
        {trim(1), 3, 4},
        {trim(1, RoundingMode::zero), 3, 2},
        {trim(2), pow2(-3000) * 7, pow2(-3000) * 8},
        {trim(24), 1 + pow2(-30), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(makeTrimQuantizer(c.format)->describe() + " of " + c.input.get_str());
        const ReferenceResult reference = trimReference(c.input, false, c.format);
        // Pinning the reference to the hand-worked value keeps a mistake it might share with the
        // quantizer from passing.
        ASSERT_EQ(reference.value, finiteValue(c.expected));
        expectReference([&] { return makeTrimQuantizer(c.format); }, {c.input}, reference,
                        CounterCounts::changes);
    }
}

TEST(TrimQuantizer, AgreesWithExactArithmeticOnEveryModeAndPath) {
    const mpq_class fine = pow2(-120);
    for (const int bits : {1, 2, 11, 24, 52, 53, 54, 100, 190, 500}) {
        for (const RoundingMode rounding : {RoundingMode::nearestEven, RoundingMode::zero,
                                            RoundingMode::ceil, RoundingMode::floor}) {
            const TrimFormat format = trim(bits, rounding);
            const mpq_class ulp = pow2(-bits + 1);
            const mpq_class half(1, 2);
            // With 3 bits ulp is 1/4, so the first entries are 1, the tie 9/8 that goes down to
            // even, the tie 11/8 that goes up, and 9/8 nudged to either side by 2^-120. The entry
            // 2 - ulp/2 is 15/8, a tie that carries to 2.
            const std::vector<mpq_class> magnitudes = {1,
                                                       1 + ulp * half,
                                                       1 + 3 * ulp * half,
                                                       1 + ulp * half + fine,
                                                       1 + ulp * half - fine,
                                                       2 - ulp * half,
                                                       mpq_class(DBL_MAX),
                                                       mpq_class(DBL_MIN),
                                                       mpq_class(DBL_TRUE_MIN) * 3,
                                                       mpq_class(DBL_TRUE_MIN) * 7,
                                                       mpq_class(1.0 / 3.0),
                                                       pow2(-5000) * (1 + ulp * half),
                                                       pow2(5000) * (2 - ulp / 4)};
            for (const mpq_class& magnitude : magnitudes) {
                // Inputs wider than the test numbers' 200 bits have no path.
                if (pathsFor(magnitude).empty()) continue;
                // Negation swaps floor and ceil in magnitude: with 3 bits, floor takes 15/8 to 7/4
                // but -15/8 to -2.
                expectTrim(format, {magnitude});
                expectTrim(format, {-magnitude});
            }
            expectTrim(format, {0, true});
            expectTrim(format, {0, false});
        }
    }
}

TEST(TrimQuantizer, DoubleMaximumRoundedUpLeavesTheDoubleRange) {
    number value(DBL_MAX, 53, false);
    const auto quantizer = makeTrimQuantizer(trim(10));
    quantizer->quantize(value);
    // DBL_MAX is 2^1024 - 2^971, and ten-bit values just below 2^1024 are 2^1014 apart, so
    // nearest-even goes up to 2^1024. No double holds that, hence the multiple-precision result.
    EXPECT_EQ(readExact(value), finiteValue(pow2(1024)));
    EXPECT_TRUE(value.isMultiplePrecision());
    EXPECT_EQ(quantizer->counter(), 1);
}

TEST(TrimQuantizer, RandomValuesAgreeWithExactArithmetic) {
    const std::uint32_t seed = 4242;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 random(seed);
    auto pick = [&](long lo, long hi) {
        return std::uniform_int_distribution<long>(lo, hi)(random);
    };
    for (int trial = 0; trial < 2000; ++trial) {
        const TrimFormat format =
            trim(static_cast<int>(pick(1, 160)), tarvolin::floatRoundingNames[pick(0, 3)].value);
        const int bits = pick(0, 1) == 1 ? 53 : 180;
        mpz_class mantissa = 1;
        // Starting from 1 and appending bits - 1 random bits keeps the top bit set, so the integer
        // has exactly 53 or 180 bits.
        for (int b = 1; b < bits; ++b) mantissa = 2 * mantissa + static_cast<long>(random() & 1);
        // The exponents pass both ends of the double range: a 53-bit integer gives at least 2^1152
        // at the top and less than 2^-1147 at the bottom.
        mpq_class value = mpq_class(mantissa) * pow2(pick(-1200, 1100));
        if (pick(0, 1) == 1) value = -value;
        SCOPED_TRACE("trial " + std::to_string(trial));
        expectTrim(format, {value});
        if (HasFailure()) return;
    }
}

}  // namespace
