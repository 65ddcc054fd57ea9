// The contract callers rely on: independent copies, valid moved-from values,
// operators returning the left operand, and the process-wide defaults.
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <thread>

#include "number_test_support.h"

namespace {

using tarvolin::testing::DefaultsGuard;
using tarvolin::testing::exactValue;

// Tests the number type's value semantics and precision handling. Most contract tests run the same
// steps over a table of representations, so the double path and the MPFR path must behave alike,
// and exactValue turns results into rationals that compare without rounding. The defaults are
// state shared by the whole process, so the tests that change them hold a DefaultsGuard meanwhile.
struct Representation {
    const char* name;
    unsigned long precision;
    bool forced;
};

// The operands used with this table, and their results, fit in 20 bits, so the same exact values
// are expected from each row.
const Representation representations[] = {
    {"double path", 53, false},
    {"forced 20 bits", 20, true},
    {"200 bits", 200, false},
};

TEST(NumberContract, CopyIsIndependentOfItsSource) {
    for (const Representation& r : representations) {
        SCOPED_TRACE(r.name);
        const number source(1.5, r.precision, r.forced);
        number copy(source);
        // 1.5 + 2 = 3.5, and its square is 12.25 = 49/4; source must still be 3/2 after both
        // steps.
        copy += number(2.0, r.precision, r.forced);
        copy *= copy;
        EXPECT_EQ(exactValue(copy), mpq_class(49, 4));
        EXPECT_EQ(exactValue(source), mpq_class(3, 2));

        // A quantizer rewrites the copy's value in place.
        number quantized(source);
        // Only a multiple-precision number has an MPFR value to reach into, so the double path
        // skips this part.
        if (quantized.isMultiplePrecision()) {
            // Different addresses show that the copy owns its own MPFR value; if it were shared,
            // the write below would change source too.
            EXPECT_NE(numberAccess::mpfr(quantized), numberAccess::mpfr(source));
            mpfr_set_si(numberAccess::mpfr(quantized), -7, MPFR_RNDN);
            EXPECT_EQ(exactValue(quantized), -7);
        }
        EXPECT_EQ(exactValue(source), mpq_class(3, 2));
        EXPECT_EQ(source.precision(), r.precision);
        EXPECT_EQ(source.isForced(), r.forced);
    }
}

TEST(NumberContract, MovedFromNumberStaysUsable) {
    for (const Representation& r : representations) {
        SCOPED_TRACE(r.name);
        number source(0.25, r.precision, r.forced);
        number moved(std::move(source));
        EXPECT_EQ(exactValue(moved), mpq_class(1, 4));
        EXPECT_EQ(moved.precision(), r.precision);
        EXPECT_EQ(moved.isForced(), r.forced);
        // Assigning gives the moved-from object a known value again, and the sum 3 + 0.25 = 13/4
        // shows it can still compute.
        source = 3.0;  // NOLINT(bugprone-use-after-move): the contract under test
        source += moved;
        EXPECT_EQ(exactValue(source), mpq_class(13, 4));
    }
}

TEST(NumberContract, CompoundOperatorsReturnTheLeftOperand) {
    for (const Representation& r : representations) {
        SCOPED_TRACE(r.name);
        number left(3.0, r.precision, r.forced);
        const number right(2.0, r.precision, r.forced);
        // Comparing addresses shows that the operator returns the operand itself and not a copy.
        // The value runs 3, 5, 3, 6.
        EXPECT_EQ(&(left += right), &left);
        EXPECT_EQ(&(left -= right), &left);
        EXPECT_EQ(&(left *= right), &left);
        EXPECT_EQ(exactValue(left), 6);
    }
}

TEST(NumberContract, ProductAndNegationLeaveTheirOperandsAlone) {
    for (const Representation& r : representations) {
        SCOPED_TRACE(r.name);
        const number a(3.0, r.precision, r.forced);
        const number b(-0.5, r.precision, r.forced);
        const number product = a * b;
        // Both operands are the same object here, which must neither disturb the result nor change
        // a.
        const number square = a * a;
        const number negated = -a;
        EXPECT_EQ(exactValue(product), mpq_class(-3, 2));
        EXPECT_EQ(exactValue(square), 9);
        EXPECT_EQ(exactValue(negated), -3);
        EXPECT_EQ(negated.precision(), r.precision);
        EXPECT_EQ(negated.isForced(), r.forced);
        EXPECT_EQ(exactValue(a), 3);
        EXPECT_EQ(exactValue(b), mpq_class(-1, 2));
    }
}

TEST(NumberContract, SelfOperationsSeeTheOldValue) {
    for (const Representation& r : representations) {
        SCOPED_TRACE(r.name);
        number a(3.0, r.precision, r.forced);
        // Operand and target are one object, so an operator that overwrote its target before
        // reading the operand would go wrong. The value runs 3, 6, 36, 36, 0.
        a += a;
        EXPECT_EQ(exactValue(a), 6);
        a *= a;
        EXPECT_EQ(exactValue(a), 36);
        a = a;
        EXPECT_EQ(exactValue(a), 36);
        a -= a;
        EXPECT_EQ(exactValue(a), 0);
    }
}

TEST(NumberDefaults, StartAt53BitsNotForced) {
    // Holds only while no earlier test in the process has left other defaults behind.
    EXPECT_EQ(number::getDefaultPrecision(), 53u);
    EXPECT_FALSE(number::getDefaultForceMultiplePrecision());
}

TEST(NumberDefaults, AreProcessWideAndSetTogether) {
    const DefaultsGuard guard;
    number::setDefaultPrecision(113, true);
    unsigned long seenPrecision = 0;
    bool seenForced = false;
    // Not thread-local: another thread sees what this one set.
    std::thread reader([&] {
        seenPrecision = number::getDefaultPrecision();
        seenForced = number::getDefaultForceMultiplePrecision();
    });
    // Joining before the checks makes the reader's plain writes visible here without further
    // synchronisation.
    reader.join();
    EXPECT_EQ(seenPrecision, 113u);
    EXPECT_TRUE(seenForced);

    const number made(0.0, number::getDefaultPrecision(),
                      number::getDefaultForceMultiplePrecision());
    EXPECT_EQ(made.precision(), 113u);
    EXPECT_TRUE(made.isForced());
    EXPECT_EQ(mpfr_get_prec(numberAccess::mpfr(made)), 113);

    number::setDefaultPrecision(24, false);
    EXPECT_EQ(number::getDefaultPrecision(), 24u);
    EXPECT_FALSE(number::getDefaultForceMultiplePrecision());
    const number small(0.0, number::getDefaultPrecision(),
                       number::getDefaultForceMultiplePrecision());
    // 24 bits without forcing stay on the double path, although the precision is recorded as 24.
    EXPECT_FALSE(small.isMultiplePrecision());
    EXPECT_EQ(small.precision(), 24u);
}

TEST(NumberPrecision, OutOfRangeIsRejectedWithTheValueNamed) {
    const DefaultsGuard guard;
    // 77 serves as a marker: a rejected setDefaultPrecision must leave both defaults as they are
    // set here.
    number::setDefaultPrecision(77, false);
    // With a 64-bit unsigned long, the last two would become 0 and -1 if narrowed to a signed
    // 32-bit integer, so the check has to be made on the full value.
    const unsigned long invalid[] = {0, number::maxPrecision + 1, 1ul << 32, ULONG_MAX};
    for (unsigned long precision : invalid) {
        for (bool forced : {false, true}) {
            const std::string value = std::to_string(precision);
            SCOPED_TRACE(value + (forced ? " forced" : ""));
            try {
                const number n(1.0, precision, forced);
                ADD_FAILURE() << "no exception";
            } catch (const std::invalid_argument& error) {
                EXPECT_NE(std::string(error.what()).find(value), std::string::npos) << error.what();
            }
            EXPECT_THROW(number::setDefaultPrecision(precision, forced), std::invalid_argument);
            EXPECT_EQ(number::getDefaultPrecision(), 77u);
            EXPECT_FALSE(number::getDefaultForceMultiplePrecision());
        }
    }
}

TEST(NumberPrecision, TheBoundsThemselvesAreAccepted) {
    const number single(0.7, 1, true);
    // With one bit the neighbours of 0.7 are 0.5 and 1, and 0.5 is the nearer.
    EXPECT_EQ(exactValue(single), mpq_class(1, 2));
    const number widest(1.0 / 3.0, number::maxPrecision, false);
    EXPECT_EQ(mpfr_get_prec(numberAccess::mpfr(widest)),
              static_cast<mpfr_prec_t>(number::maxPrecision));
    // 1.0 / 3.0 is already rounded to a double before it is widened, so converting back must
    // return exactly that double.
    EXPECT_EQ(widest.todouble(), 1.0 / 3.0);
}

}  // namespace
