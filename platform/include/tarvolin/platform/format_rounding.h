// The quantizers' rounding rules, shared by the host's quantizers and every
// inline kernel of the plug-in, so that they cannot drift apart: which way a
// value between two kept values goes (roundsAway), the floating formats'
// exponent rules, their overflow result, and the quantization of hardware
// doubles as the host's quantizers run it on their double path.
// Every kind rounds by scaling the value so that its last kept bit has
// weight 1, rounding to an integer and scaling back; all of it is exact in
// doubles where the format's double path applies, and inline, free of library
// calls, since it runs for every quantized value.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "tarvolin/platform/quantizer_format.h"

namespace tarvolin::rounding {

inline constexpr int doubleFractionBits = 52;
inline constexpr int doubleExponentBias = 1023;

// The binade of a finite nonzero double, as std::ilogb gives it:
// 2^e <= |value| < 2^(e+1).
inline int binadeExponent(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const int biased = static_cast<int>((bits >> doubleFractionBits) & 0x7ff);
    if (biased == 0) return std::ilogb(value);  // subnormal: the leading bit decides
    return biased - doubleExponentBias;
}

// value * 2^exponent, rounded once like std::ldexp. For an exponent whose power
// of two is a normal double the product is that same single rounding of the
// same exact value, so the result equals ldexp's in every rounding mode.
inline double timesPowerOfTwo(double value, long exponent) {
    if (exponent < 1 - doubleExponentBias || exponent > doubleExponentBias) {
        return std::ldexp(value, static_cast<int>(exponent));
    }
    const auto biased = static_cast<std::uint64_t>(exponent + doubleExponentBias);
    return value * std::bit_cast<double>(biased << doubleFractionBits);
}

// Whether a magnitude between two kept values, |v| = kept + rest with
// 0 <= rest < 1 in units of the last kept bit, steps away from zero to kept + 1.
// `odd` is kept's parity, `halfOrMore` is rest >= 1/2, `exactlyHalf` rest = 1/2,
// `nonzero` rest != 0, `negative` the sign of v. Every representation of
// values (doubles, two-word floats, integer codes) decides with this.
[[gnu::always_inline]] constexpr bool roundsAway(RoundingMode rounding, bool negative, bool odd,
                                                 bool halfOrMore, bool exactlyHalf, bool nonzero) {
    switch (rounding) {
        case RoundingMode::nearestAway:
            return halfOrMore;
        case RoundingMode::nearestEven:
            return (halfOrMore & !exactlyHalf) | (exactlyHalf & odd);
        case RoundingMode::floor:
            return negative & nonzero;
        case RoundingMode::ceil:
            return !negative & nonzero;
        case RoundingMode::zero:
            break;
    }
    return false;
}

// The bias that roundShifted() adds before its shift, for a step of 2^shift:
// half = 2^(shift - 1), stepLess = 2^shift - 1, the sign bit of c (1 when
// negative) and the parity bit of its floor c >> shift; never negative. Also
// for wider integers, whose shift the caller takes from constants of its own
// (an unsigned Int for a step of 2^64). The bits are integers, not flags, so
// that the bias is arithmetic on them: a branch on the sign of a signal is
// one no predictor can guess.
template <class Int>
[[gnu::always_inline]] constexpr Int shiftBias(RoundingMode rounding, Int half, Int stepLess,
                                               Int negativeBit, Int oddBit) {
    switch (rounding) {
        case RoundingMode::nearestAway:
            return half - negativeBit;
        case RoundingMode::nearestEven:
            return half - 1 + oddBit;
        case RoundingMode::floor:
            return 0;
        case RoundingMode::ceil:
            return stepLess;
        case RoundingMode::zero:
            return stepLess & (Int{0} - negativeBit);
    }
    return 0;
}

// The same rule on a two's complement integer: c * 2^-shift rounded to an
// integer, as c plus a bias shifted right (which floors). With r = c mod 2^shift
// the bias carries c past the next multiple of 2^shift exactly where roundsAway
// steps the magnitude away from zero for a positive c, and to it (rather than
// past) where it does not for a negative one: half a step, less one where a
// negative tie goes away; half a step less one, plus one for an odd kept value
// (the floor's parity is the magnitude's); a step less one toward +infinity, or
// toward zero for a negative c; nothing toward -infinity.
// For 1 <= shift <= 62 and |c| < 2^62.
[[gnu::always_inline]] constexpr std::int64_t roundShifted(RoundingMode rounding, std::int64_t c,
                                                           int shift) {
    const std::int64_t step = std::int64_t{1} << shift;
    const auto negativeBit = static_cast<std::int64_t>(static_cast<std::uint64_t>(c) >> 63);
    return (c + shiftBias<std::int64_t>(rounding, step >> 1, step - 1, negativeBit,
                                        (c >> shift) & 1)) >>
           shift;
}

// roundsAway for a rounding known only at run time, without a branch on it per
// value: the rule's 32 answers, computed from it once and looked up.
class RoundingTable {
  public:
    constexpr explicit RoundingTable(RoundingMode rounding = RoundingMode::nearestEven) {
        for (unsigned i = 0; i < 32; ++i) {
            const bool away = rounding::roundsAway(rounding, (i & 1) != 0, (i & 2) != 0,
                                                   (i & 4) != 0, (i & 8) != 0, (i & 16) != 0);
            answers_ |= (away ? 1u : 0u) << i;
        }
    }
    [[gnu::always_inline]] constexpr bool roundsAway(bool negative, bool odd, bool halfOrMore,
                                                     bool exactlyHalf, bool nonzero) const {
        const unsigned i = static_cast<unsigned>(negative) | static_cast<unsigned>(odd) << 1 |
                           static_cast<unsigned>(halfOrMore) << 2 |
                           static_cast<unsigned>(exactlyHalf) << 3 |
                           static_cast<unsigned>(nonzero) << 4;
        return ((answers_ >> i) & 1) != 0;
    }

