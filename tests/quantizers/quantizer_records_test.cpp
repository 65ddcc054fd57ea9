// Counters, statistics, reset, precision and the handling of NaN and infinities.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "number_values.h"
#include "rational_reference.h"
#include "tarvolin/host/quantizers.h"

using namespace tarvolin;

namespace {

// Feeds known inputs to each kind of quantizer and checks what it keeps besides the result: the
// counter, the call, overflow and underflow counts, the input range, and the precision. Several
// tests repeat their cases over the ways a number can hold its value, since the records must not
// depend on that. Quantizers carry state from call to call, so those tables store factories and
// take a new quantizer for each path. The later tests follow the number itself, its precision
// label and whether it stays a double.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Signed integers from -128 to 127 in steps of 1, so 300 overflows and 0.2 rounds to 0.
std::shared_ptr<Quantizer> fixed8() {
    FixedFormat format;
    format.word = 8;
    format.fraction = 0;
    return makeFixedQuantizer(format);
}

// The largest finite value is 65504 and the smallest subnormal 2^-24, so 1e6 overflows and 1e-9
// rounds to zero.
std::shared_ptr<Quantizer> half() {
    FloatFormat format;
    format.exponent = 5;
    format.mantissa = 10;
    return makeFloatQuantizer(format);
}

std::shared_ptr<Quantizer> trim4() {
    TrimFormat format;
    format.bits = 4;
    return makeTrimQuantizer(format);
}

// The rounded numbers are dropped; what remains of a feed is the quantizer's own records.
void feed(Quantizer& quantizer, const std::vector<double>& inputs, NumberPath path) {
    for (const double input : inputs) {
        number value = makeNumber(input, path);
        quantizer.quantize(value);
    }
}

// The counter has a different meaning for each kind: overflows for fixed and float, changed values
// for trim, calls for exact. Underflows and plain rounding therefore show in the statistics or
// nowhere.
TEST(QuantizerRecords, EachKindCountsItsOwnEvent) {
    struct Case {
        const char* name;
        // A factory, so that each path starts from zero counts.
        std::function<std::shared_ptr<Quantizer>()> make;
        std::vector<double> inputs;
        int counter;
        std::uint64_t overflows;
        std::uint64_t underflows;
    };
    // For trim, 17 is 10001b and needs five bits, one too many, while 0.375 is 1.1b * 2^-2 and
    // fits in four. Exact counts 0.1 although it leaves it unchanged.
    const std::vector<Case> cases = {
        // 300 and -300 overflow; 0.2 underflows; 5 passes.
        {"fixed", fixed8, {300, -300, 0.2, 5}, 2, 2, 1},
        // 1e6 overflows; 1e-9 underflows; 1.0001 only rounds.
        {"float", half, {1e6, 1e-9, 1.0001, 2}, 1, 1, 1},
        // 17 and 0.3 change; 16 and 0.375 do not.
        {"trim", trim4, {17, 0.3, 16, 0.375}, 2, 0, 0},
        {"exact", [] { return makeExactQuantizer(); }, {1e300, 0.1, -7}, 3, 0, 0},
    };
    for (const Case& c : cases) {
        for (const NumberPath path : allNumberPaths) {
            SCOPED_TRACE(std::string(c.name) + ", " + pathName(path));
            const auto quantizer = c.make();
            feed(*quantizer, c.inputs, path);
            EXPECT_EQ(quantizer->counter(), c.counter);
            EXPECT_EQ(quantizer->stats().calls, c.inputs.size());
            EXPECT_EQ(quantizer->stats().overflows, c.overflows);
            EXPECT_EQ(quantizer->stats().underflows, c.underflows);
        }
    }
}

TEST(QuantizerRecords, RangeLogKeepsTheInputsNotTheResults) {
    const auto quantizer = fixed8();
    // Until a value that is not NaN has been logged, seen is false, and min and max describe no
    // input.
    EXPECT_FALSE(quantizer->stats().seen);
    feed(*quantizer, {3.25, nan, -1000, 12}, NumberPath::hardwareDouble);
    const QuantizerStats& stats = quantizer->stats();
    EXPECT_TRUE(stats.seen);
    // The input -1000 is logged, although the result saturates at -128. NaN adds to calls but not
    // to the range.
    EXPECT_EQ(stats.min, -1000);
    EXPECT_EQ(stats.max, 12);
    EXPECT_EQ(stats.calls, 4u);
}

// The call count and the range are separate: two calls can leave seen false, so a nonzero count
// does not mean that min and max can be read.
TEST(QuantizerRecords, NaNAloneLeavesTheRangeEmpty) {
    const auto quantizer = half();
    feed(*quantizer, {nan, nan}, NumberPath::forced53);
    EXPECT_FALSE(quantizer->stats().seen);
    EXPECT_EQ(quantizer->stats().calls, 2u);
}

TEST(QuantizerRecords, ResetClearsCounterAndStatistics) {
    const auto quantizer = fixed8();
    feed(*quantizer, {300, 0.2, -4}, NumberPath::hardwareDouble);
    quantizer->reset();
    EXPECT_EQ(quantizer->counter(), 0);
    const QuantizerStats& stats = quantizer->stats();
    EXPECT_EQ(stats.calls, 0u);
    EXPECT_EQ(stats.overflows, 0u);
    EXPECT_EQ(stats.underflows, 0u);
    EXPECT_FALSE(stats.seen);
    // A single value after the reset must be both ends of the range; a leftover -4 or 300 from the
    // first feed would show up as min or max.
    feed(*quantizer, {-2}, NumberPath::hardwareDouble);
    EXPECT_EQ(quantizer->stats().min, -2);
    EXPECT_EQ(quantizer->stats().max, -2);
}

// The expected result is an ExactValue because its kind makes NaN comparable and its flag keeps -0
// apart from 0.
struct NonFiniteCase {
    const char* name;
    std::function<std::shared_ptr<Quantizer>()> make;
    double input;
    ExactValue expected;
    int counter;
};

TEST(QuantizerRecords, NaNAndInfinities) {
    // ExactValue compares all its members, so the rational part must match as well, even for
    // infinities and NaN; it is 0 there.
    const ExactValue plusInfinity{ExactValue::Kind::positiveInfinity, 0, false};
    const ExactValue minusInfinity{ExactValue::Kind::negativeInfinity, 0, false};
    const ExactValue notANumber{ExactValue::Kind::nan, 0, false};
    // Returns a factory for the chosen options. The inner lambda captures by copy because it runs
    // after these parameters are gone; captured by reference they would dangle.
    auto fixedWith = [](FixedOverflow overflow, bool isSigned) {
        return [=] {
            FixedFormat format;
            format.word = 8;
            format.fraction = 2;
            format.overflow = overflow;
            format.isSigned = isSigned;
            return makeFixedQuantizer(format);
        };
    };
    auto halfSaturating = [] {
        FloatFormat format;
        format.exponent = 5;
        format.mantissa = 10;
        format.overflow = FloatOverflow::saturate;
        return makeFloatQuantizer(format);
    };
    const auto saturate = fixedWith(FixedOverflow::saturate, true);
    const auto wrap = fixedWith(FixedOverflow::wrap, true);
    const auto unsignedWrap = fixedWith(FixedOverflow::wrap, false);
    // The lambda supplies the factory's default arguments, which a plain function pointer in
    // std::function would not.
    const auto exact = [] { return makeExactQuantizer(); };
    // Fixed point has no NaN or infinity, so it turns NaN into 0 and an infinity into the nearer
    // end of the range, even when wrapping, and counts one event. With F = 2 the ends are -128/4 =
    // -32 and 127/4, or 0 and 255/4 unsigned. Float and trim pass such inputs through uncounted,
    // also when float saturates; exact counts them as it counts any call.
    const std::vector<NonFiniteCase> cases = {
        {"fixed NaN", saturate, nan, finiteValue(0), 1},
        {"fixed +inf", saturate, inf, finiteValue(mpq_class(127, 4)), 1},
        {"fixed -inf", saturate, -inf, finiteValue(-32), 1},
        {"fixed wrap +inf", wrap, inf, finiteValue(mpq_class(127, 4)), 1},
        {"fixed wrap -inf", wrap, -inf, finiteValue(-32), 1},
        {"fixed unsigned -inf", unsignedWrap, -inf, finiteValue(0), 1},
        {"fixed unsigned +inf", unsignedWrap, inf, finiteValue(mpq_class(255, 4)), 1},
        {"fixed unsigned NaN", unsignedWrap, nan, finiteValue(0), 1},
        {"float NaN", half, nan, notANumber, 0},
        {"float +inf", half, inf, plusInfinity, 0},
        {"float saturate -inf", halfSaturating, -inf, minusInfinity, 0},
        {"float -0", half, -0.0, finiteValue(0, true), 0},
        {"trim NaN", trim4, nan, notANumber, 0},
        {"trim -inf", trim4, -inf, minusInfinity, 0},
        {"trim -0", trim4, -0.0, finiteValue(0, true), 0},
        {"exact NaN", exact, nan, notANumber, 1},
        {"exact +inf", exact, inf, plusInfinity, 1},
    };
    for (const NonFiniteCase& c : cases) {
        for (const NumberPath path : allNumberPaths) {
            SCOPED_TRACE(std::string(c.name) + ", " + pathName(path));
            const auto quantizer = c.make();
            number value = makeNumber(c.input, path);
            quantizer->quantize(value);
            EXPECT_EQ(readExact(value), c.expected);
            EXPECT_EQ(quantizer->counter(), c.counter);
            // A NaN that becomes 0 in fixed point is not an underflow, although the result is
            // zero.
            EXPECT_EQ(quantizer->stats().underflows, 0u);
        }
    }
}

// The expected values follow max(53, 2p + 1), where p is the word length, the float's M + 1, or
// the trim's P. A 26-bit word gives 53 and a 27-bit word 55; float 11:52 has p = 53 and gives 107.
// The exact kind has no p and stays at 53.
TEST(QuantizerRecords, DefaultPrecisionHoldsAnExactProduct) {
    struct Case {
        std::shared_ptr<Quantizer> quantizer;
        std::uint32_t precision;
    };
    auto fixedOf = [](int word) {
        FixedFormat format;
        format.word = word;
        return makeFixedQuantizer(format);
    };
    auto floatOf = [](int exponent, int mantissa) {
        FloatFormat format;
        format.exponent = exponent;
        format.mantissa = mantissa;
        return makeFloatQuantizer(format);
    };
    auto trimOf = [](int bits) {
        TrimFormat format;
        format.bits = bits;
        return makeTrimQuantizer(format);
    };
    const std::vector<Case> cases = {
        {fixedOf(16), 53},
        {fixedOf(26), 53},
        {fixedOf(27), 55},
        {fixedOf(64), 129},
        {floatOf(5, 10), 53},
        {floatOf(8, 25), 53},
        {floatOf(8, 26), 55},
        // A number of 53 bits has an unbounded exponent too, so wide exponent
        // ranges need no more bits.
        {floatOf(11, 10), 53},
        {floatOf(15, 3), 53},
        {floatOf(11, 52), 107},
        {trimOf(24), 53},
        {trimOf(27), 55},
        {trimOf(100), 201},
        {makeExactQuantizer(), 53},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quantizer->describe());
        EXPECT_EQ(c.quantizer->precision(), c.precision);
    }
}

