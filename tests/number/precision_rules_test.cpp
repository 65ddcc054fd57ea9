// Which precision, force flag and path a result carries, and that its value is
// the exact result rounded once at that precision.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "number_test_support.h"

namespace {

using tarvolin::testing::bitsOf;
using tarvolin::testing::exactValue;
using tarvolin::testing::holds;
using tarvolin::testing::makeNumber;
using tarvolin::testing::Mpfr;
using tarvolin::testing::roundRational;

struct Operand {
    unsigned long precision;
    bool forced;
};

struct Shape {
    unsigned long precision;
    bool forced;
    bool multiple;
};

struct ArithmeticCase {
    const char* name;
    Operand left;
    Operand right;
    Shape result;
    // The precision at which the exact result is rounded: 53 on the double path.
    mpfr_prec_t roundingBits;
};

const ArithmeticCase arithmeticCases[] = {
    {"double path, labels merge", {30, false}, {20, false}, {30, false, false}, 53},
    {"double path and 200 bits", {53, false}, {200, false}, {200, false, true}, 200},
    {"200 bits and double path", {200, false}, {40, false}, {200, false, true}, 200},
    {"forced 20 and double path 30", {20, true}, {30, false}, {30, true, true}, 30},
    {"double path 40 and forced 10", {40, false}, {10, true}, {40, true, true}, 40},
    {"forced 53 and double path", {53, true}, {53, false}, {53, true, true}, 53},
    {"100 bits and forced 60", {100, false}, {60, true}, {100, true, true}, 100},
    {"forced 64 and 200 bits", {64, true}, {200, false}, {200, true, true}, 200},
};

struct Operation {
    const char* name;
    std::function<number(number, const number&)> apply;
    std::function<mpq_class(const mpq_class&, const mpq_class&)> exact;
};

const Operation operations[] = {
    {"+=", [](number a, const number& b) { return a += b; },
     [](const mpq_class& a, const mpq_class& b) { return mpq_class(a + b); }},
    {"-=", [](number a, const number& b) { return a -= b; },
     [](const mpq_class& a, const mpq_class& b) { return mpq_class(a - b); }},
    {"*=", [](number a, const number& b) { return a *= b; },
     [](const mpq_class& a, const mpq_class& b) { return mpq_class(a * b); }},
    {"*", [](number a, const number& b) { return a * b; },
     [](const mpq_class& a, const mpq_class& b) { return mpq_class(a * b); }},
};

TEST(NumberPrecisionRules, ArithmeticTakesTheLargerPrecisionAndRoundsOnce) {
    // Values with more bits than any operand holds, so that every operand and
    // every result is rounded.
    const mpq_class leftValue(mpq_class(1, 3) * 5);
    const mpq_class rightValue(mpq_class(-2, 7));
    for (const ArithmeticCase& c : arithmeticCases) {
        for (const Operation& op : operations) {
            SCOPED_TRACE(std::string(c.name) + " " + op.name);
            const number left = makeNumber(leftValue, c.left.precision, c.left.forced);
            const number right = makeNumber(rightValue, c.right.precision, c.right.forced);
            const number result = op.apply(left, right);
            EXPECT_EQ(result.precision(), c.result.precision);
            EXPECT_EQ(result.isForced(), c.result.forced);
            EXPECT_EQ(result.isMultiplePrecision(), c.result.multiple);
            Mpfr expected(c.roundingBits);
            roundRational(expected, op.exact(exactValue(left), exactValue(right)));
            EXPECT_TRUE(holds(result, expected.get()));
        }
    }
}

// A double-path operand is combined with all its 53 bits, not first rounded to
// the result's precision: 1 + (2^-10 + 2^-62) at 10 bits lies above the tie.
TEST(NumberPrecisionRules, MixedOperandsAreCombinedExactly) {
    const double justAboveHalfUlp = std::ldexp(1.0, -10) + std::ldexp(1.0, -62);
    number sum(1.0, 10, true);
    sum += number(justAboveHalfUlp, 10, false);
    EXPECT_EQ(exactValue(sum), 1 + mpq_class(1, 512));

    number difference(justAboveHalfUlp, 10, false);
    difference -= number(-1.0, 10, true);
    EXPECT_EQ(exactValue(difference), 1 + mpq_class(1, 512));
}

struct AssignmentCase {
    const char* name;
    Operand target;
    Operand source;
    Shape result;
};

// The source's value is kept exactly; the double path counts as 53 bits once
// the target is on the MPFR path.
const AssignmentCase assignmentCases[] = {
    {"double path from wider label", {30, false}, {50, false}, {50, false, false}},
    {"double path from narrower label", {53, false}, {30, false}, {53, false, false}},
    {"200 bits from double path", {200, false}, {53, false}, {200, false, true}},
    {"double path from 200 bits", {53, false}, {200, false}, {200, false, true}},
    {"forced 20 from double path 30", {20, true}, {30, false}, {53, true, true}},
    {"double path 20 from forced 10", {20, false}, {10, true}, {20, true, true}},
    {"forced 100 from 60 bits", {100, true}, {60, false}, {100, true, true}},
    {"60 bits from 200 bits", {60, false}, {200, false}, {200, false, true}},
};

TEST(NumberPrecisionRules, AssignmentNeverLosesTheSourceValue) {
    const mpq_class sourceValue(mpq_class(-1, 3));
    for (const AssignmentCase& c : assignmentCases) {
        SCOPED_TRACE(c.name);
        number target(7.0, c.target.precision, c.target.forced);
        const number source = makeNumber(sourceValue, c.source.precision, c.source.forced);
        target = source;
        EXPECT_EQ(target.precision(), c.result.precision);
        EXPECT_EQ(target.isForced(), c.result.forced);
        EXPECT_EQ(target.isMultiplePrecision(), c.result.multiple);
        EXPECT_EQ(exactValue(target), exactValue(source));
    }
}

TEST(NumberPrecisionRules, AssignmentFromADoubleIsExact) {
    const Operand targets[] = {{20, false}, {53, false}, {10, true}, {53, true}, {200, false}};
    const double values[] = {0.1,
                             -0x1.fffffffffffffp1023,
                             0x1p-1074,
                             -0.0,
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (const Operand& t : targets) {
        for (double value : values) {
            SCOPED_TRACE(std::to_string(t.precision) + (t.forced ? " forced " : " ") +
                         std::to_string(value));
            number target(3.0, t.precision, t.forced);
            target = value;
            EXPECT_EQ(target.precision(), t.precision > 53 ? t.precision : 53);
            EXPECT_EQ(target.isForced(), t.forced);
            EXPECT_EQ(target.isMultiplePrecision(), t.forced || t.precision > 53);
            Mpfr expected(53);
            mpfr_set_d(expected.get(), value, MPFR_RNDN);
            EXPECT_TRUE(holds(target, expected.get()));
            if (!std::isnan(value)) {
                EXPECT_EQ(bitsOf(target.todouble()), bitsOf(value));
            }
        }
    }
}

TEST(NumberPrecisionRules, ForcedNumbersRoundAtConstruction) {
    struct Case {
        double value;
        unsigned long precision;
        mpq_class expected;
    };
    const Case cases[] = {
        {1 + 0x1p-10, 10, 1},                          // tie, down to the even neighbour
        {1 + 3 * 0x1p-10, 10, 1 + mpq_class(1, 256)},  // tie, up to the even neighbour
        {1 + 0x1p-10 + 0x1p-40, 10, 1 + mpq_class(1, 512)},
        {-(1 + 0x1p-10 + 0x1p-40), 10, -(1 + mpq_class(1, 512))},
        {0x1.fffffffffffffp0, 52, 2},
        {0.1, 53, mpq_class(0.1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const number forced(c.value, c.precision, true);
        EXPECT_TRUE(forced.isMultiplePrecision());
        EXPECT_EQ(exactValue(forced), c.expected);
        // Unforced, the same precision keeps the double as it is.
        EXPECT_EQ(exactValue(number(c.value, c.precision, false)), mpq_class(c.value));
    }
}

// The MPFR path has MPFR's exponent range: a forced 53-bit value goes past a
// double's range and comes back, where the double path stops at infinity.
TEST(NumberPrecisionRules, TheMultiplePrecisionPathHasAnUnboundedExponent) {
    const double largest = std::numeric_limits<double>::max();
    number onDoubles(largest, 53, false);
    number forced(largest, 53, true);
    for (number* n : {&onDoubles, &forced}) {
        *n *= number(4.0, 53, false);
        *n *= number(0.25, 53, false);
    }
    EXPECT_EQ(onDoubles.todouble(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(forced.todouble(), largest);
}

}  // namespace
