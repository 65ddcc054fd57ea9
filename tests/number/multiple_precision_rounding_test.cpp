// Multiple-precision arithmetic against exact rationals rounded independently:
// every result must be the exact result rounded once, to nearest-even, at the
// larger precision of the operands.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "number_test_support.h"

namespace {

using tarvolin::testing::exactValue;
using tarvolin::testing::holds;
using tarvolin::testing::makeNumber;
using tarvolin::testing::Mpfr;
using tarvolin::testing::roundRational;

// A rational with more bits than any precision below, of a random sign and a
// magnitude between about 2^-80 and 2^80.
mpq_class randomRational(std::mt19937_64& rng) {
    mpz_class numerator = 0;
    for (int limb = 0; limb < 5; ++limb)
        numerator = (numerator << 64) + mpz_class(std::to_string(rng()));
    mpq_class q(numerator, mpz_class(std::to_string(rng() | 1)));
    const long shift = static_cast<long>(rng() % 160) - 80 - 320 + 64;
    if (shift >= 0) {
        mpq_mul_2exp(q.get_mpq_t(), q.get_mpq_t(), static_cast<mp_bitcnt_t>(shift));
    } else {
        mpq_div_2exp(q.get_mpq_t(), q.get_mpq_t(), static_cast<mp_bitcnt_t>(-shift));
    }
    return (rng() & 1) ? mpq_class(-q) : q;
}

struct Kind {
    unsigned long precision;
    bool forced;
};

// Multiple-precision kinds and, for mixed operations, double-path ones.
const Kind kinds[] = {{200, false}, {200, true}, {113, false}, {257, false},
                      {60, true},   {24, true},  {53, false},  {30, false}};

TEST(NumberMultiplePrecision, RandomOperationsRoundOnceAtTheLargerPrecision) {
    const std::uint64_t seed = 7340033;
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937_64 rng(seed);
    constexpr std::size_t kindCount = sizeof(kinds) / sizeof(kinds[0]);
    for (int i = 0; i < 3000 && !::testing::Test::HasFailure(); ++i) {
        const Kind& leftKind = kinds[rng() % kindCount];
        const Kind& rightKind = kinds[rng() % kindCount];
        const mpq_class leftValue = randomRational(rng);
        // Every eighth pair nearly cancels.
        const mpq_class rightValue = (i % 8 == 0)
                                         ? mpq_class(leftValue * (1 + mpq_class(1, 1ul << 40)))
                                         : randomRational(rng);
        const number left = makeNumber(leftValue, leftKind.precision, leftKind.forced);
        const number right = makeNumber(rightValue, rightKind.precision, rightKind.forced);
        if (!left.isMultiplePrecision() && !right.isMultiplePrecision()) continue;
        const mpq_class a = exactValue(left);
        const mpq_class b = exactValue(right);

        const unsigned long precision =
            left.precision() > right.precision() ? left.precision() : right.precision();
        const bool forced = left.isForced() || right.isForced();
        const struct {
            const char* name;
            number result;
            mpq_class exact;
        } results[] = {
            {"+=", number(left) += right, a + b},
            {"-=", number(left) -= right, a - b},
            {"*=", number(left) *= right, a * b},
            {"*", left * right, a * b},
        };
        for (const auto& r : results) {
            SCOPED_TRACE(::testing::Message()
                         << "case " << i << ": " << leftKind.precision
                         << (leftKind.forced ? "f " : " ") << r.name << " " << rightKind.precision
                         << (rightKind.forced ? "f" : ""));
            ASSERT_TRUE(r.result.isMultiplePrecision());
            EXPECT_EQ(r.result.precision(), precision);
            EXPECT_EQ(r.result.isForced(), forced);
            EXPECT_EQ(mpfr_get_prec(numberAccess::mpfr(r.result)),
                      static_cast<mpfr_prec_t>(precision));
            Mpfr expected(static_cast<mpfr_prec_t>(precision));
            roundRational(expected, r.exact);
            EXPECT_TRUE(holds(r.result, expected.get()));
        }
        const number negated = -left;
        EXPECT_EQ(exactValue(negated), -a);
        EXPECT_EQ(negated.precision(), left.precision());

        // todouble is the exact value rounded to nearest-even at 53 bits.
        Mpfr nearest(53);
        roundRational(nearest, a);
        EXPECT_EQ(left.todouble(), mpfr_get_d(nearest.get(), MPFR_RNDN));
    }
}

// Released values are recycled by limb count, so a value may be made in the
// block of one of another precision: it must still carry exactly its own.
TEST(NumberMultiplePrecision, RecycledValuesTakeTheirOwnPrecision) {
    const unsigned long sequence[] = {100, 128, 65, 127, 2048, 1985, 60, 1};
    unsigned long before = 0;
    for (const unsigned long precision : sequence) {
        SCOPED_TRACE(::testing::Message() << precision << " bits after " << before);
        {
            std::vector<number> released;
            for (int i = 0; i < 8; ++i) released.emplace_back(-1.0 / 3.0, precision, true);
        }
        before = precision;
        // 1 + 2^(1-p) needs all p bits; half a step more is a tie, which goes to
        // the even neighbour 1 + 2^(2-p).
        const mpq_class lastStep = mpq_class(1) / (mpz_class(1) << (precision - 1));
        std::vector<number> made;
        for (int i = 0; i < 8; ++i) {
            made.emplace_back(1.0, precision, true);
            number& n = made.back();
            ASSERT_EQ(mpfr_get_prec(numberAccess::mpfr(n)), static_cast<mpfr_prec_t>(precision));
            n += makeNumber(lastStep, precision, true);
            EXPECT_EQ(exactValue(n), precision == 1 ? mpq_class(2) : mpq_class(1 + lastStep));
            n += makeNumber(lastStep / 2, precision, true);
            const mpq_class expected = precision == 1 ? mpq_class(2) : mpq_class(1 + 2 * lastStep);
            EXPECT_EQ(exactValue(n), expected);
        }
    }
}

}  // namespace
