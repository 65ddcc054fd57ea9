// Inline arithmetic on WideFloat, for calls whose working precision lies between
// 54 and 128 bits: every product and sum rounded once to the working precision
// as number's multiple-precision path rounds it, and every quantization the
// rules of the host's quantizer kinds on that value.
//
// Values enter and leave as number's exact two-word view of them. A quantizer
// whose results could need more bits than the working precision (a number would
// then grow), a result that is an infinity, and a quantized value outside the
// normal double range leave the sample to the general path.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "fast/inline_roles.h"
#include "fast/wide_float.h"
#include "tarvolin/platform/format_rounding.h"
#include "tarvolin/platform/number.h"

namespace tarvolin::fast {

// A double's bits as an integer in the double's order, with both zeros at 0 and
// neighbouring doubles one apart.
inline std::int64_t orderedBits(double d) {
    const auto bits = std::bit_cast<std::uint64_t>(d);
    const std::uint64_t sign = std::uint64_t{0} - (bits >> 63);
    return static_cast<std::int64_t>(((bits & ~(std::uint64_t{1} << 63)) ^ sign) - sign);
}

// Whether the two-word kernel takes a call, whatever its precision's cut.
class WideArithmetic {
  public:
    static constexpr unsigned long lowestPrecision = number::doublePrecision + 1;
    static constexpr unsigned long highestPrecision = 128;

    static bool applies(const InlineRoles& roles) {
        const unsigned long p = number::getDefaultPrecision();
        if (p < lowestPrecision || p > highestPrecision ||
            number::getDefaultForceMultiplePrecision()) {
            return false;
        }
        for (int r = 0; r < roleCount; ++r) {
            const QuantizerFormat& f = roles.format(static_cast<Role>(r));
            switch (f.kind) {
                case FormatKind::fixed:
                    if (f.word > 64 || static_cast<unsigned long>(f.word) > p ||
                        f.fraction < -maxScale || f.fraction > maxScale) {
                        return false;
                    }
                    break;
                case FormatKind::floating:
                    if (static_cast<unsigned long>(f.mantissa) + 1 > p) return false;
                    break;
                case FormatKind::trim:
                case FormatKind::exact:
                    break;
            }
        }
        return true;
    }

    // Whether n is a zero, of either sign, read from its words: a nonzero value
    // far below the double range has a zero for its nearest double too.
    static bool isZero(const number& n) {
        number::Words w;
        return n.readWords(w) && w.high == 0;
    }

  protected:
    // Bounds the scalings so that no exponent sum comes near int64's limits.
    static constexpr int maxScale = 1 << 20;
    static constexpr std::int64_t storableExponent = std::int64_t{1} << 29;
};

// Kind, unless anyWideKind, is every role's kind, which compiles each
// quantization to that kind's code alone; anyWideKind chooses per role.
inline constexpr int anyWideKind = -1;

// The arithmetic for a working precision of the given cut.
template <WideCut Cut, int Kind = anyWideKind>
class WideArithmeticAt : public WideArithmetic {
  public:
    using Real = WideFloat;

    explicit WideArithmeticAt(InlineRoles& roles)
        : tallies_{&roles.tally(multiplicandRole), &roles.tally(productRole),
                   &roles.tally(sumRole)},
          precision_(static_cast<int>(number::getDefaultPrecision())) {
        for (int r = 0; r < roleCount; ++r) {
            const QuantizerFormat& f = roles.format(static_cast<Role>(r));
            formats_[r] = f;
            if (f.kind == FormatKind::trim && f.trimBits >= 1 && f.trimBits < precision_.bits) {
                trimUnit_[r] = static_cast<u128>(1) << (128 - f.trimBits);
                if (f.trimBits < 64) trimHighUnit_[r] = std::uint64_t{1} << (64 - f.trimBits);
            }
            if (f.kind == FormatKind::floating) {
                minExponent_[r] = rounding::minNormalExponent(f);
                if (f.mantissa < 127) floatUnit_[r] = static_cast<u128>(1) << (127 - f.mantissa);
                const u128 largestCount = f.mantissa + 1 == 128
                                              ? ~static_cast<u128>(0)
                                              : (static_cast<u128>(1) << (f.mantissa + 1)) - 1;
                maxFinite_[r] =
                    wideFromCount(largestCount, 1 - minExponent_[r] - f.mantissa, false);
            }
        }
    }

