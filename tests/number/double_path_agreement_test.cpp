// The double path against the same values as forced 53-bit MPFR numbers: one
// operation on either path must give the same value, to the bit, also where the
// hardware alone would not (overflow, products below the normal range).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "number_test_support.h"
#include "scoped_exponent_range.h"

namespace {

using tarvolin::testing::bitsOf;
using tarvolin::testing::exactValue;
using tarvolin::testing::fitsDouble;
using tarvolin::testing::holds;
using tarvolin::testing::Mpfr;
using tarvolin::testing::roundRational;

enum class Op { add, subtract, multiplyInPlace, multiply, negate };
constexpr Op allOps[] = {Op::add, Op::subtract, Op::multiplyInPlace, Op::multiply, Op::negate};

const char* nameOf(Op op) {
    switch (op) {
        case Op::add:
            return "+=";
        case Op::subtract:
            return "-=";
        case Op::multiplyInPlace:
            return "*=";
        case Op::multiply:
            return "*";
        case Op::negate:
            return "unary -";
    }
    return "?";
}

number apply(Op op, number left, const number& right) {
    switch (op) {
        case Op::add:
            return left += right;
        case Op::subtract:
            return left -= right;
        case Op::multiplyInPlace:
            return left *= right;
        case Op::multiply:
            return left * right;
        case Op::negate:
            return -left;
    }
    return left;
}

// NaNs agree as NaNs (their payload is the hardware's business); everything
// else, signed zeros included, to the bit.
void expectSameDouble(double expected, double actual) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << actual;
    } else {
        EXPECT_EQ(bitsOf(expected), bitsOf(actual))
            << std::hexfloat << expected << " vs " << actual;
    }
}

// MPFR set up as IEEE binary64 (53 bits, a double's exponent range, subnormals)
// while it lives.
struct Binary64Range : testsupport::ScopedExponentRange {
    Binary64Range() : ScopedExponentRange(-1073, 1024) {}
};

// q rounded once to the nearest double, as the hardware rounds.
double roundedOnce(const mpq_class& q) {
    const Binary64Range range;
    Mpfr r(53);
    const int ternary = mpfr_set_q(r.get(), q.get_mpq_t(), MPFR_RNDN);
    mpfr_subnormalize(r.get(), ternary, MPFR_RNDN);
    return mpfr_get_d(r.get(), MPFR_RNDN);
}

mpq_class exactResult(Op op, double a, double b) {
    const mpq_class x(a);
    const mpq_class y(b);
    switch (op) {
        case Op::add:
            return x + y;
        case Op::subtract:
            return x - y;
        case Op::multiplyInPlace:
        case Op::multiply:
            return x * y;
        case Op::negate:
            return -x;
    }
    return x;
}

// Both paths against each other and, for finite nonzero results, against the
// exact result rounded once at 53 bits with an unbounded exponent. The double
// path keeps a result that a double holds, and then it is what the hardware
// computes wherever the hardware rounds once.
void expectPathsAgree(double a, double b) {
    for (Op op : allOps) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << a << " " << nameOf(op) << " " << b);
        const number onDoubles = apply(op, number(a, 53, false), number(b, 53, false));
        // The mixed case: a forced left operand with a double-path right one.
        const number viaMpfr = apply(op, number(a, 53, true), number(b, 53, false));
        const number bothForced = apply(op, number(a, 53, true), number(b, 53, true));
        ASSERT_TRUE(viaMpfr.isMultiplePrecision());
        ASSERT_FALSE(onDoubles.isForced());
        ASSERT_EQ(onDoubles.precision(), 53u);
        expectSameDouble(viaMpfr.todouble(), bothForced.todouble());
        Mpfr forcedValue(53);
        numberAccess::get(forcedValue.get(), viaMpfr);
        EXPECT_TRUE(holds(onDoubles, forcedValue.get()));
        EXPECT_EQ(onDoubles.isMultiplePrecision(), !fitsDouble(forcedValue.get()));
        expectSameDouble(viaMpfr.todouble(), onDoubles.todouble());

        const bool finiteOperands = std::isfinite(a) && std::isfinite(b);
        const mpq_class exact = finiteOperands ? exactResult(op, a, b) : mpq_class(0);
        if (!finiteOperands || exact == 0) continue;  // IEEE rules on both paths
        Mpfr rounded(53);
        roundRational(rounded, exact);
        EXPECT_TRUE(holds(onDoubles, rounded.get()));
        const bool productBelowNormal =
            (op == Op::multiply || op == Op::multiplyInPlace) && abs(exact) < mpq_class(DBL_MIN);
        if (!productBelowNormal) expectSameDouble(roundedOnce(exact), onDoubles.todouble());
    }
}