  private:
    std::uint32_t answers_ = 0;
};

// Exact for every double, whatever the floating-point environment's rounding mode.
// Zero keeps the sign of the input (std::round(-0.25) is -0).
//
// The conversion to an integer truncates in every rounding mode, and the
// remainder value - truncated is exact (both lie on value's ulp grid). The step
// away from the truncation is a 0 or 1 computed from comparisons, not a branch:
// which way a value rounds depends on its low bits, which no branch predictor
// can guess. Only the choice of mode branches, and it stays the same per format.
inline double roundToInteger(double value, RoundingMode rounding) {
    // From 2^52 on every double is an integer; infinities and NaN stay as well.
    constexpr double integralFrom = 0x1p52;
    if (!(std::fabs(value) < integralFrom)) return value;
    const auto integer = static_cast<std::int64_t>(value);
    const double truncated = static_cast<double>(integer);
    const double remainder = value - truncated;  // in (-1, 1), sign of value
    const double size = std::fabs(remainder);
    const double away = std::copysign(1.0, value);  // one step away from zero
    const bool step =
        roundsAway(rounding, value < 0, (integer & 1) != 0, size >= 0.5, size == 0.5, size != 0.0);
    const double result = truncated + away * static_cast<double>(step);
    // A nonzero integer result has value's sign already; a zero takes it here.
    return std::copysign(result, value);
}

inline constexpr std::uint64_t doubleSignBit = std::uint64_t{1} << 63;
inline constexpr std::uint64_t doubleLeadingBit = std::uint64_t{1} << doubleFractionBits;
inline constexpr std::uint64_t doubleInfinityBits = std::uint64_t{0x7ff} << doubleFractionBits;

// The magnitude of a normal double, as its bit pattern without the sign,
// rounded to a multiple of 2^drop (1 <= drop <= 52), which keeps 53 - drop
// significant bits of its binade. The pattern of a normal double is its
// exponent field above the significand's fraction bits, so a rounding carry out
// of the fraction steps into the next binade just as the value does, and one
// out of the largest binade gives infinity's pattern. No branch on the bits: a
// value's low bits are what decides, and no predictor can guess them.
//
// `beyond` is for a magnitude that is itself the nearest double to the value
// to round: the sign of value - magnitude (in magnitude), which decides a tie
// that the double shows. Only the nearest roundings may pass one that is not 0.
[[gnu::always_inline]] inline std::uint64_t roundMagnitudeBits(std::uint64_t magnitude, int drop,
                                                               RoundingMode rounding, bool negative,
                                                               int beyond = 0) {
    const std::uint64_t unit = std::uint64_t{1} << drop;
    const std::uint64_t rest = magnitude & (unit - 1);
    const std::uint64_t half = unit >> 1;
    // Kept's parity is bit `drop` of the significand; at drop 52 that is the
    // implicit leading bit, not the exponent field's lowest bit.
    const bool odd = (((magnitude | doubleLeadingBit) >> drop) & 1) != 0;
    const bool tie = rest == half;
    const bool away = roundsAway(rounding, negative, odd, (rest > half) | (tie & (beyond >= 0)),
                                 tie & (beyond == 0), rest != 0);
    return (magnitude - rest) + (unit & (std::uint64_t{0} - static_cast<std::uint64_t>(away)));
}

// A rounding fixed at compile time, which then compiles to that rounding's
// code alone; anyRounding takes the one given at run time.
inline constexpr int anyRounding = -1;

// The nearest-even bias's fixed part, half a unit less one, and the mask that
// clears the dropped bits, as a caller that rounds often keeps them. `bits`
// (the drop) is 1 to 52.
struct EvenDrop {
    int drop = 0;
    std::uint64_t halfLessOne = 0;
    std::uint64_t keep = 0;
    constexpr EvenDrop() = default;
    constexpr explicit EvenDrop(int bits)
        : drop(bits),
          halfLessOne((std::uint64_t{1} << bits >> 1) - 1),
          keep(~((std::uint64_t{1} << bits) - 1)) {}
};

// Nearest-even, every floating format's default, as a bias added before the
// dropped bits are cleared: half a unit less one, plus one for an odd kept
// value, carries past the next multiple of 2^drop exactly where roundsAway
// steps away.
[[gnu::always_inline]] inline std::uint64_t roundMagnitudeBitsEven(std::uint64_t magnitude,
                                                                   const EvenDrop& even) {
    const std::uint64_t odd = ((magnitude | doubleLeadingBit) >> even.drop) & 1;
    return (magnitude + even.halfLessOne + odd) & even.keep;
}

// roundMagnitudeBits with a rounding fixed at compile time.
template <int Rounding>
[[gnu::always_inline]] inline std::uint64_t roundMagnitudeBitsAs(std::uint64_t magnitude, int drop,
                                                                 RoundingMode rounding,
                                                                 bool negative) {
    if constexpr (Rounding == static_cast<int>(RoundingMode::nearestEven)) {
        return roundMagnitudeBitsEven(magnitude, EvenDrop(drop));
    } else {
        return roundMagnitudeBits(magnitude, drop, rounding, negative);
    }
}

// The smallest binade of a floating format's normal values.
inline long minNormalExponent(const QuantizerFormat& format) {
    return 2 - (1l << (format.exponent - 1));
}

// Exponent of the last kept bit of a floating format for a value in binade
// `exponent` (2^exponent <= |v| < 2^(exponent+1)).
inline long quantumExponent(const QuantizerFormat& format, long exponent) {
    const long minExponent = minNormalExponent(format);
    if (format.subnormals && exponent < minExponent) exponent = minExponent;
    return exponent - format.mantissa;
}

// IEEE 754's overflow result: a rounding that moves away from the value's
// direction toward infinity gives infinity, one toward zero the largest finite
// value; the saturate option always gives the largest finite value.
inline bool overflowGivesInfinity(const QuantizerFormat& format, bool negative) {
    if (format.saturate) return false;
    switch (format.rounding) {
        case RoundingMode::nearestAway:
        case RoundingMode::nearestEven:
            return true;
        case RoundingMode::zero:
            return false;
        case RoundingMode::ceil:
            return !negative;
        case RoundingMode::floor:
            return negative;
    }
    return true;
}

// What quantizing one double did.
struct DoubleOutcome {
    double value = 0.0;
    bool store = false;      // value replaces the input (otherwise the input stays)
    bool overflow = false;   // counted as an overflow in the statistics
    bool underflow = false;  // a nonzero value became zero
    bool counted = false;    // the quantizer's counter rises
    bool general = false;    // the double path cannot take this input: nothing else holds
};

// A format's quantization on doubles: the rules of the host's quantizer kinds
// wherever the format's values, and every step on the way, are doubles.
class DoubleQuantization {
  public:
    explicit DoubleQuantization(const QuantizerFormat& format) : format_(format) {
        switch (format.kind) {
            case FormatKind::fixed: {
                // Every code, and every code times 2^-F, must be a double:
                // W <= 53 bits, and 2^-F and 2^(W-1-F) inside the double range.
                available_ = format.word <= 53 && format.fraction <= 1074 &&
                             format.word - 1 - format.fraction <= 1023;
                const double half = std::ldexp(1.0, format.word - 1);
                lowCode_ = format.isSigned ? -half : 0.0;
                highCode_ = format.isSigned ? half - 1.0 : 2.0 * half - 1.0;
                modulus_ = 2.0 * half;
                if (available_) {
                    lowValue_ = timesPowerOfTwo(lowCode_, -format.fraction);
                    highValue_ = timesPowerOfTwo(highCode_, -format.fraction);
                }
                break;
            }
            case FormatKind::floating:
                // Within binary64's exponent range and precision every step is exact.
                available_ = format.exponent <= 11 && format.mantissa <= 52;
                minExponent_ = minNormalExponent(format);
                if (available_) {
                    maxFinite_ = std::ldexp(2.0 - std::ldexp(1.0, -format.mantissa),
                                            static_cast<int>(1 - minExponent_));
                    drop_ = doubleFractionBits - format.mantissa;
                    minBiased_ = static_cast<int>(minExponent_) + doubleExponentBias;
                    minNormalBits_ = static_cast<std::uint64_t>(minBiased_) << doubleFractionBits;
                    // Without subnormals no binade widens the drop, and
                    // everything below the smallest normal value underflows.
                    subnormalBiased_ = format.subnormals ? minBiased_ : 0;
                    underflowBits_ = format.subnormals ? 0 : minNormalBits_;
                    maxFiniteBits_ = std::bit_cast<std::uint64_t>(maxFinite_);
                    // From the smallest normal value to the largest finite one
                    // the drop is the format's own (none of the format's
                    // subnormal widening applies), and no rounding can
                    // underflow or overflow: the largest finite value is a
                    // multiple of its binade's quantum. Empty where the format
                    // keeps every bit of a double's significand.
                    normalSpan_ = drop_ >= 1 ? maxFiniteBits_ - minNormalBits_ + 1 : 0;
                    if (drop_ >= 1) even_ = EvenDrop(drop_);
                    for (int negative = 0; negative < 2; ++negative) {
                        overflowBits_[negative] = overflowGivesInfinity(format, negative != 0)
                                                      ? doubleInfinityBits
                                                      : maxFiniteBits_;
                    }
                }
                break;
            case FormatKind::trim:
                available_ = true;
                drop_ = doubleFractionBits + 1 - format.trimBits;
                break;
            case FormatKind::exact:
                available_ = true;
                break;
        }
    }