    // A working value at the working precision, read exactly from its words.
    bool load(const number& n, Real& out) const {
        if (!n.isMultiplePrecision() || n.isForced() ||
            n.precision() != static_cast<unsigned long>(precision_.bits)) {
            return false;
        }
        number::Words w;
        if (!n.readWords(w)) return false;  // NaN or an infinity
        out = fromWords(w);
        return true;
    }
    // A double as the working value a number at the working precision holds
    // of it, where that number holds it exactly (number::holdsEveryDouble).
    static bool loadValue(double x, Real& out) {
        if (!std::isfinite(x)) return false;
        out = fromWords(number::wordsOf(x));
        return true;
    }
    unsigned long workingPrecision() const { return static_cast<unsigned long>(precision_.bits); }

    // Whether a value can be stored with store(): well inside number's exponent
    // range (MPFR's, +-(2^30 - 1)). Every value the kernel stores is a loaded one
    // or a quantized one, which is inside the double range, so this only
    // guards the sample's validity.
    bool keep(const Real& v) {
        ok_ &= v.isZero() || (v.exponent > -storableExponent && v.exponent < storableExponent);
        return ok_;
    }

    // Stores a value that keep() accepted into a number at the working precision.
    void store(number& n, const Real& v) const {
        number::Words w;
        w.high = static_cast<std::uint64_t>(v.significand >> 64);
        w.low = static_cast<std::uint64_t>(v.significand);
        w.exponent = v.isZero() ? 0 : v.exponent;
        w.negative = v.negative;
        // Exact: the value has at most the working precision's bits, and keep()
        // saw its exponent.
        static_cast<void>(n.assignWords(w, static_cast<unsigned long>(precision_.bits), false));
    }
    bool canStore(const number& n) const {
        return n.isMultiplePrecision() && !n.isForced() &&
               n.precision() == static_cast<unsigned long>(precision_.bits);
    }

    static Real zero() { return WideFloat{}; }
    static Real negate(Real a) {
        a.negative = !a.negative;
        return a;
    }

    [[gnu::always_inline]] Real add(const Real& a, const Real& b) const {
        return wideAdd<narrowSums>(a, b, precision_, false);
    }
    [[gnu::always_inline]] Real subtract(const Real& a, const Real& b) const {
        return wideAdd<narrowSums>(a, b, precision_, true);
    }
    [[gnu::always_inline]] Real multiply(const Real& a, const Real& b) const {
        return wideMultiply(a, b, precision_);
    }

    [[gnu::always_inline]] Real quantize(Role role, Real value) {
        Tally& tally = *tallies_[role];
        log(role, value);
        const QuantizerFormat& f = formats_[role];
        const FormatKind kind = Kind == anyWideKind ? f.kind : static_cast<FormatKind>(Kind);
        switch (kind) {
            case FormatKind::fixed:
                return fixed(f, tally, value);
            case FormatKind::floating:
                return floating(role, tally, value);
            case FormatKind::trim:
                return trim(role, value);
            case FormatKind::exact:
                break;
        }
        // An exact quantization counts every value: compiled for exact roles
        // alone, the counter's rise is the calls'.
        if constexpr (Kind != static_cast<int>(FormatKind::exact)) ++sums_[role].counter;
        return value;
    }

