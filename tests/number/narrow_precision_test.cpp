// Below 53 bits: a number of precision p rounds every result to p bits, on the
// double path as on the forced one. Operands of at most their precision's bits
// are combined and compared with the exact result (GMP) rounded once by MPFR.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "number_test_support.h"

namespace {

using tarvolin::testing::bitsOf;
using tarvolin::testing::DefaultsGuard;
using tarvolin::testing::exactValue;
using tarvolin::testing::fitsDouble;
using tarvolin::testing::holds;
using tarvolin::testing::makeNumber;
using tarvolin::testing::Mpfr;
using tarvolin::testing::roundRational;

mpq_class pow2(long exponent) {
    mpq_class q(1);
    if (exponent >= 0) {
        mpq_mul_2exp(q.get_mpq_t(), q.get_mpq_t(), static_cast<mp_bitcnt_t>(exponent));
    } else {
        mpq_div_2exp(q.get_mpq_t(), q.get_mpq_t(), static_cast<mp_bitcnt_t>(-exponent));
    }
    return q;
}

enum class Op { add, subtract, multiplyInPlace, multiply };

struct Result {
    const char* name;
    number value;
    mpq_class exact;
};

// Every operation on a and b, with the exact results.
std::vector<Result> results(const number& a, const number& b) {
    const mpq_class x = exactValue(a);
    const mpq_class y = exactValue(b);
    std::vector<Result> out;
    out.push_back({"+=", number(a) += b, x + y});
    out.push_back({"-=", number(a) -= b, x - y});
    out.push_back({"*=", number(a) *= b, x * y});
    out.push_back({"*", a * b, x * y});
    return out;
}

// r is the exact value rounded once to `precision` bits, unforced, held on the
// double path exactly when a double holds it; and the forced path agrees.
void expectRoundedOnce(const Result& r, const number& forced, unsigned long precision) {
    SCOPED_TRACE(r.name);
    Mpfr expected(static_cast<mpfr_prec_t>(precision));
    roundRational(expected, r.exact);
    EXPECT_TRUE(holds(r.value, expected.get()))
        << "got " << exactValue(r.value).get_str() << ", expected " << mpq_class(r.exact).get_str();
    EXPECT_EQ(r.value.precision(), precision);
    EXPECT_FALSE(r.value.isForced());
    EXPECT_EQ(r.value.isMultiplePrecision(), !fitsDouble(expected.get()));
    EXPECT_TRUE(forced.isForced());
    EXPECT_EQ(exactValue(forced), exactValue(r.value));
}

void expectAllRoundOnce(const mpq_class& x, unsigned long px, const mpq_class& y,
                        unsigned long py) {
    const unsigned long precision = px > py ? px : py;
    const number a = makeNumber(x, px, false);
    const number b = makeNumber(y, py, false);
    ASSERT_EQ(exactValue(a), x);
    ASSERT_EQ(exactValue(b), y);
    const std::vector<Result> unforced = results(a, b);
    const std::vector<Result> forced = results(makeNumber(x, px, true), makeNumber(y, py, true));
    for (std::size_t k = 0; k < unforced.size(); ++k) {
        expectRoundedOnce(unforced[k], forced[k].value, precision);
    }
}

// Ties at 30 bits that the 53-bit sum shows while the exact sum lies beside
// them, exact ties, and the binade and overflow carries of the rounding.
TEST(NumberNarrowPrecision, SumsRoundOnceAtTheirPrecision) {
    const struct {
        const char* name;
        mpq_class x;
        mpq_class y;
        unsigned long precision;
    } cases[] = {
        {"53-bit sum on a tie, exact above", 1, pow2(-30) + pow2(-59), 30},
        {"53-bit sum on a tie, exact below", 1, pow2(-30) - pow2(-60), 30},
        {"negative, exact beyond the tie", -1, -(pow2(-30) + pow2(-59)), 30},
        {"exact tie to even, down", 1, pow2(-30), 30},
        {"exact tie to even, up", 1 + pow2(-29), pow2(-30), 30},
        {"carry into the next binade", 2 - pow2(-29), pow2(-30), 30},
        {"one bit, tie to the larger", 2, 1, 1},
        {"two bits, cancellation", 3, -pow2(-60), 2},
        {"carry past the largest double", pow2(1023) * (2 - pow2(-25)), pow2(1023 - 26), 26},
        {"sum below the normal range", pow2(-1030) * 3, pow2(-1074), 4},
        {"subnormal sum rounding up", pow2(-1040) * 7, pow2(-1041), 3},
        {"cancellation to zero", pow2(-200), -pow2(-200), 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectAllRoundOnce(c.x, c.precision, c.y, c.precision);
    }
}

// A value of about `bits` random bits (at most `bits`), of either sign.
mpz_class randomSignificand(std::mt19937_64& rng, unsigned long bits) {
    const unsigned long length = 1 + rng() % bits;
    mpz_class m = (rng() >> 11) | (std::uint64_t{1} << 52);  // 53 bits, leading one
    m >>= 53 - length;
    if (rng() % 4 == 0) m |= 1;  // odd: all `length` bits significant
    return (rng() & 1) ? mpz_class(-m) : m;
}

// An exponent for a value next to `other` (ties, near-ties and two-sum errors
// beyond 53 bits), at a moderate magnitude, or near either end of the double
// range.
long randomExponent(std::mt19937_64& rng, long other, unsigned long bits) {
    const long spread = static_cast<long>(bits) + 3;
    switch (rng() % 6) {
        case 0:
        case 1:
            return other + static_cast<long>(rng() % (2 * spread + 1)) - spread;
        case 2:
            return other + static_cast<long>(rng() % 141) - 70;
        case 3:
            return static_cast<long>(rng() % 121) - 60;
        case 4:
            return 1000 + static_cast<long>(rng() % 30) - static_cast<long>(bits);
        default:
            return -1080 + static_cast<long>(rng() % 100) - static_cast<long>(bits);
    }
}

TEST(NumberNarrowPrecision, RandomOperationsRoundOnceAtTheLargerPrecision) {
    const std::uint64_t seed = 20261218;
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937_64 rng(seed);
    for (int i = 0; i < 40000 && !::testing::Test::HasFailure(); ++i) {
        const unsigned long precision = 1 + rng() % 53;
        const unsigned long other = 1 + rng() % precision;
        const bool leftWider = (rng() & 1) != 0;
        const unsigned long px = leftWider ? precision : other;
        const unsigned long py = leftWider ? other : precision;
        const long ex = randomExponent(rng, 0, px);
        const mpq_class x = mpq_class(randomSignificand(rng, px)) * pow2(ex);
        const mpq_class y =
            mpq_class(randomSignificand(rng, py)) * pow2(randomExponent(rng, ex, py));
        SCOPED_TRACE(::testing::Message()
                     << "case " << i << ": " << x.get_str() << " (" << px << " bits) and "
                     << y.get_str() << " (" << py << " bits)");
        expectAllRoundOnce(x, px, y, py);
    }
}

// A double made into a number, or assigned to one under a default precision,
// is rounded once to that precision, subnormals and the top binade included.
TEST(NumberNarrowPrecision, DoublesRoundOnceWhenTheyEnter) {
    const std::uint64_t seed = 1074053;
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937_64 rng(seed);
    const DefaultsGuard guard;
    for (int i = 0; i < 20000 && !::testing::Test::HasFailure(); ++i) {
        double value = std::bit_cast<double>(rng());
        if (i % 3 == 0) value = std::ldexp(static_cast<double>(rng() >> 11), -1074);
        if (i % 3 == 1) value = std::ldexp(static_cast<double>(rng() >> 11), 971);
        const unsigned long precision = 1 + rng() % 53;
        SCOPED_TRACE(::testing::Message() << std::hexfloat << value << " at " << precision);
        Mpfr expected(static_cast<mpfr_prec_t>(precision));
        mpfr_set_d(expected.get(), value, MPFR_RNDN);
        const number made(value, precision, false);
        EXPECT_TRUE(holds(made, expected.get()));
        EXPECT_EQ(made.isMultiplePrecision(), !fitsDouble(expected.get()));
        EXPECT_EQ(exactValue(number(value, precision, true)), exactValue(made));
        number::setDefaultPrecision(precision, false);
        number assigned(1.0, 200, true);
        assigned = value;
        EXPECT_TRUE(holds(assigned, expected.get()));
        EXPECT_EQ(assigned.precision(), precision);
        if (!std::isnan(value)) {
            EXPECT_EQ(bitsOf(made.todouble()), bitsOf(mpfr_get_d(expected.get(), MPFR_RNDN)));
        }
    }
}

}  // namespace