    // Whether the format has a double path at all.
    bool available() const { return available_; }
    const QuantizerFormat& format() const { return format_; }

    [[gnu::always_inline]] DoubleOutcome apply(double input) const {
        DoubleOutcome out;
        const OutcomeSink sink{&out};
        const RoundingMode rounding = format_.rounding;
        switch (format_.kind) {
            case FormatKind::fixed:
                fixed<anyRounding>(input, rounding, sink);
                break;
            case FormatKind::floating:
                floating<anyRounding>(input, rounding, sink);
                break;
            case FormatKind::trim:
                trim<anyRounding>(input, rounding, sink);
                break;
            case FormatKind::exact:
                exact(input, sink);
                break;
        }
        return out;
    }

    // The quantization for a kernel that keeps its own counts: returns the
    // quantized value (the input where it stays) and tells `sink` what
    // happened, as sink.count(overflow, underflow, counted), or
    // sink.general() where the double path cannot take the input. For a format
    // known to be of kind K, and with Rounding (unless anyRounding) known to be
    // the format's rounding, it compiles to that code alone; no outcome is
    // assembled, since merging one from every path costs more than the rule.
    template <FormatKind K, int Rounding, class Sink>
    [[gnu::always_inline]] double applyInto(double input, Sink sink) const {
        const RoundingMode rounding =
            Rounding == anyRounding ? format_.rounding : static_cast<RoundingMode>(Rounding);
        const CountSink<Sink> counts{sink};
        if constexpr (K == FormatKind::fixed) {
            return fixed<Rounding>(input, rounding, counts);
        } else if constexpr (K == FormatKind::floating) {
            return floating<Rounding>(input, rounding, counts);
        } else if constexpr (K == FormatKind::trim) {
            return trim<Rounding>(input, rounding, counts);
        } else {
            return exact(input, counts);
        }
    }