    // Whether everything since the last restart was computed as number would.
    // The kernel asks once per sample, when the sample is done and before the
    // tallies are saved or restored: the calls and counters kept here join them.
    bool ok() {
        for (int r = 0; r < roleCount; ++r) {
            Sums& sums = sums_[r];
            if constexpr (Kind == static_cast<int>(FormatKind::exact)) {
                sums.counter = static_cast<std::uint32_t>(sums.calls);
            }
            tallies_[r]->stats.calls += sums.calls;
            tallies_[r]->counter += sums.counter;
            sums = Sums{};
        }
        return ok_;
    }
    // Also takes the logged ranges from the tallies, which a sample given back
    // may have restored.
    void restart() {
        ok_ = true;
        for (int r = 0; r < roleCount; ++r) ranges_[r].take(*tallies_[r]);
    }

  private:
    static WideFloat fromWords(const number::Words& w) {
        WideFloat out{};
        out.negative = w.negative;
        if (w.high != 0) {
            out.significand = (static_cast<u128>(w.high) << 64) | w.low;
            out.exponent = w.exponent;
        }
        return out;
    }

    // Whether sums may take operands of at most 64 bits for a whole call: not
    // those of exact values wider than that.
    static constexpr bool narrowSums =
        Kind != static_cast<int>(FormatKind::exact) || Cut == WideCut::highWord;

    // What a role's tally gains in a sample, added to it once the sample is
    // done. Kept per role rather than per tally, so that the role compiled into
    // each quantization finds them at a fixed place.
    struct Sums {
        std::uint64_t calls = 0;
        std::uint32_t counter = 0;
    };

    // A role's tally's min and max as ordered integers (orderedBits), which
    // tell without a conversion that most values change neither; every role of
    // a tally holds them. The doubles start
    // beyond every value, so that the first values take the full log.
    struct LoggedRange {
        std::int64_t low = 0;
        std::int64_t high = 0;
        void take(const Tally& tally) {
            low = orderedBits(tally.stats.min);
            high = orderedBits(tally.stats.max);
        }
    };

    // Tally::log of v's nearest double. That double is v's leading 53 bits (cut
    // toward zero) or their neighbour away from zero, so where the ordered bits
    // of those 53 lie strictly between the logged min's and max's, the double
    // lies between them too (or on one, which leaves it in place), and the value
    // is only a call; a binade inside the double's normal range shows that
    // double a normal one. A zero is at 0, strictly inside a min below and a max
    // above it (the zeros of real values' imaginary parts).
    [[gnu::always_inline]] void log(Role role, const Real& v) {
        ++sums_[role].calls;
        const LoggedRange& range = ranges_[role];
        const bool zero = v.isZero();
        const auto magnitude = zero ? std::uint64_t{0}
                                    : (static_cast<std::uint64_t>(v.exponent + 1022) << 52) +
                                          static_cast<std::uint64_t>(v.significand >> 75);
        const std::uint64_t sign = std::uint64_t{0} - static_cast<std::uint64_t>(v.negative);
        const auto ordered = static_cast<std::int64_t>((magnitude ^ sign) - sign);
        const bool normal = zero | (static_cast<std::uint64_t>(v.exponent + 1021) <= 2043);
        if (normal & (ordered > range.low) & (ordered < range.high)) [[likely]] {
            return;
        }
        logFully(role, v.significand, v.exponent, v.negative);
    }

    // Tally::log but for the call, which log() counted. The value comes in
    // registers: its address taken would keep every quantized value in memory.
    [[gnu::noinline]] void logFully(Role role, u128 significand, std::int64_t exponent,
                                    bool negative) {
        Tally& tally = *tallies_[role];
        Real v;
        v.significand = significand;
        v.exponent = exponent;
        v.negative = negative;
        double logged = 0.0;
        // A value outside the normal double range gives the sample back.
        ok_ &= wideToDouble(v, logged);
        tally.logRangeOfNumber(logged);
        for (int r = 0; r < roleCount; ++r) {
            if (tallies_[r] == &tally) ranges_[r].take(tally);
        }
    }