// The limits are 1 and 2^24. A refused setting must leave the old value in place, which is why 300
// is read again after the two throws. An explicit precision may lie below the default of 53, as 7
// does.
TEST(QuantizerRecords, PrecisionIsSettableWithinNumbersLimits) {
    const auto quantizer = fixed8();
    quantizer->setPrecision(300);
    EXPECT_EQ(quantizer->precision(), 300u);
    EXPECT_THROW(quantizer->setPrecision(0), std::invalid_argument);
    EXPECT_THROW(quantizer->setPrecision((1u << 24) + 1), std::invalid_argument);
    EXPECT_EQ(quantizer->precision(), 300u);
    EXPECT_EQ(makeExactQuantizer(7)->precision(), 7u);
}

TEST(QuantizerRecords, ResultsThatNeedMoreBitsGrowTheNumber) {
    FixedFormat format;
    format.word = 64;
    format.fraction = 0;
    const auto quantizer = makeFixedQuantizer(format);
    // 1e30 is far above the signed 64-bit range and saturates to 2^63 - 1, which is 63 one bits
    // and does not fit in the number's 53.
    number value(1e30, 53, false);
    quantizer->quantize(value);
    EXPECT_EQ(readExact(value), finiteValue(pow2(63) - 1));
    EXPECT_GE(value.precision(), 63u);
}

