// Inline arithmetic on WideFloat, for calls whose working precision lies between
// 54 and 128 bits: every product and sum rounded once to the working precision
// as number's multiple-precision path rounds it, and every quantization the
// rules of the host's quantizer kinds on that value.
//
// Values enter and leave through number's own operations, as sums of at most
// three doubles, which are exact. A quantizer whose results could need more bits
// than the working precision (a number would then grow), a result that is an
// infinity, and a value too far out for those doubles leave the sample to the
// general path.
#pragma once

#include <cstdint>

#include "fast/inline_roles.h"
#include "fast/wide_float.h"
#include "tarvolin/platform/format_rounding.h"
#include "tarvolin/platform/number.h"

namespace tarvolin::fast {

class WideArithmetic {
  public:
    using Real = WideFloat;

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

    explicit WideArithmetic(InlineRoles& roles)
        : roles_(roles), precision_(static_cast<int>(number::getDefaultPrecision())) {
        for (int r = 0; r < roleCount; ++r) {
            const QuantizerFormat& f = roles.format(static_cast<Role>(r));
            formats_[r] = f;
            if (f.kind == FormatKind::floating) {
                minExponent_[r] = rounding::minNormalExponent(f);
                const u128 largestCount = f.mantissa + 1 == 128
                                              ? ~static_cast<u128>(0)
                                              : (static_cast<u128>(1) << (f.mantissa + 1)) - 1;
                maxFinite_[r] =
                    wideFromCount(largestCount, 1 - minExponent_[r] - f.mantissa, false);
            }
        }
    }

    // A working value at the working precision, read exactly.
    bool load(const number& n, Real& out) const {
        if (!n.isMultiplePrecision() || n.isForced() ||
            n.precision() != static_cast<unsigned long>(precision_)) {
            return false;
        }
        number rest(n);
        for (int part = 0; part < 3; ++part) {
            const double d = rest.todouble();
            WideFloat w;
            if (!wideFromDouble(d, w)) return false;
            if (part == 0) out = w;  // a zero keeps its sign
            // What is left is a multiple of 2^(e - 128), e the leading binade: a
            // double shows it unless e is very small.
            if (w.isZero()) return (part > 0 && out.exponent > -940) || isZero(rest);
            if (part > 0) out = wideAdd(out, w, precision_, false);
            rest -= number(d, number::doublePrecision, false);  // exact at the precision
        }
        return rest.todouble() == 0.0;
    }

    // Whether n, whose nearest double is a zero, is a zero: a nonzero value below
    // the double range rounds to one too. Scaling by 2^1000 and then by squares
    // of that brings every nonzero value of number's exponent range (MPFR's,
    // 2^(+-(2^30 - 1))) out of the zeros, to a double or an infinity, within 21
    // steps, while a zero stays a zero and the scale stays finite.
    static bool isZero(const number& n) {
        number probe(n);
        number scale(0x1p1000, number::doublePrecision, false);
        for (int step = 0; step < 21; ++step) {
            if (step > 0) scale *= scale;
            probe *= scale;
            if (probe.todouble() != 0.0) return false;
        }
        return true;
    }

    // Whether a value can be stored with store(): its parts are normal doubles.
    bool keep(const Real& v) {
        ok_ &= v.isZero() || (v.exponent > -1021 + 130 && v.exponent < 1022);
        return ok_;
    }

    // Stores a value that keep() accepted into a number at the working precision.
    void store(number& n, const Real& v) const {
        WideFloat rest = v;
        double parts[3] = {0.0, 0.0, 0.0};
        for (double& part : parts) {
            wideToDouble(rest, part);
            WideFloat w;
            wideFromDouble(part, w);
            rest = wideAdd(rest, w, highestPrecision, true);
            if (rest.isZero()) break;
        }
        n = parts[0];
        for (int k = 1; k < 3 && parts[k] != 0.0; ++k) {
            n += number(parts[k], number::doublePrecision, false);
        }
    }
    bool canStore(const number& n) const {
        return n.isMultiplePrecision() && !n.isForced() &&
               n.precision() == static_cast<unsigned long>(precision_);
    }

    static Real zero() { return WideFloat{}; }
    static Real negate(Real a) {
        a.negative = !a.negative;
        return a;
    }

    Real add(const Real& a, const Real& b) const { return wideAdd(a, b, precision_, false); }
    Real subtract(const Real& a, const Real& b) const { return wideAdd(a, b, precision_, true); }
    Real multiply(const Real& a, const Real& b) const { return wideMultiply(a, b, precision_); }

    [[gnu::always_inline]] Real quantize(Role role, const Real& value) {
        Tally& tally = roles_.tally(role);
        double logged = 0.0;
        ok_ &= wideToDouble(value, logged);
        logValue(tally.stats, logged);
        const QuantizerFormat& f = formats_[role];
        switch (f.kind) {
            case FormatKind::fixed:
                return fixed(f, tally, value);
            case FormatKind::floating:
                return floating(role, tally, value);
            case FormatKind::trim:
                return trim(f, tally, value);
            case FormatKind::exact:
                break;
        }
        ++tally.counter;
        return value;
    }

    bool ok() const { return ok_; }
    void restart() { ok_ = true; }

  private:
    // Bounds the scalings so that no exponent sum comes near int64's limits.
    static constexpr int maxScale = 1 << 20;

    static auto decision(FormatRounding rounding, bool negative) {
        return [rounding, negative](bool odd, bool halfOrMore, bool exactlyHalf, bool nonzero) {
            return rounding::roundsAway(rounding, negative, odd, halfOrMore, exactlyHalf, nonzero);
        };
    }

    [[gnu::always_inline]] Real fixed(const QuantizerFormat& f, Tally& tally, const Real& v) {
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

    [[gnu::always_inline]] Real floating(Role role, Tally& tally, const Real& v) {
        if (v.isZero()) return v;
        const QuantizerFormat& f = formats_[role];
        const std::int64_t quantum = rounding::quantumExponent(f, v.exponent);
        const QuantumCount c = countOfQuantum(v, quantum, decision(f.rounding, v.negative));
        const Real r = wideFromCount(c.count, quantum, v.negative);
        if (r.isZero() || (!f.subnormals && r.exponent < minExponent_[role])) {
            ++tally.stats.underflows;
            Real zero;
            zero.negative = v.negative;
            return zero;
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

    [[gnu::always_inline]] Real trim(const QuantizerFormat& f, Tally& tally, const Real& v) {
        if (v.isZero() || f.trimBits >= precision_) return v;
        const std::int64_t quantum = v.exponent - f.trimBits + 1;
        const QuantumCount c = countOfQuantum(v, quantum, decision(f.rounding, v.negative));
        if (!c.inexact) return v;
        ++tally.counter;
        return wideFromCount(c.count, quantum, v.negative);
    }

    InlineRoles& roles_;
    int precision_;
    QuantizerFormat formats_[roleCount];
    std::int64_t minExponent_[roleCount] = {};
    WideFloat maxFinite_[roleCount];
    bool ok_ = true;
};

}  // namespace tarvolin::fast