    static auto decision(RoundingMode rounding, bool negative) {
        return [rounding, negative](bool odd, bool halfOrMore, bool exactlyHalf, bool nonzero) {
            return rounding::roundsAway(rounding, negative, odd, halfOrMore, exactlyHalf, nonzero);
        };
    }

    [[gnu::always_inline]] Real fixed(const QuantizerFormat& f, Tally& tally, Real v) {
        const QuantumCount c = countOfQuantum(v, -f.fraction, decision(f.rounding, v.negative));
        const u128 one = 1;
        const u128 highest = f.isSigned ? (one << (f.word - 1)) - 1 : (one << f.word) - 1;
        const u128 lowest = f.isSigned ? one << (f.word - 1) : 0;  // magnitude of the smallest
        bool negative = v.negative;
        u128 magnitude = c.count;
        if (c.big || magnitude > (negative ? lowest : highest)) {
            ++tally.stats.overflows;
            ++tally.counter;
            if (f.wrap) {
                const u128 mask = (one << f.word) - 1;
                u128 residue = (negative ? static_cast<u128>(0) - magnitude : magnitude) & mask;
                negative = f.isSigned && residue >= (one << (f.word - 1));
                magnitude = negative ? (one << f.word) - residue : residue;
            } else {
                magnitude = negative ? lowest : highest;
            }
        } else if (magnitude == 0 && !v.isZero()) {
            ++tally.stats.underflows;
        }
        // A fixed-point code has no negative zero.
        return wideFromCount(magnitude, -f.fraction, negative && magnitude != 0);
    }

    [[gnu::always_inline]] Real floating(Role role, Tally& tally, Real v) {
        if (v.isZero()) return v;
        const QuantizerFormat& f = formats_[role];
        Real r;
        if (v.exponent >= minExponent_[role]) [[likely]] {
            // A normal binade: the mantissa's last bit is at the same place in
            // every significand, and the result cannot underflow.
            const u128 unit = floatUnit_[role];  // 0: the mantissa keeps every bit
            r = unit == 0 ? v : roundBelow(v, unit, f.rounding).value;
        } else {
            const std::int64_t quantum = rounding::quantumExponent(f, v.exponent);
            const QuantumCount c = countOfQuantum(v, quantum, decision(f.rounding, v.negative));
            r = wideFromCount(c.count, quantum, v.negative);
            if (r.isZero() || (!f.subnormals && r.exponent < minExponent_[role])) {
                ++tally.stats.underflows;
                Real zero;
                zero.negative = v.negative;
                return zero;
            }
        }
        if (r.exponent > 1 - minExponent_[role]) {
            ++tally.stats.overflows;
            ++tally.counter;
            // An infinity has no place here: the general path makes it.
            ok_ &= !rounding::overflowGivesInfinity(f, v.negative);
            Real largest = maxFinite_[role];
            largest.negative = v.negative;
            return largest;
        }
        return r;
    }

    // v with the significand's bits below `unit` (a power of two, not 0) rounded
    // off by the format's rule: the dropped bits decide through roundsAway, a
    // carry out of the word is the next binade. No shift by the value and no
    // branch on its bits.
    struct Rounded {
        Real value;
        bool inexact;
    };
    [[gnu::always_inline]] static Rounded roundBelow(const Real& v, u128 unit,
                                                     RoundingMode rounding) {
        const u128 dropped = v.significand & (unit - 1);
        const u128 half = unit >> 1;
        const u128 kept = v.significand - dropped;
        const bool up = rounding::roundsAway(rounding, v.negative, (v.significand & unit) != 0,
                                             dropped >= half, dropped == half, dropped != 0);
        const u128 rounded = kept + (unit & (static_cast<u128>(0) - static_cast<u128>(up)));
        const bool carried = rounded < kept;  // 2^128 became 0
        Rounded r;
        r.value.significand = rounded | (static_cast<u128>(carried) << 127);
        r.value.exponent = v.exponent + static_cast<std::int64_t>(carried);
        r.value.negative = v.negative;
        r.inexact = dropped != 0;
        return r;
    }