// Results that are doubles stay on the double path with the number's own
// precision label, so that hardware arithmetic continues after quantization.
TEST(QuantizerRecords, DoubleResultsKeepTheNumbersPathAndPrecision) {
    FixedFormat fixedFormat;
    fixedFormat.word = 8;
    fixedFormat.fraction = 7;
    FloatFormat binary32;
    TrimFormat trim10;
    trim10.bits = 10;
    const std::shared_ptr<Quantizer> quantizers[] = {
        makeFixedQuantizer(fixedFormat), makeFloatQuantizer(binary32), makeTrimQuantizer(trim10)};
    for (const auto& quantizer : quantizers) {
        // Label 24 is below a double's 53 bits, yet enough for these results: fixed gives 38/128,
        // and trim gives 614/2048 with its 10 bits. No growth is therefore due.
        for (const unsigned long precision : {53ul, 24ul}) {
            SCOPED_TRACE(quantizer->describe() + " at " + std::to_string(precision) + " bits");
            number value(0.3, precision, false);
            quantizer->quantize(value);
            EXPECT_FALSE(value.isMultiplePrecision());
            EXPECT_EQ(value.precision(), precision);
            // Shows that rounding took place, so the unchanged path and label are not those of an
            // untouched number. This matters at 53 bits; at 24 the number has already rounded 0.3
            // itself.
            EXPECT_NE(value.todouble(), 0.3);
        }
    }
}