TEST(NumberDoublePath, AgreesWithMpfrOnEdgeCases) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double tiny = std::numeric_limits<double>::denorm_min();
    struct Pair {
        double a;
        double b;
    };
    const Pair pairs[] = {
        {0.0, -0.0},
        {-0.0, -0.0},
        {-0.0, 0.0},
        {1.5, 1.5},
        {-1.0, 0.0},
        {0.0, -inf},
        {inf, inf},
        {inf, -inf},
        {nan, 1.0},
        {1.0, nan},
        {DBL_MIN, 0.5},                           // normal to subnormal
        {tiny, 0.5},                              // a tie halfway to zero: to +0
        {tiny, 1.5},                              // a tie: to the even 2 * tiny
        {-tiny, 0.5},                             // to -0
        {3 * tiny, 0.5},                          // tie between 1 and 2 tiny: 2
        {DBL_MIN, -DBL_MIN * (1 + DBL_EPSILON)},  // a subnormal difference
        {0x1.fffffffffffffp-1, 0x1p-1022},        // product rounding up to DBL_MIN
        {DBL_MAX, DBL_MAX},                       // overflow
        {DBL_MAX, 0x1p970},                       // a tie at the top: to infinity
        {-DBL_MAX, 0x1.0000000000001p0},          // a product just past the top
        {DBL_MAX, 0x1.fffffffffffffp969},         // below the tie: stays finite
    };
    for (const Pair& p : pairs) expectPathsAgree(p.a, p.b);
}

// Doubles of every kind: random bit patterns (all exponents, subnormals,
// infinities, NaNs) and near neighbours (cancellation).
double randomDouble(std::mt19937_64& rng, double other) {
    switch (rng() % 4) {
        case 0:
            return std::bit_cast<double>(rng());
        case 1:  // a neighbour of the other operand, for cancellation
            return std::nextafter(other, (rng() & 1) ? HUGE_VAL : -HUGE_VAL) *
                   ((rng() & 2) ? -1.0 : 1.0);
        case 2:  // modest magnitudes
            return std::ldexp(static_cast<double>(rng() >> 11),
                              static_cast<int>(rng() % 120) - 100);
        default:  // near the subnormal range
            return std::ldexp(static_cast<double>(rng() >> 11) * ((rng() & 1) ? -1.0 : 1.0),
                              -1074 - static_cast<int>(rng() % 60));
    }
}

TEST(NumberDoublePath, AgreesWithMpfrOnRandomOperands) {
    const std::uint64_t seed = 20240611;
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937_64 rng(seed);
    for (int i = 0; i < 20000 && !::testing::Test::HasFailure(); ++i) {
        const double a = randomDouble(rng, 1.0);
        const double b = randomDouble(rng, a);
        expectPathsAgree(a, b);
    }
}

// A product in the subnormal range: the hardware rounds it once to the
// subnormal grid and loses bits; the number rounds it at 53 bits, as the forced
// path does, and only todouble rounds it again.
TEST(NumberDoublePath, SubnormalProductsKeep53Bits) {
    const double a = 0x1.3ee8935cd7e71p+39;
    const double b = 0x0.0000000000ecfp-1022;
    const number onDoubles = number(a, 53, false) * number(b, 53, false);
    const number viaMpfr = number(a, 53, true) * number(b, 53, false);
    EXPECT_EQ(a * b, 0x0.9394b0f1df09bp-1022);
    EXPECT_TRUE(onDoubles.isMultiplePrecision());
    EXPECT_FALSE(onDoubles.isForced());
    EXPECT_EQ(exactValue(onDoubles), exactValue(viaMpfr));
    EXPECT_EQ(onDoubles.todouble(), 0x0.9394b0f1df09cp-1022);
    EXPECT_EQ(viaMpfr.todouble(), 0x0.9394b0f1df09cp-1022);
}

// A product that underflows to zero in hardware keeps its value.
TEST(NumberDoublePath, ProductsBelowTheSubnormalsStayNonzero) {
    const number tiny(0x1p-1000, 53, false);
    const number product = tiny * tiny;
    EXPECT_EQ(exactValue(product), mpq_class(1) / (mpz_class(1) << 2000));
    EXPECT_EQ(product.todouble(), 0.0);
    number back(product);
    back *= number(0x1p1000, 53, false);
    EXPECT_FALSE(back.isMultiplePrecision());
    EXPECT_EQ(back.todouble(), 0x1p-1000);
}

}  // namespace
