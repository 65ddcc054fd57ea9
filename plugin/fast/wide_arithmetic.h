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

#include <cstdint>

#include "fast/inline_roles.h"
#include "fast/wide_float.h"
#include "tarvolin/platform/format_rounding.h"
#include "tarvolin/platform/number.h"

namespace tarvolin::fast {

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

// The arithmetic for a working precision of the given cut.
template <WideCut Cut>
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
        out = WideFloat{};
        out.negative = w.negative;
        if (w.high != 0) {
            out.significand = (static_cast<u128>(w.high) << 64) | w.low;
            out.exponent = w.exponent;
        }
        return true;
    }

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
        return wideAdd(a, b, precision_, false);
    }
    [[gnu::always_inline]] Real subtract(const Real& a, const Real& b) const {
        return wideAdd(a, b, precision_, true);
    }
    [[gnu::always_inline]] Real multiply(const Real& a, const Real& b) const {
        return wideMultiply(a, b, precision_);
    }

    [[gnu::always_inline]] Real quantize(Role role, Real value) {
        Tally& tally = *tallies_[role];
        double logged = 0.0;
        ok_ &= wideToDouble(value, logged);
        tally.log(logged);
        const QuantizerFormat& f = formats_[role];
        switch (f.kind) {
            case FormatKind::fixed:
                return fixed(f, tally, value);
            case FormatKind::floating:
                return floating(role, tally, value);
            case FormatKind::trim:
                return trim(role, tally, value);
            case FormatKind::exact:
                break;
        }
        ++tally.counter;
        return value;
    }

    bool ok() const { return ok_; }
    void restart() { ok_ = true; }

  private:
    static auto decision(FormatRounding rounding, bool negative) {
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
                                                     FormatRounding rounding) {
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
    [[gnu::always_inline]] Real trim(Role role, Tally& tally, Real v) {
        const u128 unit = trimUnit_[role];  // 0: the trim keeps every bit
        if (v.isZero() || unit == 0) return v;
        const Rounded r = roundBelow(v, unit, formats_[role].rounding);
        tally.counter += r.inexact ? 1u : 0u;
        return r.value;
    }

    Tally* tallies_[roleCount];
    WidePrecision<Cut> precision_;
    QuantizerFormat formats_[roleCount];
    std::int64_t minExponent_[roleCount] = {};
    WideFloat maxFinite_[roleCount];
    u128 trimUnit_[roleCount] = {};   // a trim's last kept bit, 0 where it keeps all
    u128 floatUnit_[roleCount] = {};  // a normal value's last mantissa bit, 0 for 127 bits
    bool ok_ = true;
};

// Calls run(a) with the arithmetic a for the call's working precision.
template <class Run>
decltype(auto) withWideArithmetic(InlineRoles& roles, Run run) {
    switch (cutOf(static_cast<int>(number::getDefaultPrecision()))) {
        case WideCut::highWord: {
            WideArithmeticAt<WideCut::highWord> a(roles);
            return run(a);
        }
        case WideCut::lowWord: {
            WideArithmeticAt<WideCut::lowWord> a(roles);
            return run(a);
        }
        case WideCut::full:
            break;
    }
    WideArithmeticAt<WideCut::full> a(roles);
    return run(a);
}

}  // namespace tarvolin::fast
