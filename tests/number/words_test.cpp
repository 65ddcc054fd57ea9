// number's two-word view against MPFR: readWords gives a finite value's exact
// bits, assignWords makes exactly that value at a precision and flag, on the path
// number holds it on, and both refuse what two words or the precision cannot hold.
#include <gmp.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "number_test_support.h"
#include "scoped_exponent_range.h"

namespace {

using tarvolin::testing::holds;
using tarvolin::testing::Mpfr;

// The exact value of words in out (at least 128 bits).
void toMpfr(const number::Words& w, mpfr_ptr out) {
    if (w.high == 0 && w.low == 0) {
        mpfr_set_zero(out, w.negative ? -1 : 1);
        return;
    }
    mpfr_set_ui(out, w.high, MPFR_RNDN);
    mpfr_mul_2ui(out, out, 64, MPFR_RNDN);
    mpfr_add_ui(out, out, w.low, MPFR_RNDN);
    mpfr_mul_2si(out, out, w.exponent - 127, MPFR_RNDN);
    if (w.negative) mpfr_neg(out, out, MPFR_RNDN);
}

// A random value of at most `bits` significant bits at an exponent within
// `spread` binades of 0 (beyond the double range for large spreads).
void randomValue(std::mt19937_64& rng, mpfr_ptr out, unsigned long bits, long spread) {
    mpz_t z;
    mpz_init(z);
    for (unsigned long done = 0; done < bits; done += 64) {
        mpz_mul_2exp(z, z, 64);
        mpz_add_ui(z, z, rng());
    }
    mpz_fdiv_q_2exp(z, z, (bits + 63) / 64 * 64 - bits);      // exactly `bits` random bits
    if (rng() % 4 == 0) mpz_fdiv_q_2exp(z, z, rng() % bits);  // fewer
    mpfr_set_z(out, z, MPFR_RNDN);                            // exact: out is wide enough
    mpz_clear(z);
    const long exponent = static_cast<long>(rng() % (2 * spread + 1)) - spread;
    mpfr_mul_2si(out, out, exponent - static_cast<long>(bits), MPFR_RNDN);
    if ((rng() & 1) != 0) mpfr_neg(out, out, MPFR_RNDN);
}

struct PrecisionCase {
    unsigned long precision;
    bool forced;
};

const PrecisionCase precisionCases[] = {
    {1, false},  {24, false},  {53, false},  {53, true},  {54, false},  {64, false},  {65, false},
    {100, true}, {127, false}, {128, false}, {128, true}, {129, false}, {300, false}, {20, true}};

TEST(NumberWords, RoundTripsEveryFiniteValueOfUpTo128BitsExactly) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    Mpfr value(400), fromWords(400);
    for (const PrecisionCase& c : precisionCases) {
        SCOPED_TRACE("precision " + std::to_string(c.precision) + (c.forced ? " forced" : ""));
        const unsigned long bits = c.precision < 128 ? c.precision : 128;
        for (int round = 0; round < 2000; ++round) {
            const long spread = round % 3 == 0 ? 4 : (round % 3 == 1 ? 1100 : 100000);
            if (round % 50 == 0) {
                mpfr_set_zero(value.get(), (round / 50) % 2 == 0 ? 1 : -1);
            } else {
                randomValue(rng, value.get(), bits, spread);
            }
            // The number that holds this value as arithmetic would leave it.
            const number n = tarvolin::testing::makeNumber(
                [&] {
                    mpq_class q;
                    mpfr_get_q(q.get_mpq_t(), value.get());
                    return q;
                }(),
                c.precision, c.forced);
            ASSERT_TRUE(holds(n, value.get()) || mpfr_zero_p(value.get())) << round;
            number::Words w;
            ASSERT_TRUE(n.readWords(w)) << round;
            if (!mpfr_zero_p(value.get())) {
                ASSERT_NE(w.high >> 63, 0u) << round;
            }
            toMpfr(w, fromWords.get());
            ASSERT_TRUE(holds(n, fromWords.get())) << round;
            // Written back into a number of another precision, one of the same,
            // and one on the double path: the same value, precision, flag and path.
            for (number target : {number(0.25, 300, false), number(-1.5, c.precision, c.forced),
                                  number(3.0, 53, false)}) {
                ASSERT_TRUE(target.assignWords(w, c.precision, c.forced)) << round;
                EXPECT_TRUE(holds(target, value.get()) || mpfr_zero_p(value.get())) << round;
                EXPECT_TRUE(holds(target, fromWords.get())) << round;
                EXPECT_EQ(target.precision(), c.precision);
                EXPECT_EQ(target.isForced(), c.forced);
                EXPECT_EQ(target.isMultiplePrecision(), n.isMultiplePrecision()) << round;
            }
        }
    }
}

