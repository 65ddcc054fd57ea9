// Numbers made from a region: the same numbers as those made one by one, which
// may outlive the region object, leave their blocks in any order and on any
// thread (the sanitize preset's LeakSanitizer and AddressSanitizer see a region
// freed too early or never).
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <utility>
#include <vector>

#include "number_test_support.h"
#include "tarvolin/platform/number_region.h"

namespace tarvolin::testing {
namespace {

struct Defaults {
    unsigned long precision;
    bool forced;
};

const Defaults everyDefault[] = {{53, false}, {24, false},  {53, true},
                                 {65, false}, {128, false}, {300, true}};

void expectSameZero(const number& made, const number& expected) {
    EXPECT_EQ(made.precision(), expected.precision());
    EXPECT_EQ(made.isForced(), expected.isForced());
    EXPECT_EQ(made.isMultiplePrecision(), expected.isMultiplePrecision());
    EXPECT_EQ(exactValue(made), 0);
    EXPECT_FALSE(std::signbit(made.todouble()));
}

// Numbers from a region and numbers made one by one compute alike, also after
// the region object is gone, with more numbers asked for than it has room for.
TEST(NumberRegion, MakesTheZerosOfTheDefaults) {
    const DefaultsGuard guard;
    for (const Defaults& d : everyDefault) {
        SCOPED_TRACE(std::to_string(d.precision) + (d.forced ? " forced" : ""));
        number::setDefaultPrecision(d.precision, d.forced);
        std::vector<number> made;
        {
            NumberRegion region(3);
            for (int k = 0; k < 5; ++k) made.push_back(region.zero());
        }
        const number expected(0.0, d.precision, d.forced);
        for (std::size_t k = 0; k < made.size(); ++k) {
            expectSameZero(made[k], expected);
            number alone = expected;
            const number step(1.0 / 3.0 + static_cast<double>(k), d.precision, d.forced);
            made[k] += step;
            made[k] *= step;
            alone += step;
            alone *= step;
            EXPECT_EQ(exactValue(made[k]), exactValue(alone));
            EXPECT_EQ(made[k].precision(), alone.precision());
        }
    }
}

// A region made for some defaults gives zeros of the defaults in force when
// they have changed since.
TEST(NumberRegion, FollowsDefaultsChangedSinceItWasMade) {
    const DefaultsGuard guard;
    number::setDefaultPrecision(128, false);
    NumberRegion region(4);
    const number wide = region.zero();
    number::setDefaultPrecision(53, false);
    const number narrow = region.zero();
    number::setDefaultPrecision(128, true);
    const number forced = region.zero();
    expectSameZero(wide, number(0.0, 128, false));
    expectSameZero(narrow, number(0.0, 53, false));
    expectSameZero(forced, number(0.0, 128, true));
}

// Blocks leave the region in every way a number lets go of its value: another
// precision assigned, a double assigned at 53 bits, a move, a swap with a
// number made alone, destruction on another thread, and the last one after
// the region object.
TEST(NumberRegion, BlocksLeaveInAnyOrderOnAnyThread) {
    const DefaultsGuard guard;
    number::setDefaultPrecision(128, false);
    std::vector<number> made;
    number outlives(0.0, 53, false);
    {
        NumberRegion region(6);
        for (int k = 0; k < 6; ++k) made.push_back(region.zero());
        made[0] = number(0.25, 200, false);
        number::setDefaultPrecision(53, false);
        made[1] = 0.5;
        number::setDefaultPrecision(128, false);
        number alone(0.75, 128, false);
        std::swap(made[2], alone);
        EXPECT_EQ(exactValue(alone), 0);
        EXPECT_EQ(exactValue(made[2]), mpq_class(3, 4));
        outlives = std::move(made[3]);
        outlives += number(1.0, 128, false);
        std::thread elsewhere([moved = std::move(made[4])]() mutable {
            moved += number(2.0, 128, false);
            EXPECT_EQ(exactValue(moved), 2);
        });
        elsewhere.join();
    }
    made.clear();
    EXPECT_EQ(exactValue(outlives), 1);
    EXPECT_EQ(outlives.precision(), 128u);
}

// A region's memory, once freed, is handed to later regions of about its size
// on the same thread: regions of sizes up and down, each filled to the last
// block with distinct values, some kept past the next regions, hold exactly
// their values, and their first blocks start as zeros. AddressSanitizer sees
// a region given memory smaller than it needs.
TEST(NumberRegion, RegionsReuseTheMemoryOfFreedOnes) {
    const DefaultsGuard guard;
    std::vector<number> kept;
    const std::size_t sizes[] = {1000, 1000, 600, 1900, 40, 1000, 3000, 1500, 5};
    for (const unsigned long precision : {65ul, 200ul}) {
        number::setDefaultPrecision(precision, false);
        int round = 0;
        for (const std::size_t size : sizes) {
            ++round;
            std::vector<number> made;
            {
                NumberRegion region(size);
                for (std::size_t k = 0; k < size; ++k) made.push_back(region.zero());
            }
            expectSameZero(made.front(), number(0.0, precision, false));
            for (std::size_t k = 0; k < size; ++k) {
                made[k] += number(static_cast<double>(k * 10 + round), precision, false);
            }
            for (std::size_t k = 0; k < size; ++k) {
                ASSERT_EQ(exactValue(made[k]), static_cast<long>(k * 10 + round))
                    << "precision " << precision << ", region of " << size << ", block " << k;
            }
            if (round % 3 == 0) kept.push_back(std::move(made.back()));
        }
    }
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const std::size_t round = (k % 3 + 1) * 3;
        EXPECT_EQ(exactValue(kept[k]), static_cast<long>((sizes[round - 1] - 1) * 10 + round));
    }
}

// No room is taken, and nothing changes, where the defaults hold zeros as
// doubles or nothing is asked for.
TEST(NumberRegion, NeedsNoBlocksForDoubleZeros) {
    const DefaultsGuard guard;
    number::setDefaultPrecision(53, false);
    NumberRegion doubles(1000);
    EXPECT_FALSE(doubles.zero().isMultiplePrecision());
    number::setDefaultPrecision(65, false);
    NumberRegion empty(0);
    expectSameZero(empty.zero(), number(0.0, 65, false));
}

}  // namespace
}  // namespace tarvolin::testing
