/*
 * Compares fixed-point quantizers with exact rational arithmetic. A table of hand-worked cases
 * first ties fixedReference to known results; expectFixed then holds quantizer and reference
 * against each other over a grid of formats with boundary inputs, and over random formats and
 * values. The tests that narrow MPFR's exponent range use worked values instead of the reference,
 * because the result there also depends on the range in force during quantize(). In those tests
 * the number is built before the range changes and read back after it is restored, so that only
 * the quantizer runs inside it.
 */
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "number_values.h"
#include "rational_reference.h"
#include "reference_check.h"
#include "scoped_exponent_range.h"
#include "tarvolin/host/quantizers.h"

using namespace tarvolin;

namespace {

// A result is an integer code times 2^-fraction, and word counts all bits of the code, including
// the sign. The fraction may be negative or larger than the word: fixed(4, -2) has codes -8 to 7
// in steps of 4, so its largest value is 28.
FixedFormat fixed(int word, int fraction, RoundingMode rounding = RoundingMode::nearestAway,
                  FixedOverflow overflow = FixedOverflow::saturate, bool isSigned = true) {
    FixedFormat format;
    format.word = word;
    format.fraction = fraction;
    format.rounding = rounding;
    format.overflow = overflow;
    format.isSigned = isSigned;
    return format;
}

// Builds a quantizer only to ask for its description, so failure traces show the format as the
// quantizer itself reports it.
std::string formatName(const FixedFormat& format) {
    return makeFixedQuantizer(format)->describe();
}

// Hands over a factory instead of a quantizer, so the callee can build as many as it needs, each
// with fresh counters. The lambda refers to format, which must outlive the call.
void expectFixed(const FixedFormat& format, const TestInput& input) {
    SCOPED_TRACE(formatName(format) + " of " + input.value.get_str());
    expectReference([&] { return makeFixedQuantizer(format); }, input,
                    fixedReference(input.value, format), CounterCounts::overflows);
}

// Worked examples, which pin the reference itself to the format's definition.
struct WorkedCase {
    FixedFormat format;
    mpq_class input;
    mpq_class expected;
    // Judged after rounding: -257/2 lies half a step below -128, rounds away to -129 and so
    // overflows an 8-bit code.
    bool overflow;
    // Set when a nonzero input rounds to zero, as 1/128 does in steps of 1/16. A zero reached by
    // saturating or wrapping, such as 256 wrapped to 8 bits, counts as an overflow alone.
    bool underflow;
};

// Wrapping works on the rounded code modulo 2^word: 200 becomes 200 - 256 = -56, and 2^150 + 7/2
// first rounds to 2^150 + 4, then keeps 4 of its low 64 bits. Saturation picks the nearer end of
// the code range, so a signed one-bit format, with codes -1 and 0, turns 5/8 into 0 with an
// overflow.
TEST(FixedQuantizer, WorkedExamples) {
    using R = RoundingMode;
    using O = FixedOverflow;
    // Used for 2^53 - 1/2, which needs 54 significant bits and so does not fit in a double.
    const mpq_class half(1, 2);
    const std::vector<WorkedCase> cases = {
        {fixed(8, 0), mpq_class(5, 2), 3, false, false},
        {fixed(8, 0), mpq_class(-5, 2), -3, false, false},
        {fixed(8, 0, R::nearestEven), mpq_class(5, 2), 2, false, false},
        {fixed(8, 0, R::nearestEven), mpq_class(7, 2), 4, false, false},
        {fixed(8, 0, R::nearestEven), mpq_class(-5, 2), -2, false, false},
        {fixed(8, 0, R::floor), mpq_class(-5, 2), -3, false, false},
        {fixed(8, 0, R::ceil), mpq_class(-5, 2), -2, false, false},
        {fixed(8, 0, R::zero), mpq_class(-11, 4), -2, false, false},
        {fixed(8, 0, R::zero), mpq_class(11, 4), 2, false, false},
        {fixed(8, 0), 200, 127, true, false},
        {fixed(8, 0), -200, -128, true, false},
        {fixed(8, 0), mpq_class(-257, 2), -128, true, false},
        {fixed(8, 0), mpq_class(255, 2), 127, true, false},
        {fixed(8, 0, R::nearestAway, O::wrap), 200, -56, true, false},
        {fixed(8, 0, R::nearestAway, O::wrap), -129, 127, true, false},
        {fixed(8, 0, R::nearestAway, O::wrap), 256, 0, true, false},
        {fixed(8, 0, R::nearestAway, O::saturate, false), -1, 0, true, false},
        {fixed(8, 0, R::nearestAway, O::wrap, false), -1, 255, true, false},
        {fixed(8, 0, R::nearestAway, O::saturate, false), 255, 255, false, false},
        {fixed(16, 15), 1, mpq_class(32767, 32768), true, false},
        {fixed(16, 15), -1, -1, false, false},
        {fixed(4, -2), 5, 4, false, false},
        {fixed(4, -2), 6, 8, false, false},
        {fixed(4, -2), 100, 28, true, false},
        {fixed(8, 10), mpq_class(5, 4096), pow2(-10), false, false},
        {fixed(8, 4), mpq_class(1, 128), 0, false, true},
        {fixed(8, 4, R::ceil), mpq_class(1, 128), pow2(-4), false, false},
        {fixed(1, 0), mpq_class(5, 8), 0, true, false},
        {fixed(1, 0), mpq_class(-5, 8), -1, false, false},
        {fixed(64, 0), pow2(70), pow2(63) - 1, true, false},
        {fixed(64, 0), -pow2(70), -pow2(63), true, false},
        {fixed(64, 0, R::nearestAway, O::saturate, false), pow2(70), pow2(64) - 1, true, false},
        {fixed(64, 0, R::nearestAway, O::wrap), pow2(64) + 5, 5, true, false},
        {fixed(64, 0, R::nearestAway, O::wrap), pow2(63), -pow2(63), true, false},
        {fixed(64, 0, R::nearestAway, O::wrap), pow2(150) + mpq_class(7, 2), 4, true, false},
        {fixed(8, 2000), 1, 127 * pow2(-2000), true, false},
        {fixed(8, -2000, R::ceil), 1, pow2(2000), false, false},
        {fixed(8, -2000), pow2(1000), 0, false, true},
        {fixed(8, -100, R::ceil), pow2(-1000), pow2(100), false, false},
        {fixed(8, -100, R::floor), -pow2(-1000), -pow2(100), false, false},
        {fixed(53, 0), pow2(53) - half, pow2(52) - 1, true, false},
    };
    for (const WorkedCase& c : cases) {
        SCOPED_TRACE(formatName(c.format) + " of " + c.input.get_str());
        const ReferenceResult reference = fixedReference(c.input, c.format);
        // The reference is asserted before the quantizer is compared with it, so a mistake in the
        // reference ends the test here and is not reported as one of the quantizer.
        ASSERT_EQ(reference.value, finiteValue(c.expected));
        ASSERT_EQ(reference.overflow, c.overflow);
        ASSERT_EQ(reference.underflow, c.underflow);
        expectReference([&] { return makeFixedQuantizer(c.format); }, {c.input}, reference,
                        CounterCounts::overflows);
    }
}

// Inputs at the places that matter for a format, in units of its step 2^-F:
// ties on both sides of zero, the edges of the code range, values below half a
// step, far beyond the range, and values that need more than a double's bits.
std::vector<mpq_class> interestingInputs(const FixedFormat& format) {
    const mpq_class step = pow2(-format.fraction);
    const mpq_class half(1, 2);
    // One past the largest code: 128 for a signed 8-bit format, 256 for an unsigned one. The
    // largest code itself is top - 1, while bottom below is a valid code.
    const mpq_class top = format.isSigned ? pow2(format.word - 1) : pow2(format.word);
    const mpq_class bottom = format.isSigned ? -pow2(format.word - 1) : mpq_class(0);
    // Small enough that half + fine needs 90 significant bits. Cut to a double it would become an
    // exact tie and could round the other way.
    const mpq_class fine = pow2(-90);
    // Some entries coincide for small or unsigned formats, for example bottom - half and -half
    // when bottom is 0; repeats only test the same input again. For 8 signed bits, top - half is
    // 127.5, which overflows when rounded to nearest but gives 127 when rounded down.
    std::vector<mpq_class> units = {half,
                                    -half,
                                    mpq_class(3, 2),
                                    mpq_class(-3, 2),
                                    mpq_class(5, 2),
                                    mpq_class(-5, 2),
                                    mpq_class(1, 4),
                                    mpq_class(-1, 4),
                                    mpq_class(3, 4),
                                    mpq_class(-3, 4),
                                    1,
                                    -1,
                                    top - 1,
                                    top - half,
                                    top - 1 - half,
                                    top,
                                    top + half,
                                    top * 2 + 3,
                                    bottom,
                                    bottom - half,
                                    bottom + half,
                                    bottom - 1,
                                    -top * 2 - 3,
                                    top * 1024 + 1,
                                    half + fine,
                                    half - fine,
                                    -half - fine,
                                    mpq_class(5, 2) - fine,
                                    top - half - fine,
                                    bottom - half + fine};
    std::vector<mpq_class> inputs;
    for (const mpq_class& unit : units) inputs.push_back(unit * step);
    // The ends of the double range, whatever the step: scaling them by 2^F
    // leaves the double range for many formats.
    for (const mpq_class& extreme : {mpq_class(mpq_class(DBL_TRUE_MIN) * 3), mpq_class(DBL_MAX)}) {
        // Added without the step factor, unlike the inputs above. Three times the smallest
        // subnormal is computed as a rational, so the product is exact.
        inputs.push_back(extreme);
        inputs.push_back(-extreme);
    }
    return inputs;
}

TEST(FixedQuantizer, AgreesWithExactArithmeticOnEveryModeAndPath) {
    // The shapes include steps finer than the whole word is wide, a negative fraction, and word
    // lengths on both sides of a double's 53 bits. The last three leave or touch the ends of the
    // double range: with fraction 1200 a 40-bit code stays below 2^-1160, and with fraction -1060
    // a single step is 2^1060.
    const std::vector<std::pair<int, int>> shapes = {
        {1, 0},   {3, 8},  {5, -3}, {8, 0},   {16, 15},   {24, 40},    {53, 0},   {53, 52},
        {54, 10}, {63, 1}, {64, 0}, {64, 63}, {12, 1070}, {12, -1060}, {40, 1200}};
    const RoundingMode roundings[] = {RoundingMode::nearestAway, RoundingMode::nearestEven,
                                      RoundingMode::floor, RoundingMode::ceil, RoundingMode::zero};
    for (const auto& [word, fraction] : shapes) {
        for (const RoundingMode rounding : roundings) {
            for (const FixedOverflow overflow : {FixedOverflow::saturate, FixedOverflow::wrap}) {
                for (const bool isSigned : {true, false}) {
                    const FixedFormat format = fixed(word, fraction, rounding, overflow, isSigned);
                    for (const mpq_class& input : interestingInputs(format)) {
                        expectFixed(format, {input});
                    }
                    // A rational has no negative zero, so the sign of a zero input travels in a
                    // separate flag and both signs are tried.
                    expectFixed(format, {0, true});
                    expectFixed(format, {0, false});
                }
            }
        }
    }
}

// A fixed-point code has a single zero, so the sign must go both when the input is -0.0 and when a
// small negative value rounds up to zero: -1e-9 is far below half of the step 2^-8.
TEST(FixedQuantizer, ZeroResultsArePositive) {
    for (const double input : {-0.0, -1e-9}) {
        for (const NumberPath path : allNumberPaths) {
            SCOPED_TRACE(pathName(path));
            number value = makeNumber(input, path);
            makeFixedQuantizer(fixed(16, 8))->quantize(value);
            EXPECT_EQ(readExact(value), finiteValue(0, false));
        }
    }
}

using testsupport::ScopedExponentRange;

// In a narrow exponent range a stored value below the smallest number MPFR can
// hold rounds as MPFR rounds it (to nearest: zero far below it); a range too
// narrow for every code, or with emin above 1, takes MPFR's steps, which are
// exact where the values fit.
TEST(FixedQuantizer, NarrowExponentRangesRoundTheStoredValueAsMpfrDoes) {
    using O = FixedOverflow;
    // MPFR takes significands from [1/2, 1), so a range allows magnitudes from 2^(emin - 1) up to
    // just below 2^emax. That is why emin 5 makes 16 the smallest positive value and excludes a
    // bare code of 1.
    struct RangeCase {
        mpfr_exp_t emin;
        mpfr_exp_t emax;
        FixedFormat format;
        mpq_class input;
        mpq_class expected;
        bool overflow;
    };
    // In the first row the input is 128 + 1 = 129 steps of 2^-45, and 129 modulo 64 is 1. In the
    // third row 2^-39 + 2^-45 is 64 + 1 = 65 steps, which fits 8 bits and is large enough for the
    // range. In the last row the input is 3072 + 1.25 steps of 2^10 and rounds to 3073.
    const RangeCase cases[] = {
        // The wrapped code 1 is 2^-45, far below 2^-41, the smallest at emin -40.
        {-40, 100, fixed(6, 45, RoundingMode::nearestAway, O::wrap), pow2(-38) + pow2(-45), 0,
         true},
        {-40, 100, fixed(8, 45), pow2(-30), 127 * pow2(-45), true},
        {-40, 100, fixed(8, 45), pow2(-39) + pow2(-45), 65 * pow2(-45), false},
        {-100, 63, fixed(16, 15), mpq_class(5, 8), mpq_class(5, 8), false},
        {-100, 63, fixed(16, 15), mpq_class(-7, 4), -1, true},
        {5, 100, fixed(8, -10), 3 * pow2(20), 127 * pow2(10), true},
        {5, 100, fixed(16, -10), 3 * pow2(20) + 5 * pow2(8), 3073 * pow2(10), false},
    };
    for (const RangeCase& c : cases) {
        for (const NumberPath path : {NumberPath::forced53, NumberPath::wide65}) {
            SCOPED_TRACE(formatName(c.format) + " of " + c.input.get_str() + " in [" +
                         std::to_string(c.emin) + ", " + std::to_string(c.emax) + "], " +
                         pathName(path));
            number value = makeNumber(c.input, path);
            // Number and quantizer are both created before the range is narrowed, so neither the
            // input nor the setup is affected by it.
            const std::shared_ptr<Quantizer> quantizer = makeFixedQuantizer(c.format);
            {
                // Lives only for the quantize() call; readExact below must not run under the
                // narrow range.
                const ScopedExponentRange range(c.emin, c.emax);
                quantizer->quantize(value);
            }
            EXPECT_EQ(readExact(value), finiteValue(c.expected));
            EXPECT_EQ(quantizer->stats().overflows, c.overflow ? 1u : 0u);
            // Stays zero even in the first row, whose result is zero: the wrap was counted as an
            // overflow, and losing the stored value to MPFR's range is not an underflow of the
            // format.
            EXPECT_EQ(quantizer->stats().underflows, 0u);
        }
    }
}

// The range is looked up at every quantize() outside a plug-in call's bracket
// and once per bracket inside one: a range changed between two calls, bracketed
// or not, is the one the next call sees, also through a wrapper that forwards
// the bracket. The wrapped code 1 is 2^-45: kept in MPFR's default range, and
// far below 2^-41, the smallest value at emin -40, in the narrow one.
TEST(FixedQuantizer, TheNextCallSeesAChangedExponentRange) {
    const FixedFormat format = fixed(6, 45, RoundingMode::nearestAway, FixedOverflow::wrap);
    const mpq_class input = pow2(-38) + pow2(-45);
    struct Step {
        bool narrow;
        bool bracketed;
    };
    // The range flips at every step, so a quantizer that kept the range of the step before would
    // give the wrong one of the two results. The bracketed and unbracketed steps are ordered to
    // cover a change from either kind to the other.
    const Step steps[] = {{false, false}, {true, false}, {false, true},
                          {true, true},   {false, true}, {true, false}};
    for (const NumberPath path : {NumberPath::forced53, NumberPath::wide65}) {
        for (const bool wrapped : {false, true}) {
            // One quantizer serves all six steps; a new one per step could not reveal a range
            // remembered from an earlier call.
            const std::shared_ptr<Quantizer> fixedQuantizer = makeFixedQuantizer(format);
            const std::shared_ptr<Quantizer> quantizer =
                wrapped ? makeFormatlessQuantizer(fixedQuantizer) : fixedQuantizer;
            for (const Step& step : steps) {
                SCOPED_TRACE(pathName(path) + (wrapped ? ", wrapped" : "") +
                             (step.narrow ? ", narrow range" : ", default range") +
                             (step.bracketed ? ", bracketed" : ""));
                number value = makeNumber(input, path);
                {
                    // Declared ahead of the bracket so that the range covers beginCall(),
                    // quantize() and endCall(), and ends before the value is read.
                    std::optional<ScopedExponentRange> range;
                    if (step.narrow) range.emplace(-40, 100);
                    // Must follow the change of range, since the bracket looks the range up once,
                    // for every quantize() inside it.
                    if (step.bracketed) quantizer->beginCall();
                    quantizer->quantize(value);
                    if (step.bracketed) quantizer->endCall();
                }
                EXPECT_EQ(readExact(value), finiteValue(step.narrow ? 0 : pow2(-45)));
            }
        }
    }
}

// Random formats and values against the reference, on every path. Values are
// drawn around the code range, with exact ties mixed in.
TEST(FixedQuantizer, RandomValuesAgreeWithExactArithmetic) {
    // Fixes the generator's raw output. The distributions built on it may differ between standard
    // libraries, so a trial number names the same case only within one build.
    const std::uint32_t seed = 20240611;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 random(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int trial = 0; trial < 3000; ++trial) {
        const FixedFormat format =
            fixed(pick(1, 64), pick(-80, 120), static_cast<RoundingMode>(pick(0, 4)),
                  static_cast<FixedOverflow>(pick(0, 1)), pick(0, 1) == 1);
        // 53 bits fit a double exactly, while 150 bits need a wider number.
        const int bits = pick(0, 1) == 1 ? 53 : 150;
        mpz_class mantissa = 0;
        // Each round shifts by 32 bits and adds a 64-bit draw, so neighbouring draws overlap. Five
        // rounds reach about 192 bits, more than the 150 that the modulo below keeps.
        for (int b = 0; b < bits; b += 32) mantissa = mantissa * pow2(32).get_num() + random();
        mantissa %= pow2(bits).get_num();
        mpq_class value(mantissa);
        // The mantissa is below 2^bits, so the value's upper bound runs from a sixteenth of a step
        // to 16 times 2^word steps. For word 8 and fraction 0 that is 2^-4 to 2^12.
        const int scale =
            pick(-format.fraction - bits - 4, format.word - format.fraction + 4 - bits);
        value *= pow2(scale);
        if (pick(0, 3) == 0) {
            // An exact tie between two codes.
            value = (mpq_class(2 * pick(-1000, 1000) + 1) / 2) * pow2(-format.fraction);
        }
        // For an unsigned format a negative value lies below the code range, so this also
        // exercises the lower limit.
        if (pick(0, 1) == 1) value = -value;
        SCOPED_TRACE("trial " + std::to_string(trial));
        expectFixed(format, {value});
        // Stops at the first failing trial, so that one fault does not repeat through the
        // remaining trials.
        if (HasFailure()) return;
    }
}

}  // namespace
