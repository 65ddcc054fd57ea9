// The inline kernels' two-word binary float against MPFR, which is the general
// path's arithmetic: sums, differences and products rounded to nearest-even at
// every precision from 54 to 128 bits, conversions to double and rounding to a
// multiple of a power of two, bit for bit on random operands with random seeds.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>

#include "fast/wide_float.h"

namespace {

using tarvolin::fast::u128;
using tarvolin::fast::WideFloat;

class Mpfr {
  public:
    explicit Mpfr(mpfr_prec_t precision) { mpfr_init2(value_, precision); }
    ~Mpfr() { mpfr_clear(value_); }
    Mpfr(const Mpfr&) = delete;
    Mpfr& operator=(const Mpfr&) = delete;
    mpfr_ptr get() { return value_; }

  private:
    mpfr_t value_;
};

// The exact value of w in out (which has at least 128 bits).
void toMpfr(const WideFloat& w, mpfr_ptr out) {
    if (w.isZero()) {
        mpfr_set_zero(out, w.negative ? -1 : 1);
        return;
    }
    mpfr_set_ui(out, static_cast<unsigned long>(w.significand >> 64), MPFR_RNDN);
    mpfr_mul_2ui(out, out, 64, MPFR_RNDN);
    mpfr_add_ui(out, out, static_cast<unsigned long>(w.significand), MPFR_RNDN);
    mpfr_mul_2si(out, out, w.exponent - 127, MPFR_RNDN);
    if (w.negative) mpfr_neg(out, out, MPFR_RNDN);
}

// A random value of at most `bits` significant bits, often with long runs of
// equal bits (ties, carries), at an exponent near `center`.
WideFloat randomWide(std::mt19937_64& rng, int bits, std::int64_t center, int spread) {
    WideFloat w;
    w.negative = (rng() & 1) != 0;
    if (rng() % 16 == 0) return w;  // signed zeros
    u128 s = (static_cast<u128>(rng()) << 64) | rng();
    switch (rng() % 4) {
        case 0:
            s |= ~static_cast<u128>(0) >> (rng() % 128);  // a run of ones
            break;
        case 1:
            s &= ~(~static_cast<u128>(0) >> (rng() % 128));  // a run of zeros
            break;
        default:
            break;
    }
    s |= static_cast<u128>(1) << 127;
    if (bits < 128) s &= ~((static_cast<u128>(1) << (128 - bits)) - 1);
    w.significand = s;
    w.exponent = center + static_cast<std::int64_t>(rng() % (2 * spread + 1)) - spread;
    return w;
}

void expectSame(const WideFloat& w, mpfr_srcptr expected, const std::string& what) {
    Mpfr got(256);
    toMpfr(w, got.get());
    ASSERT_TRUE(mpfr_equal_p(got.get(), expected) || (mpfr_nan_p(expected) != 0)) << what;
    ASSERT_EQ(mpfr_signbit(got.get()) != 0, mpfr_signbit(expected) != 0) << what << " sign";
}

// x + y and x - y at `precision` against MPFR's, from a and b holding x and y.
void expectSumAndDifference(const WideFloat& x, const WideFloat& y, mpfr_srcptr a, mpfr_srcptr b,
                            int precision, const std::string& what) {
    Mpfr expected(precision);
    mpfr_add(expected.get(), a, b, MPFR_RNDN);
    expectSame(tarvolin::fast::wideAdd(x, y, precision, false), expected.get(), "add " + what);
    mpfr_sub(expected.get(), a, b, MPFR_RNDN);
    expectSame(tarvolin::fast::wideAdd(x, y, precision, true), expected.get(), "subtract " + what);
}

TEST(WideFloat, SumsDifferencesAndProductsRoundAsMpfr) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    Mpfr a(128), b(128);
    for (int round = 0; round < 200000; ++round) {
        const int precision = 54 + static_cast<int>(rng() % 75);
        const int spread = round % 3 == 0 ? 3 : (round % 3 == 1 ? 140 : 300);
        const WideFloat x = randomWide(rng, precision, 0, 2);
        const WideFloat y = randomWide(rng, precision, 0, spread);
        toMpfr(x, a.get());
        toMpfr(y, b.get());
        const std::string what =
            "precision " + std::to_string(precision) + " round " + std::to_string(round);
        expectSumAndDifference(x, y, a.get(), b.get(), precision, what);
        Mpfr expected(precision);
        mpfr_mul(expected.get(), a.get(), b.get(), MPFR_RNDN);
        expectSame(tarvolin::fast::wideMultiply(x, y, precision), expected.get(),
                   "multiply " + what);
    }
}

// Near-equal operands: differences that cancel 64 bits or more (the top word of
// the exact result empty), to zero, and sums whose carry ripples through every
// word, at one binade apart or none.
TEST(WideFloat, CancellationsAndLongCarriesRoundAsMpfr) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    Mpfr a(128), b(128);
    for (int round = 0; round < 100000; ++round) {
        const int precision = 54 + static_cast<int>(rng() % 75);
        const WideFloat x = randomWide(rng, precision, 0, 0);
        if (x.isZero()) continue;
        WideFloat y = x;
        // Change some of the low bits (within the precision), perhaps one binade down.
        const int changed = 1 + static_cast<int>(rng() % precision);
        const u128 mask = (~static_cast<u128>(0) >> (128 - changed)) << (128 - precision);
        y.significand = (x.significand & ~mask) | ((static_cast<u128>(rng()) << 64 | rng()) & mask);
        y.significand |= static_cast<u128>(1) << 127;
        if (rng() % 3 == 0) y.exponent -= 1;
        y.negative = (rng() & 1) != 0;
        toMpfr(x, a.get());
        toMpfr(y, b.get());
        const std::string what =
            "precision " + std::to_string(precision) + " round " + std::to_string(round);
        expectSumAndDifference(x, y, a.get(), b.get(), precision, what);
        Mpfr expected(precision);
        mpfr_sub(expected.get(), b.get(), a.get(), MPFR_RNDN);
        expectSame(tarvolin::fast::wideAdd(y, x, precision, true), expected.get(),
                   "reversed " + what);
    }
}

