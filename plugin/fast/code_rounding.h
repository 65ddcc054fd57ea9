// Rounding a code's magnitude right by a shift, with a rule asked as
// rounding::RoundingTable is asked: a table looked up at run time or a rounding
// known at compile time.
#pragma once

#include <cstdint>

#include "fast/wide_float.h"
#include "tarvolin/platform/format_rounding.h"

namespace tarvolin::fast {

// A rounding known at compile time, asked as a RoundingTable is asked.
template <RoundingMode R>
struct StaticRounding {
    [[gnu::always_inline]] constexpr bool roundsAway(bool negative, bool odd, bool halfOrMore,
                                                     bool exactlyHalf, bool nonzero) const {
        return rounding::roundsAway(R, negative, odd, halfOrMore, exactlyHalf, nonzero);
    }
};

// |value| >> shift, rounded to an integer by the rule (1 <= shift <= 63).
template <class Rule>
[[gnu::always_inline]] inline std::uint64_t roundedShift(std::uint64_t magnitude, int shift,
                                                         const Rule& rule, bool negative) {
    const std::uint64_t kept = magnitude >> shift;
    const std::uint64_t rest = magnitude & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    return kept + (rule.roundsAway(negative, (kept & 1) != 0, rest >= half, rest == half, rest != 0)
                       ? 1
                       : 0);
}

// The same for 128 bits and any shift >= 1.
template <class Rule>
[[gnu::always_inline]] inline u128 roundedShiftWide(u128 magnitude, std::int64_t shift,
                                                    const Rule& rule, bool negative) {
    u128 kept = 0;
    u128 rest = magnitude;
    bool halfOrMore = false;
    bool exactlyHalf = false;
    if (shift <= 128) {
        const u128 half = static_cast<u128>(1) << (shift - 1);
        if (shift < 128) {
            kept = magnitude >> shift;
            rest = magnitude & ((static_cast<u128>(1) << shift) - 1);
        }
        halfOrMore = rest >= half;
        exactlyHalf = rest == half;
    }
    return kept +
           (rule.roundsAway(negative, (kept & 1) != 0, halfOrMore, exactlyHalf, rest != 0) ? 1 : 0);
}

}  // namespace tarvolin::fast
