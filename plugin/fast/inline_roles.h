// The three arithmetic roles as an inline kernel sees them: each role's format,
// and what is recorded for each quantizer object until it is handed back.
//
// One object may be bound in several roles; its roles then share one tally, so
// that its statistics see the values in the order quantize() would have, which
// decides the sign of a first zero in min and max.
#pragma once

#include <cmath>
#include <cstdint>

#include "arith/quantizers.h"
#include "tarvolin/platform/number.h"
#include "tarvolin/platform/quantizer.h"
#include "tarvolin/platform/roles.h"

namespace tarvolin::fast {

enum Role { multiplicandRole, productRole, sumRole, roleCount };

// The inline role of one of the three arithmetic roles.
constexpr Role inlineRole(tarvolin::Role role) {
    switch (role) {
        case tarvolin::Role::multiplicand:
            return multiplicandRole;
        case tarvolin::Role::product:
            return productRole;
        default:
            return sumRole;
    }
}

// What one quantizer object recorded since the kernel started. Min and max
// start beyond every value, so that the first value replaces both without a
// question whether it is the first; they count only once seen is set.
struct Tally {
    QuantizerStats stats{.min = HUGE_VAL, .max = -HUGE_VAL};
    std::uint32_t counter = 0;

    // logValue() without a branch on the value, which no predictor can guess:
    // a NaN compares false everywhere, and a zero equal to the min or max
    // leaves the first zero's sign in place.
    [[gnu::always_inline]] void log(double value) {
        ++stats.calls;
        stats.seen |= value == value;
        stats.min = value < stats.min ? value : stats.min;
        stats.max = value > stats.max ? value : stats.max;
    }
    // log() of a value that cannot be a NaN, as no integer code can.
    [[gnu::always_inline]] void logNumber(double value) {
        ++stats.calls;
        logRangeOfNumber(value);
    }
    // logNumber() without the call, for a kernel that counts its calls apart.
    [[gnu::always_inline]] void logRangeOfNumber(double value) {
        stats.seen = true;
        stats.min = value < stats.min ? value : stats.min;
        stats.max = value > stats.max ? value : stats.max;
    }
};

// What a role's tally gains in a sample, added to it once the sample is done.
// A kernel keeps one per role rather than per tally, so that the role compiled
// into each quantization finds it at a fixed place.
struct RoleSums {
    std::uint64_t calls = 0;
    std::uint64_t overflows = 0;
    std::uint64_t underflows = 0;
    std::uint32_t counter = 0;

    // Adds the sums to the tally and clears them.
    void moveInto(Tally& tally) {
        tally.stats.calls += calls;
        tally.stats.overflows += overflows;
        tally.stats.underflows += underflows;
        tally.counter += counter;
        *this = RoleSums{};
    }
};

class InlineRoles {
  public:
    // Binds the slots' three arithmetic quantizers; false when one of them
    // gives no format or MPFR's exponent range is narrower than its default,
    // which leaves the call to quantize().
    bool bind() {
        Quantizer* const bound[roleCount] = {quantizerSlots.multiplicandQuantizer,
                                             quantizerSlots.productQuantizer,
                                             quantizerSlots.sumQuantizer};
        // A range narrowed below MPFR's default makes number over- and
        // underflow where the kernels would not: the general path takes the
        // call.
        if (!number::hasDefaultExponentRange()) return false;
        for (int r = 0; r < roleCount; ++r) {
            const QuantizerFormat* format = bound[r]->format();
            if (format == nullptr) return false;
            formats_[r] = *format;
            int owner = r;
            for (int earlier = 0; earlier < r; ++earlier) {
                if (bound[earlier] == bound[r]) {
                    owner = earlier;
                    break;
                }
            }
            objects_[r] = bound[r];
            tallyOf_[r] = owner;
        }
        return true;
    }

    const QuantizerFormat& format(Role role) const { return formats_[role]; }
    Tally& tally(Role role) { return tallies_[tallyOf_[role]]; }

    // The tallies as they stand, to go back to when a sample is abandoned.
    struct Snapshot {
        Tally tallies[roleCount];
    };
    Snapshot snapshot() const {
        Snapshot s;
        for (int r = 0; r < roleCount; ++r) s.tallies[r] = tallies_[r];
        return s;
    }
    void restore(const Snapshot& s) {
        for (int r = 0; r < roleCount; ++r) tallies_[r] = s.tallies[r];
    }

    // Hands every object its tally, once, and clears the tallies.
    void commit() {
        for (int r = 0; r < roleCount; ++r) {
            if (tallyOf_[r] != r) continue;
            objects_[r]->addStatistics(tallies_[r].stats, tallies_[r].counter);
            tallies_[r] = Tally{};
        }
    }

  private:
    QuantizerFormat formats_[roleCount];
    Quantizer* objects_[roleCount] = {};
    int tallyOf_[roleCount] = {};
    Tally tallies_[roleCount];
};

}  // namespace tarvolin::fast
