// The other forms of the shared rounding rule that the integer-code kernel
// uses, against the rule itself (roundsAway on a magnitude and its rest):
// the table of its answers, and the biased shift of a two's complement code.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "tarvolin/platform/format_rounding.h"

namespace {

using tarvolin::rounding::RoundingTable;
using tarvolin::rounding::roundsAway;
using tarvolin::rounding::roundShifted;

// Checks two faster forms of rounding against one plain reference, for each of the five modes
// listed here. The table is compared with roundsAway over every combination of its five flags. The
// shift is compared with byTheRule, first over a full range of small codes and then over random
// codes of up to 62 bits, with ties and exact multiples mixed in on purpose.
constexpr RoundingMode roundings[] = {RoundingMode::nearestAway, RoundingMode::nearestEven,
                                      RoundingMode::floor, RoundingMode::ceil, RoundingMode::zero};

// c * 2^-shift rounded by the rule, from the magnitude's kept part and rest.
std::int64_t byTheRule(RoundingMode rounding, std::int64_t c, int shift) {
    // The shift must be at least 1, because half is 2^(shift-1). For c = -5 and shift 1 the
    // magnitude 5 splits into kept 2 and rest 1, which equals half, so the result is -3 when
    // roundsAway says yes and -2 when it says no.
    const bool negative = c < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(c) : static_cast<std::uint64_t>(c);
    const std::uint64_t kept = magnitude >> shift;
    const std::uint64_t rest = magnitude & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    const std::uint64_t rounded = kept + (roundsAway(rounding, negative, (kept & 1) != 0,
                                                     rest >= half, rest == half, rest != 0)
                                              ? 1
                                              : 0);
    return negative ? -static_cast<std::int64_t>(rounded) : static_cast<std::int64_t>(rounded);
}

TEST(CodeRounding, TheTableAnswersAsTheRule) {
    for (const RoundingMode rounding : roundings) {
        const RoundingTable table(rounding);
        // The five bits of i run through all 32 flag combinations, including ones no real rest can
        // produce, such as exactly half without half or more; the two must agree there too.
        for (unsigned i = 0; i < 32; ++i) {
            const bool negative = (i & 1) != 0, odd = (i & 2) != 0, halfOrMore = (i & 4) != 0,
                       exactlyHalf = (i & 8) != 0, nonzero = (i & 16) != 0;
            EXPECT_EQ(table.roundsAway(negative, odd, halfOrMore, exactlyHalf, nonzero),
                      roundsAway(rounding, negative, odd, halfOrMore, exactlyHalf, nonzero))
                << static_cast<int>(rounding) << " " << i;
        }
    }
}

TEST(CodeRounding, TheBiasedShiftRoundsAsTheRuleOnSmallCodes) {
    for (const RoundingMode rounding : roundings) {
        for (int shift = 1; shift <= 10; ++shift) {
            // The largest divisor here is 2^10 = 1024, so this range meets every possible rest
            // several times on both sides of zero.
            for (std::int64_t c = -5000; c <= 5000; ++c) {
                ASSERT_EQ(roundShifted(rounding, c, shift), byTheRule(rounding, c, shift))
                    << "rounding " << static_cast<int>(rounding) << ", " << c << " >> " << shift;
            }
        }
    }
}

TEST(CodeRounding, TheBiasedShiftRoundsAsTheRuleUpTo62Bits) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<int> shifts(1, 62), widths(1, 62);
    for (int round = 0; round < 200000; ++round) {
        const int shift = shifts(rng);
        const int width = widths(rng);
        // Keeps the top width bits, giving a value from 0 to 2^width - 1. Drawing the width first
        // makes short codes as common as long ones.
        auto c = static_cast<std::int64_t>(rng() >> (64 - width));
        // Ties and values just beside them, where the rules differ.
        if (round % 4 == 0) c = (c >> shift << shift) + (std::int64_t{1} << (shift - 1));
        // Clears the bits to be shifted out, so the rest is zero and no mode may change the
        // quotient: 13 with shift 2 becomes 12, and must give 3.
        if (round % 8 == 1) c = c >> shift << shift;
        // The sign is drawn after the ties and multiples are formed, so both kinds occur on either
        // side of zero.
        if (rng() & 1) c = -c;
        const std::int64_t limit = std::int64_t{1} << 62;
        if (c <= -limit || c >= limit) continue;
        for (const RoundingMode rounding : roundings) {
            ASSERT_EQ(roundShifted(rounding, c, shift), byTheRule(rounding, c, shift))
                << "rounding " << static_cast<int>(rounding) << ", " << c << " >> " << shift;
        }
    }
}

}  // namespace