    // applyInto for a format of any kind.
    template <class Sink>
    [[gnu::always_inline]] double applyInto(double input, Sink sink) const {
        const CountSink<Sink> counts{sink};
        const RoundingMode rounding = format_.rounding;
        switch (format_.kind) {
            case FormatKind::fixed:
                return fixed<anyRounding>(input, rounding, counts);
            case FormatKind::floating:
                return floating<anyRounding>(input, rounding, counts);
            case FormatKind::trim:
                return trim<anyRounding>(input, rounding, counts);
            case FormatKind::exact:
                break;
        }
        return exact(input, counts);
    }

  private:
    // Every rule below ends in one of: keep (the input stays), store (a value
    // replaces it) or general (the general path takes it). The host's
    // quantizers record that as a DoubleOutcome, kernels as counts.
    // Sinks are small values, passed as such, so that a kernel's need not be
    // kept in memory for the calls into the rare paths.
    struct OutcomeSink {
        DoubleOutcome* out;
        double keep(double input, bool counted) const {
            out->value = input;
            out->counted = counted;
            return input;
        }
        double store(double value, bool overflow, bool underflow, bool counted) const {
            out->value = value;
            out->store = true;
            out->overflow = overflow;
            out->underflow = underflow;
            out->counted = counted;
            return value;
        }
        double general(double input) const {
            out->general = true;
            return input;
        }
    };
    template <class Sink>
    struct CountSink {
        Sink sink;
        double keep(double input, bool counted) const {
            sink.count(false, false, counted);
            return input;
        }
        double store(double value, bool overflow, bool underflow, bool counted) const {
            sink.count(overflow, underflow, counted);
            return value;
        }
        double general(double input) const {
            sink.general();
            return input;
        }
    };

