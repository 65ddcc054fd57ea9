// A double-path operand meets a multiple-precision one: the double enters with
// its exact value, whatever its class (normal, subnormal, zero of either sign,
// infinity, NaN), and the result is rounded once at the wider precision. MPFR's
// own conversion and arithmetic give the expected values.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "number_test_support.h"

namespace {

using tarvolin::testing::bitsOf;
using tarvolin::testing::holds;
using tarvolin::testing::Mpfr;

// At 200 bits a number is held by MPFR without being forced, a 53-bit double fits with room to
// spare, and the larger precision of a mixed pair is 200.
constexpr mpfr_prec_t wide = 200;

// The fixed values come first: both zeros, the ends of the normal and subnormal ranges with either
// sign, infinities and a NaN. The random ones depend on the seed alone, so the seed printed by a
// failing test rebuilds the same list.
std::vector<double> doublesOfEveryClass(std::uint64_t seed) {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -0.1,
                                  DBL_MIN,
                                  -DBL_MIN,
                                  DBL_MAX,
                                  -DBL_MAX,
                                  DBL_TRUE_MIN,
                                  -DBL_TRUE_MIN,
                                  DBL_MIN - DBL_TRUE_MIN,
                                  0x1.fffffffffffffp0,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    // Random bit patterns reach every exponent and significand.
    std::mt19937_64 random(seed);
    for (int i = 0; i < 2000; ++i) values.push_back(std::bit_cast<double>(random()));
    return values;
}

enum class Operation { add, subtract, multiply };

// Changes `left` in place, so the caller passes a copy when it needs the operand again.
void apply(Operation operation, number& left, const number& right) {
    switch (operation) {
        case Operation::add:
            left += right;
            return;
        case Operation::subtract:
            left -= right;
            return;
        case Operation::multiply:
            left *= right;
            return;
    }
}

// The reference side, chosen by the MPFR argument types. MPFR computes as if exactly and rounds
// once to the precision of `out`, which must therefore be that of the expected result.
void apply(Operation operation, mpfr_ptr out, mpfr_srcptr left, mpfr_srcptr right) {
    switch (operation) {
        case Operation::add:
            mpfr_add(out, left, right, MPFR_RNDN);
            return;
        case Operation::subtract:
            mpfr_sub(out, left, right, MPFR_RNDN);
            return;
        case Operation::multiply:
            mpfr_mul(out, left, right, MPFR_RNDN);
            return;
    }
}

TEST(NumberMixedOperands, DoublesOfEveryClassEnterExactly) {
    const std::uint64_t seed = 1074;
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    // -1/3 has no finite binary expansion, so its rounded form fills the 200 bits and makes sums
    // and products with it need rounding.
    Mpfr third(wide);
    mpfr_set_si(third.get(), -1, MPFR_RNDN);
    mpfr_div_ui(third.get(), third.get(), 3, MPFR_RNDN);
    // The 0.0 is a placeholder: precision 200 puts the number on MPFR, which gives `mpfr_set` a
    // value to write into. Both sides have 200 bits, so the copy is exact.
    number wideValue(0.0, wide, false);
    mpfr_set(numberAccess::mpfr(wideValue), third.get(), MPFR_RNDN);

    for (const double d : doublesOfEveryClass(seed)) {
        SCOPED_TRACE(::testing::Message()
                     << std::hexfloat << d << " (bits " << std::hex << bitsOf(d) << ")");
        const number onDoublePath(d, 53, false);
        Mpfr exactDouble(wide);
        // Exact for finite doubles, which need at most 53 of the 200 bits, so the rounding mode
        // has no effect here.
        mpfr_set_d(exactDouble.get(), d, MPFR_RNDN);

        // The target starts on MPFR and receives a double-path number, so this checks assignment
        // across the two paths before any arithmetic.
        number assigned(0.0, wide, false);
        assigned = onDoublePath;
        EXPECT_TRUE(holds(assigned, exactDouble.get()));

        for (const Operation operation :
             {Operation::add, Operation::subtract, Operation::multiply}) {
            SCOPED_TRACE(static_cast<int>(operation));
            Mpfr expected(wide);
            // A fresh copy for each operation, since `apply` overwrites its left operand. This
            // left side starts at 53 bits and has to widen to 200 before the result is rounded.
            number doubleFirst = onDoublePath;
            apply(operation, doubleFirst, wideValue);
            apply(operation, expected.get(), exactDouble.get(), third.get());
            EXPECT_TRUE(holds(doubleFirst, expected.get()));

            // The other order has its own expected value because subtraction is not symmetric: for
            // d = 1 the first order gives about 4/3, this one about -4/3.
            number wideFirst = wideValue;
            apply(operation, wideFirst, onDoublePath);
            apply(operation, expected.get(), third.get(), exactDouble.get());
            EXPECT_TRUE(holds(wideFirst, expected.get()));
        }
        // Stops at the first double that fails, instead of repeating similar failures for the two
        // thousand or so values that follow.
        if (HasFailure()) return;
    }
}

}  // namespace
