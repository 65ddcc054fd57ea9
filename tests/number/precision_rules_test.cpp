// Which precision, force flag and path a result carries, and that its value is
// the exact result rounded once at that precision, on either path.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <utility>

#include "number_test_support.h"

namespace {

using tarvolin::testing::bitsOf;
using tarvolin::testing::DefaultsGuard;
using tarvolin::testing::exactValue;
using tarvolin::testing::fitsDouble;
using tarvolin::testing::holds;
using tarvolin::testing::isDouble;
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
};

const ArithmeticCase arithmeticCases[] = {
    {"double path 30 and 20", {30, false}, {20, false}, {30, false, false}},
    {"double path 53 and 20", {53, false}, {20, false}, {53, false, false}},
    {"double path 1 and 1", {1, false}, {1, false}, {1, false, false}},
    {"double path and 200 bits", {53, false}, {200, false}, {200, false, true}},
    {"200 bits and double path", {200, false}, {40, false}, {200, false, true}},
    {"forced 20 and double path 30", {20, true}, {30, false}, {30, true, true}},
    {"double path 40 and forced 10", {40, false}, {10, true}, {40, true, true}},
    {"forced 53 and double path", {53, true}, {53, false}, {53, true, true}},
    {"100 bits and forced 60", {100, false}, {60, true}, {100, true, true}},
    {"forced 64 and 200 bits", {64, true}, {200, false}, {200, true, true}},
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
            Mpfr expected(static_cast<mpfr_prec_t>(c.result.precision));
            roundRational(expected, op.exact(exactValue(left), exactValue(right)));
            EXPECT_TRUE(holds(result, expected.get()));
        }
    }
}

// An operand holds its value at its own precision on either path, so a 10-bit
// number made from 2^-10 + 2^-62 holds 2^-10, and 1 + 2^-10 at 10 bits is a tie
// that goes to the even 1; a 53-bit operand brings all its bits, and the sum,
// at 53 bits, keeps 1 + 2^-10.
TEST(NumberPrecisionRules, MixedOperandsMeetAtTheirOwnValues) {
    const double justAboveHalfUlp = std::ldexp(1.0, -10) + std::ldexp(1.0, -62);
    for (bool forced : {false, true}) {
        SCOPED_TRACE(forced ? "forced" : "unforced");
        const number narrow(justAboveHalfUlp, 10, !forced);
        EXPECT_EQ(exactValue(narrow), mpq_class(1, 1024));
        number sum(1.0, 10, forced);
        sum += narrow;
        EXPECT_EQ(exactValue(sum), 1);

        number difference(1.0, 10, forced);
        difference -= number(-justAboveHalfUlp, 53, false);
        EXPECT_EQ(difference.precision(), 53u);
        EXPECT_EQ(exactValue(difference), 1 + mpq_class(1, 1024));
    }
}

struct AssignmentCase {
    const char* name;
    Operand target;
    Operand source;
    Shape result;
};

// The target becomes a copy of the source, whatever it held before: the
// source's value, precision, flag and path.
const AssignmentCase assignmentCases[] = {
    {"double path from wider label", {30, false}, {50, false}, {50, false, false}},
    {"double path from narrower label", {53, false}, {30, false}, {30, false, false}},
    {"200 bits from double path", {200, false}, {53, false}, {53, false, false}},
    {"double path from 200 bits", {53, false}, {200, false}, {200, false, true}},
    {"forced 20 from double path 30", {20, true}, {30, false}, {30, false, false}},
    {"double path 20 from forced 10", {20, false}, {10, true}, {10, true, true}},
    {"forced 100 from 60 bits", {100, true}, {60, false}, {60, false, true}},
    {"60 bits from 200 bits", {60, false}, {200, false}, {200, false, true}},
    {"200 bits from 60 bits", {200, false}, {60, false}, {60, false, true}},
    {"forced 60 from forced 60", {60, true}, {60, true}, {60, true, true}},
};