    // The rules of the rare inputs, by scaling: out of line, with their
    // outcome handed back by value and told to the sink by the caller, so
    // that the call writes nothing of the caller's (a kernel's counts and
    // ranges stay in registers across it).
    enum class Rare { fixed, floating, trim };
    template <Rare R>
    [[gnu::noinline]] DoubleOutcome rareOutcome(double input) const {
        DoubleOutcome out;
        const OutcomeSink sink{&out};
        if constexpr (R == Rare::fixed) {
            fixedByScaling(input, sink);
        } else if constexpr (R == Rare::floating) {
            floatingByScaling(input, sink);
        } else {
            trimByScaling(input, sink);
        }
        return out;
    }
    template <Rare R, class Sink>
    double byScaling(double input, Sink sink) const {
        const DoubleOutcome out = rareOutcome<R>(input);
        if (out.general) return sink.general(input);
        if (!out.store) return sink.keep(input, out.counted);
        return sink.store(out.value, out.overflow, out.underflow, out.counted);
    }

    template <class Sink>
    static double exact(double input, Sink sink) {
        return sink.keep(input, true);
    }

    // A normal double whose code has 1 to 52 bits before the point rounds on its
    // bit pattern: the rounded value is the code times 2^-F, a normal double,
    // and never zero. Every other input, and a wrapping overflow, by scaling.
    template <int Rounding, class Sink>
    [[gnu::always_inline]] double fixed(double input, RoundingMode rounding, Sink sink) const {
        const auto bits = std::bit_cast<std::uint64_t>(input);
        const std::uint64_t magnitude = bits & ~doubleSignBit;
        const int biased = static_cast<int>(magnitude >> doubleFractionBits);
        // The binade of the code, input * 2^F.
        const int codeBinade = biased - doubleExponentBias + format_.fraction;
        // A zero's code is 0, and has no sign.
        if (magnitude == 0) return sink.store(0.0, false, false, false);
        if (biased == 0 || biased == 0x7ff || static_cast<unsigned>(codeBinade) > 51u)
            [[unlikely]] {
            return byScaling<Rare::fixed>(input, sink);
        }
        const bool negative = bits != magnitude;
        const double rounded = std::bit_cast<double>(
            roundMagnitudeBitsAs<Rounding>(magnitude, doubleFractionBits - codeBinade, rounding,
                                           negative) |
            (bits & doubleSignBit));
        const double code = timesPowerOfTwo(rounded, format_.fraction);
        const bool low = code < lowCode_;
        const bool overflow = low | (code > highCode_);
        if (overflow && format_.wrap) [[unlikely]] {
            return byScaling<Rare::fixed>(input, sink);
        }
        return sink.store(overflow ? (low ? lowValue_ : highValue_) : rounded, overflow, false,
                          overflow);
    }