    // Keeps the leading trimBits bits of the significand.
    [[gnu::always_inline]] Real trim(Role role, Real v) {
        const std::uint64_t highUnit = trimHighUnit_[role];
        const RoundingMode rounding = formats_[role].rounding;
        if (highUnit != 0) [[likely]] {
            // The last kept bit in the high word: the low word is all sticky.
            using Word = std::uint64_t;
            const auto high = static_cast<Word>(v.significand >> 64);
            const bool sticky = static_cast<Word>(v.significand) != 0;
            const Word dropped = high & (highUnit - 1);
            const Word half = highUnit >> 1;
            const Word kept = high - dropped;
            const bool odd = (high & highUnit) != 0;
            const bool up =
                rounding == RoundingMode::nearestEven
                    ? (dropped > half) | ((dropped == half) & (sticky | odd))
                    : rounding::roundsAway(rounding, v.negative, odd, dropped >= half,
                                           (dropped == half) & !sticky, (dropped != 0) | sticky);
            const Word rounded = kept + (highUnit & (Word{0} - static_cast<Word>(up)));
            const Word carried = static_cast<Word>(rounded < kept);  // 2^64 became 0
            // A zero has nothing dropped and stays as it is.
            sums_[role].counter += ((dropped != 0) | sticky) ? 1u : 0u;
            v.significand = static_cast<u128>(rounded | (carried << 63)) << 64;
            v.exponent += static_cast<std::int64_t>(carried);
            return v;
        }
        const u128 unit = trimUnit_[role];  // 0: the trim keeps every bit
        if (v.isZero() || unit == 0) return v;
        const Rounded r = roundBelow(v, unit, rounding);
        sums_[role].counter += r.inexact ? 1u : 0u;
        return r.value;
    }

    Tally* tallies_[roleCount];
    Sums sums_[roleCount];
    LoggedRange ranges_[roleCount];
    WidePrecision<Cut> precision_;
    QuantizerFormat formats_[roleCount];
    std::int64_t minExponent_[roleCount] = {};
    WideFloat maxFinite_[roleCount];
    u128 trimUnit_[roleCount] = {};               // a trim's last kept bit, 0 where it keeps all
    std::uint64_t trimHighUnit_[roleCount] = {};  // that bit in the high word, else 0
    u128 floatUnit_[roleCount] = {};  // a normal value's last mantissa bit, 0 for 127 bits
    bool ok_ = true;
};

// Calls run(a) with the arithmetic a for the call's working precision, of the
// kind its roles share where that is exact. (Trims compiled alone ran faster
// in the real variant and slower in the three complex ones.)
template <WideCut Cut, class Run>
decltype(auto) withWideKind(InlineRoles& roles, Run run) {
    const FormatKind kind = roles.format(multiplicandRole).kind;
    bool uniform = true;
    for (int r = 0; r < roleCount; ++r) uniform &= roles.format(static_cast<Role>(r)).kind == kind;
    if (uniform && kind == FormatKind::exact) {
        WideArithmeticAt<Cut, static_cast<int>(FormatKind::exact)> a(roles);
        return run(a);
    }
    WideArithmeticAt<Cut> a(roles);
    return run(a);
}

template <class Run>
decltype(auto) withWideArithmetic(InlineRoles& roles, Run run) {
    switch (cutOf(static_cast<int>(number::getDefaultPrecision()))) {
        case WideCut::highWord:
            return withWideKind<WideCut::highWord>(roles, run);
        case WideCut::lowWord:
            return withWideKind<WideCut::lowWord>(roles, run);
        case WideCut::full:
            break;
    }
    return withWideKind<WideCut::full>(roles, run);
}

}  // namespace tarvolin::fast