TEST(NumberPrecisionRules, AssignmentCopiesTheSource) {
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

        // Moving gives the same, and a copy made by construction too.
        number moved(7.0, c.target.precision, c.target.forced);
        number temporary(source);
        moved = std::move(temporary);
        EXPECT_EQ(moved.precision(), c.result.precision);
        EXPECT_EQ(moved.isForced(), c.result.forced);
        EXPECT_EQ(moved.isMultiplePrecision(), c.result.multiple);
        EXPECT_EQ(exactValue(moved), exactValue(source));
    }
}

// A double assigned takes the default precision and flag, whatever the target
// held, and is rounded to that precision.
TEST(NumberPrecisionRules, AssignmentFromADoubleTakesTheDefaults) {
    const DefaultsGuard guard;
    const Operand defaults[] = {{20, false}, {53, false},  {10, true},
                                {53, true},  {200, false}, {1, false}};
    const Operand targets[] = {{20, false}, {53, false}, {10, true}, {3000, false}};
    const double values[] = {0.1,
                             -0x1.fffffffffffffp1023,
                             0x1p-1074,
                             0x1.fffffffffffffp-1022,
                             -0.0,
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (const Operand& d : defaults) {
        number::setDefaultPrecision(d.precision, d.forced);
        for (const Operand& t : targets) {
            for (double value : values) {
                SCOPED_TRACE(::testing::Message()
                             << "default " << d.precision << (d.forced ? " forced" : "")
                             << ", target " << t.precision << (t.forced ? " forced " : " ")
                             << std::hexfloat << value);
                number target(3.0, t.precision, t.forced);
                target = value;
                Mpfr expected(static_cast<mpfr_prec_t>(d.precision));
                mpfr_set_d(expected.get(), value, MPFR_RNDN);
                EXPECT_EQ(target.precision(), d.precision);
                EXPECT_EQ(target.isForced(), d.forced);
                EXPECT_EQ(target.isMultiplePrecision(),
                          d.forced || d.precision > 53 || !fitsDouble(expected.get()));
                EXPECT_TRUE(holds(target, expected.get()));
                if (!std::isnan(value)) {
                    EXPECT_EQ(bitsOf(target.todouble()),
                              bitsOf(mpfr_get_d(expected.get(), MPFR_RNDN)));
                }
            }
        }
    }
}

TEST(NumberPrecisionRules, NumbersRoundAtConstructionOnEitherPath) {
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
        {3.0, 1, 4},  // at one bit a tie goes to the larger magnitude
        {-6.0, 1, -8},
        {0x1.fffffffffffffp1023, 52, mpq_class(mpz_class(1) << 1024)},  // past a double
        {0x1.8p-1060, 1, mpq_class(1) / (mpz_class(1) << 1059)},        // a subnormal tie
        {0x1.2p-1070, 2, mpq_class(1) / (mpz_class(1) << 1070)},        // below the tie
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const number forced(c.value, c.precision, true);
        EXPECT_TRUE(forced.isMultiplePrecision());
        EXPECT_EQ(exactValue(forced), c.expected);
        // Unforced, the same value: on the double path where a double holds it.
        const number unforced(c.value, c.precision, false);
        EXPECT_EQ(exactValue(unforced), c.expected);
        EXPECT_EQ(unforced.precision(), c.precision);
        EXPECT_EQ(unforced.isMultiplePrecision(), !isDouble(c.expected));
    }
}

// Every path has MPFR's exponent range: a 53-bit value goes past a double's
// range and comes back, on the double path as forced.
TEST(NumberPrecisionRules, EveryPathHasAnUnboundedExponent) {
    const double largest = std::numeric_limits<double>::max();
    number onDoubles(largest, 53, false);
    number forced(largest, 53, true);
    for (number* n : {&onDoubles, &forced}) {
        *n *= number(4.0, 53, false);
        EXPECT_TRUE(n->isMultiplePrecision());
        EXPECT_EQ(exactValue(*n), mpq_class(largest) * 4);
        *n *= number(0.25, 53, false);
    }
    EXPECT_EQ(onDoubles.todouble(), largest);
    EXPECT_FALSE(onDoubles.isMultiplePrecision());
    EXPECT_EQ(forced.todouble(), largest);
}

}  // namespace