// A double-path label below the result's significant bits grows to exactly
// those bits, and no further. (The inputs hold their labels' bits: a number
// rounds its value to its precision.)
TEST(QuantizerRecords, DoubleResultsGrowANarrowLabelToTheirBits) {
    FixedFormat fixedFormat;
    fixedFormat.word = 8;
    fixedFormat.fraction = 7;
    TrimFormat trim10;
    trim10.bits = 10;
    struct Case {
        std::shared_ptr<Quantizer> quantizer;
        double input;
        unsigned long label;
        unsigned long expected;
    };
    FloatFormat halfSaturating;
    halfSaturating.exponent = 5;
    halfSaturating.mantissa = 10;
    halfSaturating.overflow = FloatOverflow::saturate;
    // The result decides the growth, not the input: 127/128 is seven one bits, so label 2 becomes
    // 7, and 65504 = 2047 * 32 needs 11. A result of -1 needs one bit, so label 2 stays; a label
    // is not lowered to fit.
    const std::vector<Case> cases = {
        {makeFixedQuantizer(fixedFormat), 1.5, 2, 7},        // saturates to 127/128
        {makeFixedQuantizer(fixedFormat), -1.5, 2, 2},       // saturates to -1
        {makeFloatQuantizer(halfSaturating), 1e6, 1, 11},    // 2^20 saturates to 65504
        {makeTrimQuantizer(trim10), 1.0 / 3.0, 4, 4},        // 1.011b * 2^-2 stays
        {makeTrimQuantizer(trim10), -0x1.ffffp-1040, 1, 1},  // made as -2^-1039
        {makeFixedQuantizer(fixedFormat), 1e-9, 3, 3},       // +0 needs no bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quantizer->describe() + " of " + std::to_string(c.input));
        // The constructor rounds to the label first, so the quantizer may see another value than
        // the table's: 1e6 at one bit is already 2^20 = 1048576.
        number value(c.input, c.label, false);
        c.quantizer->quantize(value);
        EXPECT_FALSE(value.isMultiplePrecision());
        EXPECT_EQ(value.precision(), c.expected);
    }
}

// The strings are compared by content, not by pointer. These words also begin the text that
// describe() writes.
TEST(QuantizerRecords, KindNames) {
    EXPECT_STREQ(fixed8()->kind(), "fixed");
    EXPECT_STREQ(half()->kind(), "float");
    EXPECT_STREQ(trim4()->kind(), "trim");
    EXPECT_STREQ(makeExactQuantizer()->kind(), "exact");
}

// The default class name depends on the kind of quantizer, and an explicit name replaces it
// without changing the kind.
TEST(QuantizerRecords, DefaultClassNames) {
    EXPECT_EQ(fixed8()->className(), "brume.rounder");
    EXPECT_EQ(half()->className(), "brume.xrounder");
    EXPECT_EQ(trim4()->className(), "brume.trimrounder");
    EXPECT_EQ(makeExactQuantizer()->className(), "kelp.rounder");
    EXPECT_EQ(makeExactQuantizer(std::nullopt, "Marrow.Rounder")->className(), "Marrow.Rounder");
}

}  // namespace
