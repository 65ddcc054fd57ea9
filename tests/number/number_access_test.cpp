// The host's view of a number's inside: exact reads and exact writes through MPFR.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <string>

#include "number_test_support.h"

namespace {

using tarvolin::testing::bitsOf;
using tarvolin::testing::exactValue;
using tarvolin::testing::holds;
using tarvolin::testing::Mpfr;

// Checks that a number made from -0.1 reads back as MPFR's rounding of that double to the number's
// precision, through the accessor that suits the path holding it.
TEST(NumberAccess, ReadsTheExactValueOfEitherPath) {
    struct Case {
        unsigned long precision;
        bool forced;
        // What `exactBits` reports: 53 on the double path, even for a 20-bit number, and the
        // number's own precision on MPFR.
        unsigned long exactBits;
    };
    // The 10-bit case is on MPFR only because it is forced; the 200-bit one is there because of
    // its width.
    const Case cases[] = {{20, false, 53}, {53, false, 53}, {10, true, 10}, {200, false, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.precision);
        const number n(-0.1, c.precision, c.forced);
        EXPECT_EQ(numberAccess::exactBits(n), c.exactBits);
        Mpfr expected(static_cast<mpfr_prec_t>(c.precision));
        mpfr_set_d(expected.get(), -0.1, MPFR_RNDN);
        EXPECT_TRUE(holds(n, expected.get()));
        // The path decides which accessor is used: `mpfr` for a multiple-precision value,
        // `doubleValue` for one held as a double.
        if (n.isMultiplePrecision()) {
            EXPECT_EQ(mpfr_get_prec(numberAccess::mpfr(n)), static_cast<mpfr_prec_t>(c.exactBits));
        } else {
            EXPECT_EQ(bitsOf(numberAccess::doubleValue(n)),
                      bitsOf(mpfr_get_d(expected.get(), MPFR_RNDN)));
        }
    }
}

// Values written through assign, with the precision and path they leave.
struct AssignCase {
    const char* name;
    unsigned long precision;  // of the target
    bool forced;
    mpfr_prec_t sourceBits;
    double mantissa;  // source = mantissa * 2^exponent, exact at sourceBits
    long exponent;
    // The larger of the target's and the source's precision: a 20-bit target given a 40-bit source
    // becomes 40, while a 200-bit one given 60 bits stays at 200.
    unsigned long expectedPrecision;
    // True if the number is forced, if its resulting precision exceeds 53, or if no double holds
    // the value.
    bool expectedMultiple;
};

// The last row shows that range alone is not enough: 1 + 2^-52 scaled by 2^-1060 has its lowest
// bit at 2^-1112, far below the smallest subnormal 2^-1074, so the value must stay on MPFR.
const AssignCase assignCases[] = {
    {"narrow source onto the double path", 53, false, 30, 0x1.5p0, 0, 53, false},
    {"label grows to the source's", 20, false, 40, 0x1.0000000001p0, 0, 40, false},
    {"wide source moves the number to MPFR", 53, false, 200, 1.0, 0, 200, true},
    {"forced target keeps its flag", 20, true, 10, 0x1.ffp0, 0, 20, true},
    {"wide target keeps its precision", 200, false, 60, -0x1.8p-3, 0, 200, true},
    {"smallest subnormal fits a double", 53, false, 1, 1.0, -1074, 53, false},
    {"above double's range", 53, false, 1, 1.0, 2000, 53, true},
    {"below double's range", 40, false, 24, 0x1.8p0, -1100, 40, true},
    {"subnormal with too many bits", 53, false, 53, 0x1.0000000000001p0, -1060, 53, true},
};

TEST(NumberAccess, AssignKeepsTheSourceExactly) {
    for (const AssignCase& c : assignCases) {
        SCOPED_TRACE(c.name);
        Mpfr source(c.sourceBits);
        mpfr_set_d(source.get(), c.mantissa, MPFR_RNDN);
        // The scaling is done in MPFR because a double could not carry 2^2000 or 1.5 * 2^-1100.
        // Multiplying by a power of two changes only the exponent.
        mpfr_mul_2si(source.get(), source.get(), c.exponent, MPFR_RNDN);
        // 7.0 differs from the source values in the table, so an assignment that left the old
        // value behind would be noticed.
        number n(7.0, c.precision, c.forced);
        numberAccess::assign(n, source.get());
        EXPECT_TRUE(holds(n, source.get()));
        EXPECT_EQ(n.precision(), c.expectedPrecision);
        EXPECT_EQ(n.isMultiplePrecision(), c.expectedMultiple);
        EXPECT_EQ(n.isForced(), c.forced);
        if (n.isMultiplePrecision()) {
            EXPECT_EQ(mpfr_get_prec(numberAccess::mpfr(n)),
                      static_cast<mpfr_prec_t>(c.expectedPrecision));
        }
        const number copy(n);
        EXPECT_TRUE(holds(copy, source.get()));
        // Leaving the number may still lose the value, and must do so as MPFR does: 2^2000 becomes
        // infinity and 1.5 * 2^-1100 becomes zero.
        EXPECT_EQ(bitsOf(n.todouble()), bitsOf(mpfr_get_d(source.get(), MPFR_RNDN)));
    }
}

TEST(NumberAccess, AssignInPlaceReusesTheValue) {
    number n(1.0, 200, false);
    // Keeps the address of the MPFR value. A 100-bit source needs no more than the 200 bits
    // already there, so the address must be unchanged after the assignment.
    const mpfr_srcptr before = numberAccess::mpfr(n);
    Mpfr source(100);
    mpfr_set_ui(source.get(), 3, MPFR_RNDN);
    mpfr_div_ui(source.get(), source.get(), 7, MPFR_RNDN);
    numberAccess::assign(n, source.get());
    EXPECT_EQ(numberAccess::mpfr(n), before);
    // Source and target are the same object here; the check below shows that 3/7 at 100 bits
    // survives both assignments.
    numberAccess::assign(n, numberAccess::mpfr(n));  // its own value
    EXPECT_TRUE(holds(n, source.get()));
}

TEST(NumberAccess, SignedZeroInfinityAndNanPassThroughAssign) {
    const double values[] = {-0.0, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (double value : values) {
        // One precision for each path. At 53 bits these special values must stay doubles, because
        // a double holds them all.
        for (unsigned long precision : {53ul, 200ul}) {
            SCOPED_TRACE(value);
            // Two bits are enough, since zeros, infinities and NaN have no significand to store.
            Mpfr source(2);
            mpfr_set_d(source.get(), value, MPFR_RNDN);
            number n(1.0, precision, false);
            numberAccess::assign(n, source.get());
            EXPECT_TRUE(holds(n, source.get()));
            EXPECT_EQ(n.isMultiplePrecision(), precision > 53);
        }
    }
}

// A value beyond a double's range survives copies and assignment, and
// arithmetic at <= 53 unforced bits keeps MPFR's exponent range: the value
// comes back to the double path once a double holds it.
TEST(NumberAccess, OutOfRangeValueOnTheDoublePathKeepsItsRangeInArithmetic) {
    Mpfr huge(1);
    mpfr_set_ui_2exp(huge.get(), 1, 2000, MPFR_RNDN);
    number n(0.0, 53, false);
    numberAccess::assign(n, huge.get());
    EXPECT_TRUE(n.isMultiplePrecision());

    // The target's 30 bits do not cut the value: assignment takes over the source's precision of
    // 53 along with its MPFR storage.
    number target(5.0, 30, false);
    target = n;
    EXPECT_TRUE(holds(target, huge.get()));
    EXPECT_EQ(target.precision(), 53u);

    number half(0.5, 53, false);
    half *= n;
    EXPECT_TRUE(half.isMultiplePrecision());
    EXPECT_FALSE(half.isForced());
    EXPECT_EQ(exactValue(half), exactValue(n) / 2);
    EXPECT_EQ(half.todouble(), std::numeric_limits<double>::infinity());

    number sum(n);
    sum += number(-1.0, 53, false);  // 2^2000 - 1 rounded to 53 bits is 2^2000
    EXPECT_EQ(exactValue(sum), exactValue(n));

    Mpfr tiny(1);
    mpfr_set_ui_2exp(tiny.get(), 1, -1100, MPFR_RNDN);
    number small(0.0, 20, false);
    numberAccess::assign(small, tiny.get());
    EXPECT_TRUE(small.isMultiplePrecision());
    EXPECT_EQ(small.precision(), 20u);
    // 2^-1100 * 2^2000 is 2^900. Neither operand fits a double but the product does, so the result
    // returns to the double path, at the larger precision of 20 and 53.
    small *= n;
    EXPECT_FALSE(small.isMultiplePrecision());
    EXPECT_EQ(small.precision(), 53u);
    EXPECT_EQ(small.todouble(), 0x1p900);

    const number negated = -n;
    EXPECT_EQ(exactValue(negated), -exactValue(n));

    n = 2.0;  // a double fits: back on the double path
    EXPECT_FALSE(n.isMultiplePrecision());
    EXPECT_EQ(n.todouble(), 2.0);
}

}  // namespace

namespace {

// The nearest double read from the limbs is mpfr_get_d's, bit for bit: ties
// either way, a rounding that carries into the next binade, both ends of the
// normal range it reads and values past it, which MPFR rounds, at one to five
// limbs.
TEST(NumberAccess, NearestDoubleIsMpfrs) {
    const std::uint64_t seed = 20261219;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 random(seed);
    // MPFR exponents, with the significand in [1/2, 1): -1021 is the binade starting at DBL_MIN,
    // 1024 the one ending at the top of the double range. At 1025 values overflow; at -1022 and
    // below they are subnormal or round to zero.
    const long exponents[] = {-1080, -1075, -1022, -1021, -1020, -1019, -5,   0,
                              1,     52,    1022,  1023,  1024,  1025,  -200, 300};
    // Starts at 54 because the tie pattern needs at least one bit beyond the double's 53.
    for (const mpfr_prec_t precision : {54, 64, 65, 100, 128, 129, 300}) {
        Mpfr x(precision);
        for (int trial = 0; trial < 4000; ++trial) {
            const long exponent = exponents[trial % std::size(exponents)];
            // A pattern of the double's 53 bits and the rest: random, or a
            // tie, or all ones, which carries into the next binade.
            const int shape = static_cast<int>(random() % 4);
            mpz_class significand = 0;
            for (mpfr_prec_t b = 0; b < precision; b += 64) {
                significand = (significand << 64) + static_cast<unsigned long>(random() >> 1);
            }
            // The loop fills whole 64-bit chunks, so 100 bits start as 128 and 28 are shifted out.
            // Setting the top bit next gives the significand its full length, which keeps the
            // value in the intended binade.
            significand >>= (((precision + 63) / 64) * 64 - precision);
            significand |= mpz_class(1) << (precision - 1);
            const mpz_class below = mpz_class(1) << (precision - 53);
            // Clears the bits below the leading 53 and adds half of the last kept place. At 54
            // bits `below` is 2, so the final bit becomes 1. The last kept bit is random, so ties
            // go both up and down.
            if (shape == 1) significand = significand / below * below + below / 2;
            // All ones lies just under a power of two and rounds up to it; at exponent 1024 that
            // carry leads to infinity.
            if (shape == 2) significand = (mpz_class(1) << precision) - 1;
            // Exact, because the integer has no more than `precision` bits; the value lies in
            // [2^(exponent-1), 2^exponent).
            mpfr_set_z_2exp(x.get(), significand.get_mpz_t(), exponent - precision, MPFR_RNDN);
            if (random() % 2 == 0) mpfr_neg(x.get(), x.get(), MPFR_RNDN);
            const double expected = mpfr_get_d(x.get(), MPFR_RNDN);
            ASSERT_EQ(bitsOf(numberAccess::nearestDouble(x.get())), bitsOf(expected))
                << "precision " << precision << ", exponent " << exponent << ", shape " << shape;
        }
    }
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // These have no leading significand bit to read, so they are tested apart from the random
    // values. Comparing bits also checks the sign of zero and the NaN pattern.
    for (const double special :
         {0.0, -0.0, infinity, -infinity, std::numeric_limits<double>::quiet_NaN()}) {
        Mpfr x(100);
        mpfr_set_d(x.get(), special, MPFR_RNDN);
        EXPECT_EQ(bitsOf(numberAccess::nearestDouble(x.get())),
                  bitsOf(mpfr_get_d(x.get(), MPFR_RNDN)));
    }
}

}  // namespace