TEST(NumberWords, RefusesWhatTwoWordsOrThePrecisionCannotHold) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    number::Words w;
    for (const number& special : {number(inf, 53, false), number(-inf, 100, false),
                                  number(std::numeric_limits<double>::quiet_NaN(), 128, true)}) {
        EXPECT_FALSE(special.readWords(w));
    }
    // 129 significant bits: 1 + 2^-128.
    number wide(1.0, 200, false);
    Mpfr tiny(200);
    mpfr_set_ui_2exp(tiny.get(), 1, -128, MPFR_RNDN);
    wide += [&] {
        number t(0.0, 200, false);
        numberAccess::place(t, tiny.get(), 200, false);
        return t;
    }();
    EXPECT_FALSE(wide.readWords(w));

    // 1 + 2^-64 has 65 bits: not at 64, and the target stays as it was.
    number::Words sixtyFive;
    sixtyFive.high = std::uint64_t{1} << 63;
    sixtyFive.low = std::uint64_t{1} << 63;
    number target(0.5, 64, false);
    EXPECT_FALSE(target.assignWords(sixtyFive, 64, false));
    EXPECT_EQ(target.todouble(), 0.5);
    EXPECT_EQ(target.precision(), 64u);
    EXPECT_TRUE(target.assignWords(sixtyFive, 65, false));

    // Exponents past number's range.
    number::Words huge;
    huge.high = std::uint64_t{1} << 63;
    huge.exponent = mpfr_get_emax();  // 2^emax, one binade too far
    EXPECT_FALSE(target.assignWords(huge, 65, false));
    huge.exponent = mpfr_get_emax() - 1;
    EXPECT_TRUE(target.assignWords(huge, 65, false));
    huge.exponent = mpfr_get_emin() - 2;
    EXPECT_FALSE(target.assignWords(huge, 65, false));

    EXPECT_THROW(target.assignWords(huge, 0, false), std::invalid_argument);
}

// A double assigned to a number of 53 bits or more takes the value
// mpfr_set_d gives at that precision: the double itself inside MPFR's range,
// and in a range too narrow for it MPFR's underflow and overflow, every zero
// and infinity with its sign.
TEST(NumberWords, AssignedDoublesAreWhatMpfrSetDGives) {
    const tarvolin::testing::DefaultsGuard guard;
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {0.0,       -0.0,
                             0x1p-1074, -0x1.8p-1060,
                             0x1p-1022, 0x1.fffffffffffffp-1,
                             -0.1,      0x1p-41,
                             0x1p-42,   -0x1.4p-45,
                             0x1p99,    0x1.fffffffffffffp99,
                             -0x1p100,  0x1.fffffffffffffp1023,
                             inf,       -inf};
    for (const bool narrow : {false, true}) {
        std::optional<testsupport::ScopedExponentRange> range;
        if (narrow) range.emplace(-40, 100);
        for (const PrecisionCase& c : precisionCases) {
            if (c.precision < 53) continue;
            number::setDefaultPrecision(c.precision, c.forced);
            for (const double value : values) {
                SCOPED_TRACE(std::string(narrow ? "narrow range, " : "") + "precision " +
                             std::to_string(c.precision) + (c.forced ? " forced, " : ", ") +
                             std::to_string(value));
                number n(0.0, c.precision, c.forced);
                n = value;
                Mpfr expected(static_cast<mpfr_prec_t>(c.precision));
                mpfr_set_d(expected.get(), value, MPFR_RNDN);
                EXPECT_TRUE(holds(n, expected.get()));
                EXPECT_EQ(n.precision(), c.precision);
                EXPECT_EQ(n.isForced(), c.forced);
            }
        }
    }
}

// Every double is a number of 53 bits; one of more bits needs MPFR's range to
// reach down to the smallest subnormal's exponent, -1073, and up to 1024.
TEST(NumberWords, HoldsEveryDoubleFrom53BitsInARangeThatTakesThemIn) {
    EXPECT_FALSE(number::holdsEveryDouble(52));
    EXPECT_TRUE(number::holdsEveryDouble(53));
    EXPECT_TRUE(number::holdsEveryDouble(65));
    struct RangeCase {
        mpfr_exp_t emin, emax;
        bool holds;
    };
    for (const RangeCase& r : {RangeCase{-1073, 1024, true}, RangeCase{-1072, 1024, false},
                               RangeCase{-1073, 1023, false}, RangeCase{-40, 100, false}}) {
        const testsupport::ScopedExponentRange range(r.emin, r.emax);
        EXPECT_EQ(number::holdsEveryDouble(128), r.holds) << r.emin << " " << r.emax;
        EXPECT_TRUE(number::holdsEveryDouble(53));
    }
}

}  // namespace
