// The host's quantizer kinds: fixed point, custom floating point, significand
// trim and exact.
//
// Every kind can be made under any class name without a comma; the defaults are
// the names the plug-in recognises for that kind. Invalid parameters throw
// std::invalid_argument naming the parameter and its allowed range (the
// validators and the text form of every kind are in quantizer_spec.h).
//
// Results are exact: a number whose precision cannot hold the quantized value
// grows its precision as far as the value needs, and a value beyond the double
// range leaves the double path (numberAccess::assign). The double path and the
// multiple-precision path give the same values.
//
// Every kind rounds in a RoundingMode (tarvolin/platform/quantizer_format.h):
// fixed takes all five, float and trim every one but nearestAway.
//
// fixed(W, F): n = round(v * 2^F) in the rounding mode. Outside
// [-2^(W-1), 2^(W-1)-1] (unsigned: [0, 2^W-1]) n overflows: the overflow is
// counted, then n is clamped (saturate) or reduced modulo 2^W into the range
// (wrap). The result is n * 2^-F; a zero result is +0, since the codes have no
// negative zero.
//
// float(E, M): bias 2^(E-1)-1, so normal values lie in [2^(1-bias), max] with
// max = (2 - 2^-M) * 2^bias. The value is rounded to M+1 significant bits, and
// below the normal range to a multiple of 2^(1-bias-M) (subnormals). With
// subnormals off it is rounded to M+1 bits with an unbounded exponent, and a
// result below 2^(1-bias) in magnitude becomes zero of the value's sign. When
// the rounded value (exponent unbounded) exceeds max in magnitude it is an
// overflow, counted; the result is then as IEEE 754 has it: infinity of the
// value's sign in nearestEven, max of its sign in zero, +infinity / -max in ceil
// and +max / -infinity in floor. The saturate option gives max of the value's
// sign in every rounding mode. Zeros keep their sign.
//
// trim(P): rounds to P significant bits in the rounding mode, exponent unbounded.
//
// Statistics: an underflow is a nonzero finite value that the rounding (or the
// flush of float) made zero; a wrap to zero is an overflow only. Trim and exact
// never underflow.
//
// NaN and infinities:
//  * fixed: NaN becomes 0 and counts as an overflow; +-infinity is an overflow
//    and becomes the largest / smallest code (in wrap mode too, since infinity
//    has no residue modulo 2^W).
//  * float: NaN stays NaN and infinities stay infinities, uncounted (they are
//    not finite values that rounded out of range), in every overflow mode.
//  * trim and exact: NaN and infinities pass unchanged and are not counted as
//    changed.
// NaN never enters the min/max range log; infinities do.
//
// A quantizer keeps scratch space for its multiple-precision path, so one object
// serves one thread at a time (as the host calls the plug-in).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tarvolin/platform/quantizer.h"

namespace tarvolin {

enum class FixedOverflow { saturate, wrap };

struct FixedFormat {
    int word = 16;      // W, 1 to 64 bits including the sign bit
    int fraction = 15;  // F, any integer in [-65536, 65536]
    bool isSigned = true;
    RoundingMode rounding = RoundingMode::nearestAway;
    FixedOverflow overflow = FixedOverflow::saturate;

    bool operator==(const FixedFormat&) const = default;
};

enum class FloatOverflow { infinity, saturate };

struct FloatFormat {
    int exponent = 8;   // E, 2 to 30 bits
    int mantissa = 23;  // M stored fraction bits, 0 to 65536
    RoundingMode rounding = RoundingMode::nearestEven;
    bool subnormals = true;  // false: results below the normal range flush to zero
    FloatOverflow overflow = FloatOverflow::infinity;

    bool operator==(const FloatFormat&) const = default;
};

struct TrimFormat {
    int bits = 24;  // P significant bits, 1 to 65536
    RoundingMode rounding = RoundingMode::nearestEven;

    bool operator==(const TrimFormat&) const = default;
};

inline constexpr const char* fixedDefaultClass = "brume.rounder";
inline constexpr const char* floatDefaultClass = "brume.xrounder";
inline constexpr const char* trimDefaultClass = "brume.trimrounder";
inline constexpr const char* exactDefaultClass = "kelp.rounder";

// Default precision: enough for the exact product of two values of the format
// (2 x significant bits + 1), at least 53; exact: 53. Counter: overflows for
// fixed and float, changed values for trim, calls for exact.
TARVOLIN_API std::shared_ptr<Quantizer> makeFixedQuantizer(
    const FixedFormat& format, std::optional<std::uint32_t> precision = std::nullopt,
    const std::string& className = fixedDefaultClass);
TARVOLIN_API std::shared_ptr<Quantizer> makeFloatQuantizer(
    const FloatFormat& format, std::optional<std::uint32_t> precision = std::nullopt,
    const std::string& className = floatDefaultClass);
TARVOLIN_API std::shared_ptr<Quantizer> makeTrimQuantizer(
    const TrimFormat& format, std::optional<std::uint32_t> precision = std::nullopt,
    const std::string& className = trimDefaultClass);
TARVOLIN_API std::shared_ptr<Quantizer> makeExactQuantizer(
    std::optional<std::uint32_t> precision = std::nullopt,
    const std::string& className = exactDefaultClass);

// A quantizer that forwards every quantize() to `inner` and mirrors its counter,
// but tells the plug-in nothing about its format, so that calls with it take
// the general path. Its own statistics stay empty: inner's record the values.
// For comparing the plug-in's kernels with its general path.
TARVOLIN_API std::shared_ptr<Quantizer> makeFormatlessQuantizer(std::shared_ptr<Quantizer> inner);

}  // namespace tarvolin