// Significands within the high word, as doubles read in and values quantized to
// 64 bits or fewer have them: one-word products, a one-word operand times a
// wide one, and sums exact in two words up to 63 binades apart and beyond.
TEST(WideFloat, OperandsOfAtMost64BitsRoundAsMpfr) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    Mpfr a(128), b(128);
    for (int round = 0; round < 200000; ++round) {
        // Every eighth round: full 64-bit words about 64 binades apart at the
        // widest precisions, where y's last bit is x's last kept one or below.
        const bool apart = round % 8 == 7;
        const int precision =
            apart ? 120 + static_cast<int>(rng() % 9) : 54 + static_cast<int>(rng() % 75);
        // Operands have at most the precision's bits.
        const int narrow = std::min(precision, 64);
        const int xBits = apart ? 64 : 1 + static_cast<int>(rng() % narrow);
        const int yBits = apart            ? 64
                          : round % 4 == 0 ? precision
                                           : 1 + static_cast<int>(rng() % narrow);
        const WideFloat x = randomWide(rng, xBits, 0, 0);
        const WideFloat y = apart ? randomWide(rng, yBits, -63, 2)
                                  : randomWide(rng, yBits, 0, round % 2 == 0 ? 66 : 3);
        toMpfr(x, a.get());
        toMpfr(y, b.get());
        const std::string what = "precision " + std::to_string(precision) + " bits " +
                                 std::to_string(xBits) + ", " + std::to_string(yBits) + " round " +
                                 std::to_string(round);
        expectSumAndDifference(x, y, a.get(), b.get(), precision, what);
        expectSumAndDifference(y, x, b.get(), a.get(), precision, "reversed " + what);
        Mpfr expected(precision);
        mpfr_mul(expected.get(), a.get(), b.get(), MPFR_RNDN);
        expectSame(tarvolin::fast::wideMultiply(x, y, precision), expected.get(),
                   "multiply " + what);
        expectSame(tarvolin::fast::wideMultiply(y, x, precision), expected.get(),
                   "multiply reversed " + what);
    }
}

TEST(WideFloat, ConvertsToTheNearestDoubleAndBack) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    Mpfr a(128);
    for (int round = 0; round < 100000; ++round) {
        const WideFloat x = randomWide(rng, 128, 0, 1000);
        double d = 0.0;
        const bool converted = tarvolin::fast::wideToDouble(x, d);
        ASSERT_EQ(converted, x.isZero() || (x.exponent >= -1021 && x.exponent <= 1022));
        if (!converted) continue;
        toMpfr(x, a.get());
        const double expected = mpfr_get_d(a.get(), MPFR_RNDN);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(d), std::bit_cast<std::uint64_t>(expected));
        WideFloat back;
        ASSERT_TRUE(tarvolin::fast::wideFromDouble(d, back));
        double again = 0.0;
        ASSERT_TRUE(tarvolin::fast::wideToDouble(back, again));
        ASSERT_EQ(std::bit_cast<std::uint64_t>(again), std::bit_cast<std::uint64_t>(d));
    }
}

// Rounding |v| to a multiple of 2^q to nearest-even, as mpfr_rint does on the
// scaled value; also where the count would pass 2^128.
TEST(WideFloat, CountsQuantaAsMpfrRoundsToIntegers) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    Mpfr a(128), expected(400);
    auto nearestEven = [](bool odd, bool halfOrMore, bool exactlyHalf, bool) {
        return (halfOrMore && !exactlyHalf) || (exactlyHalf && odd);
    };
    for (int round = 0; round < 100000; ++round) {
        const WideFloat x = randomWide(rng, 54 + static_cast<int>(rng() % 75), 0, 10);
        const std::int64_t quantum = static_cast<std::int64_t>(rng() % 300) - 150;
        const tarvolin::fast::QuantumCount c =
            tarvolin::fast::countOfQuantum(x, quantum, nearestEven);
        toMpfr(x, a.get());
        mpfr_abs(expected.get(), a.get(), MPFR_RNDN);
        mpfr_mul_2si(expected.get(), expected.get(), -quantum, MPFR_RNDN);
        const bool exact = mpfr_integer_p(expected.get()) != 0;
        mpfr_rint(expected.get(), expected.get(), MPFR_RNDN);
        const bool big = mpfr_cmp_ui_2exp(expected.get(), 1, 128) >= 0;
        ASSERT_EQ(c.big, big) << round;
        ASSERT_EQ(c.inexact, !exact) << round;
        if (big) continue;
        Mpfr got(256);
        toMpfr(tarvolin::fast::wideFromCount(c.count, 0, false), got.get());
        ASSERT_TRUE(mpfr_equal_p(got.get(), expected.get())) << round;
    }
}

}  // namespace