    double fixedByScaling(double input, OutcomeSink sink) const {
        bool overflow = false;
        bool underflow = false;
        double code = 0.0;
        if (std::isnan(input)) {
            overflow = true;
        } else if (std::isinf(input)) {
            overflow = true;
            code = input > 0 ? highCode_ : lowCode_;
        } else if (input != 0.0) {
            // Scaling must stay exact: beyond the double range the general path
            // takes the value.
            const int exponent = binadeExponent(input) + format_.fraction;
            if (exponent > 1023 || exponent < -1022) return sink.general(input);
            code = roundToInteger(timesPowerOfTwo(input, format_.fraction), format_.rounding);
            if (code < lowCode_ || code > highCode_) {
                overflow = true;
                code = format_.wrap ? wrapCode(code) : (code < lowCode_ ? lowCode_ : highCode_);
            } else if (code == 0.0) {
                underflow = true;
            }
        }
        // A fixed-point code has no negative zero.
        if (code == 0.0) code = 0.0;
        return sink.store(timesPowerOfTwo(code, -format_.fraction), overflow, underflow, overflow);
    }

    double wrapCode(double code) const {
        // fmod is exact, and so are the corrections: every term is an integer
        // below 2^54 in magnitude.
        double residue = std::fmod(code, modulus_);
        if (residue < 0) residue += modulus_;
        if (format_.isSigned && residue > highCode_) residue -= modulus_;
        return residue;
    }

    // A normal double whose quantum lies inside its binade (a drop of 1 to 52
    // bits) rounds on its bit pattern; zeros stay; every other input (subnormal
    // doubles, infinities, NaN, values below half the smallest subnormal, a
    // format that keeps all 53 bits) by scaling.
    template <int Rounding, class Sink>
    [[gnu::always_inline]] double floating(double input, RoundingMode rounding, Sink sink) const {
        const auto bits = std::bit_cast<std::uint64_t>(input);
        const std::uint64_t magnitude = bits & ~doubleSignBit;
        const int biased = static_cast<int>(magnitude >> doubleFractionBits);
        // Zeros stay, and come often (the partial products of a real value in a
        // complex stage): answered before the branch that expects none.
        if (magnitude == 0) return sink.keep(input, false);
        // The format's normal range, where most values lie: rounded, never
        // counted.
        if (magnitude - minNormalBits_ < normalSpan_) [[likely]] {
            std::uint64_t rounded;
            if constexpr (Rounding == static_cast<int>(RoundingMode::nearestEven)) {
                rounded = roundMagnitudeBitsEven(magnitude, even_);
            } else {
                rounded =
                    roundMagnitudeBitsAs<Rounding>(magnitude, drop_, rounding, bits != magnitude);
            }
            return sink.store(std::bit_cast<double>(rounded | (bits & doubleSignBit)), false, false,
                              false);
        }
        // Below the normal range of a format with subnormals, a wider drop.
        const int drop = drop_ + std::max(0, subnormalBiased_ - biased);
        if (biased == 0 || biased == 0x7ff || static_cast<unsigned>(drop - 1) >= 52u) [[unlikely]] {
            return byScaling<Rare::floating>(input, sink);
        }
        const bool negative = bits != magnitude;
        const std::uint64_t rounded =
            roundMagnitudeBitsAs<Rounding>(magnitude, drop, rounding, negative);
        // With subnormals a quantum inside the binade never rounds to zero;
        // without, everything below the smallest normal value does.
        const bool underflow = rounded < underflowBits_;
        const bool overflow = rounded > maxFiniteBits_;
        std::uint64_t result = underflow ? 0 : rounded;
        result = overflow ? overflowBits_[negative] : result;
        return sink.store(std::bit_cast<double>(result | (bits & doubleSignBit)), overflow,
                          underflow, overflow);
    }

    double floatingByScaling(double input, OutcomeSink sink) const {
        if (!std::isfinite(input) || input == 0.0) return sink.keep(input, false);
        const long quantum = quantumExponent(format_, binadeExponent(input));
        const double code = roundToInteger(timesPowerOfTwo(input, -quantum), format_.rounding);
        if (code == 0.0 || (!format_.subnormals && binadeExponent(code) + quantum < minExponent_)) {
            return sink.store(std::copysign(0.0, input), false, true, false);
        }
        double value = timesPowerOfTwo(code, quantum);
        const bool overflow = std::fabs(value) > maxFinite_;
        if (overflow) {
            const bool negative = input < 0;
            value = overflowGivesInfinity(format_, negative) ? HUGE_VAL : maxFinite_;
            if (negative) value = -value;
        }
        return sink.store(value, overflow, false, overflow);
    }

    // Normal doubles round on their bit pattern, subnormal ones by scaling.
    template <int Rounding, class Sink>
    [[gnu::always_inline]] double trim(double input, RoundingMode rounding, Sink sink) const {
        const auto bits = std::bit_cast<std::uint64_t>(input);
        const std::uint64_t magnitude = bits & ~doubleSignBit;
        // A double has 53 significant bits, so a wider trim changes nothing.
        if (magnitude >= doubleInfinityBits || magnitude == 0 || format_.trimBits >= 53) {
            return sink.keep(input, false);
        }
        if (magnitude < doubleLeadingBit) [[unlikely]] {
            return byScaling<Rare::trim>(input, sink);
        }
        const std::uint64_t rounded =
            roundMagnitudeBitsAs<Rounding>(magnitude, drop_, rounding, bits != magnitude);
        // Rounded up beyond the largest double: the general path stores it.
        if (rounded == doubleInfinityBits) [[unlikely]] {
            return sink.general(input);
        }
        if (rounded == magnitude) return sink.keep(input, false);
        return sink.store(std::bit_cast<double>(rounded | (bits & doubleSignBit)), false, false,
                          true);
    }

    double trimByScaling(double input, OutcomeSink sink) const {
        const int quantum = binadeExponent(input) - format_.trimBits + 1;
        const double result = timesPowerOfTwo(
            roundToInteger(timesPowerOfTwo(input, -quantum), format_.rounding), quantum);
        // Rounded up beyond the largest double: the general path stores it.
        if (std::isinf(result)) return sink.general(input);
        if (result != input) return sink.store(result, false, false, true);
        return sink.keep(input, false);
    }

    QuantizerFormat format_;
    bool available_ = false;
    double lowCode_ = 0.0;
    double highCode_ = 0.0;
    double modulus_ = 0.0;
    double lowValue_ = 0.0;  // the lowest and highest codes' values
    double highValue_ = 0.0;
    long minExponent_ = 0;  // exponent of the smallest normal value
    double maxFinite_ = 0.0;
    // Rounding on bit patterns: the bits a normal double's significand drops
    // (floating: in the normal range), the smallest normal value's biased
    // exponent and pattern, the largest finite value's pattern, and what an
    // overflow gives for each sign.
    int drop_ = 0;
    int minBiased_ = 0;
    int subnormalBiased_ = 0;  // minBiased_ with subnormals, else 0
    std::uint64_t minNormalBits_ = 0;
    std::uint64_t underflowBits_ = 0;  // minNormalBits_ without subnormals, else 0
    std::uint64_t maxFiniteBits_ = 0;
    std::uint64_t normalSpan_ = 0;  // patterns from minNormalBits_ on that round in place
    EvenDrop even_;                 // drop_ for nearest-even, where it is 1 to 52
    std::uint64_t overflowBits_[2] = {};
};

}  // namespace tarvolin::rounding
