/*
 * Converts between doubles and the bit words of fixed and float formats, exactly or by throwing
 * CodeError; nothing is rounded to fit. A caller first turns a spec into a CodeFormat with
 * codeFormat, which rejects specs without codes, words over 64 bits and values that doubles cannot
 * hold. The conversions rely on those checks and do not repeat them. codeOf and valueOf then
 * branch on isFloat, while signedCode and wordOfCode translate between raw words and signed
 * integers. No state is kept between calls.
 */
#include "tarvolin/host/format_codes.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tarvolin {
namespace {

// The shortest text that reads back as the value.
std::string valueText(double value) {
    // The shortest form of a double takes at most 24 characters, so 32 suffice. to_chars writes no
    // terminator, hence the end pointer.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

[[noreturn]] void notAValue(double value, const CodeFormat& format, const std::string& why) {
    throw CodeError(valueText(value) + " is not a value of " + formatQuantizerSpec(format.spec) +
                    ": " + why);
}

bool isInteger(double value) {
    // The finite test is needed because floor(infinity) equals infinity.
    return std::isfinite(value) && std::floor(value) == value;
}

std::uint64_t wordMask(unsigned width) {
    // Shifting a 64-bit integer by 64 is undefined, so the full width is handled apart.
    return width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
}

std::uint64_t fixedCode(double value, const CodeFormat& format) {
    const FixedFormat& fixed = format.spec.fixed;
    if (std::isnan(value)) notAValue(value, format, "fixed point has no NaN");
    if (std::isinf(value)) notAValue(value, format, "fixed point has no infinity");
    // With F = 4, 1.5 gives the code 24, while 1.53 gives 24.48 and is refused. A scaling that
    // overflows to infinity fails isInteger too.
    const double code = std::ldexp(value, fixed.fraction);
    // The way back guards against a scaling that underflowed to a whole number.
    if (!isInteger(code) || std::ldexp(code, -fixed.fraction) != value) {
        notAValue(value, format, "not a multiple of 2^" + std::to_string(-fixed.fraction));
    }
    const double low = format.isSigned ? -std::ldexp(1.0, fixed.word - 1) : 0.0;
    // The upper bound is exclusive because a power of two is exact as a double, while 2^W - 1 may
    // not be. A signed 8-bit word accepts codes from -128 up to, but not including, 128.
    const double end = std::ldexp(1.0, format.isSigned ? fixed.word - 1 : fixed.word);
    if (code < low || code >= end) notAValue(value, format, "beyond the word's range");
    const auto word = static_cast<std::uint64_t>(static_cast<std::int64_t>(code));
    // Cuts off the sign extension of a negative code: -3 in an 8-bit word becomes 0xfd.
    return word & wordMask(format.width);
}

// Packs sign, biased exponent and fraction from the top bit down. With E = 5 and M = 10, 1.5 has
// unbiased exponent 0, so the biased one is 15, the fraction is 1536 - 1024 = 512, and the word is
// 0x3e00.
std::uint64_t floatCode(double value, const CodeFormat& format) {
    const int exponentBits = format.spec.floating.exponent;
    const int fractionBits = format.spec.floating.mantissa;
    const int bias = (1 << (exponentBits - 1)) - 1;
    const std::uint64_t exponentOnes = (std::uint64_t{1} << exponentBits) - 1;
    const std::uint64_t sign = std::signbit(value) ? std::uint64_t{1} << (format.width - 1) : 0;
    if (std::isnan(value)) {
        if (fractionBits == 0)
            notAValue(value, format, "a format without fraction bits has no NaN");
        // Sets the top fraction bit, since an all-ones exponent with a zero fraction means
        // infinity. The payload is dropped, so NaNs of one sign share one word.
        return sign | exponentOnes << fractionBits | std::uint64_t{1} << (fractionBits - 1);
    }
    const double magnitude = std::fabs(value);
    if (std::isinf(magnitude)) return sign | exponentOnes << fractionBits;
    if (magnitude == 0.0) return sign;
    int exponent = 0;
    std::frexp(magnitude, &exponent);
    const int unbiased = exponent - 1;  // magnitude in [2^unbiased, 2^(unbiased+1))
    std::uint64_t biased = 0;
    double fraction = 0.0;
    if (unbiased >= 1 - bias) {
        biased = static_cast<std::uint64_t>(unbiased + bias);
        // The all-ones exponent is reserved for infinity and NaN.
        if (biased >= exponentOnes) notAValue(value, format, "beyond the largest value");
        // Scaling puts the significand in [2^M, 2^(M+1)); subtracting 2^M removes the hidden bit.
        fraction = std::ldexp(magnitude, fractionBits - unbiased) - std::ldexp(1.0, fractionBits);
    } else {
        // Subnormals keep a biased exponent of 0, have no hidden bit and share one scale. With E =
        // 5 and M = 10, 2^-24 gives fraction 1, while 2^-25 gives 0.5 and is refused below.
        fraction = std::ldexp(magnitude, fractionBits + bias - 1);
    }
    if (!isInteger(fraction)) {
        notAValue(value, format,
                  "more than " + std::to_string(fractionBits) + " fraction bits at its exponent");
    }
    return sign | biased << fractionBits | static_cast<std::uint64_t>(fraction);
}

double floatValue(std::uint64_t word, const CodeFormat& format) {
    const int exponentBits = format.spec.floating.exponent;
    const int fractionBits = format.spec.floating.mantissa;
    const int bias = (1 << (exponentBits - 1)) - 1;
    const std::uint64_t exponentOnes = (std::uint64_t{1} << exponentBits) - 1;
    const bool negative = (word >> (format.width - 1)) != 0;
    const std::uint64_t biased = (word >> fractionBits) & exponentOnes;
    const std::uint64_t fraction = word & wordMask(static_cast<unsigned>(fractionBits));
    double magnitude = 0.0;
    if (biased == exponentOnes) {
        magnitude = fraction == 0 ? std::numeric_limits<double>::infinity()
                                  : std::numeric_limits<double>::quiet_NaN();
    } else if (biased == 0) {
        magnitude = std::ldexp(static_cast<double>(fraction), 1 - bias - fractionBits);
    } else {
        const auto significand = static_cast<double>((std::uint64_t{1} << fractionBits) | fraction);
        // Undoes floatCode's scaling: 0x3e00 with E = 5 and M = 10 gives 1536 * 2^(15 - 15 - 10) =
        // 1.5.
        magnitude = std::ldexp(significand, static_cast<int>(biased) - bias - fractionBits);
    }
    // Negation keeps the sign of zero, which floatCode reads back through signbit.
    return negative ? -magnitude : magnitude;
}

}  // namespace

CodeError::CodeError(const std::string& message) : std::invalid_argument(message) {}
CodeError::~CodeError() = default;

CodeFormat codeFormat(const QuantizerSpec& spec) {
    const std::string name = formatQuantizerSpec(spec);
    CodeFormat format{spec, 0, false, false};
    switch (spec.kind) {
        case QuantizerKind::fixed:
            format.width = static_cast<unsigned>(spec.fixed.word);
            format.isSigned = spec.fixed.isSigned;
            break;
        case QuantizerKind::floating:
            format.width =
                static_cast<unsigned>(1 + spec.floating.exponent + spec.floating.mantissa);
            format.isFloat = true;
            break;
        case QuantizerKind::trim:
        case QuantizerKind::exact:
            throw CodeError(name + " has no codes: codes are words of fixed or float formats");
    }
    if (format.width > 64) {
        throw CodeError(name + " has " + std::to_string(format.width) +
                        "-bit words; codes are at most 64 bits");
    }
    if (!formatTraits(spec).valuesAreDoubles) {
        throw CodeError(name +
                        " has values that are not doubles, which its codes cannot be "
                        "converted from or to exactly");
    }
    return format;
}

std::uint64_t codeOf(double value, const CodeFormat& format) {
    return format.isFloat ? floatCode(value, format) : fixedCode(value, format);
}

double valueOf(std::uint64_t word, const CodeFormat& format) {
    // Stray high bits are refused rather than masked away; at width 64 the inverted mask is zero
    // and every word passes.
    if ((word & ~wordMask(format.width)) != 0) {
        throw CodeError("code " + std::to_string(word) + " needs more than the " +
                        std::to_string(format.width) + " bits of " +
                        formatQuantizerSpec(format.spec));
    }
    if (format.isFloat) return floatValue(word, format);
    return std::ldexp(static_cast<double>(signedCode(word, format)), -format.spec.fixed.fraction);
}

std::int64_t signedCode(std::uint64_t word, const CodeFormat& format) {
    if (!format.isSigned || format.width >= 64 || (word >> (format.width - 1)) == 0) {
        return static_cast<std::int64_t>(word);
    }
    // Copies the sign bit into all higher bits, so the 8-bit word 0xfd reads as -3.
    return static_cast<std::int64_t>(word | ~wordMask(format.width));
}

std::uint64_t wordOfCode(std::int64_t code, const CodeFormat& format) {
    const auto word = static_cast<std::uint64_t>(code);
    // The width test must precede the shift: at 64 bits, negating the shifted value would
    // overflow, so that width has its own branch below.
    if (code < 0 && format.isSigned && format.width < 64 &&
        code >= -(std::int64_t{1} << (format.width - 1))) {
        return word & wordMask(format.width);
    }
    if (code < 0 && format.isSigned && format.width == 64) return word;
    if (code < 0 || (word & ~wordMask(format.width)) != 0) {
        throw CodeError("code " + std::to_string(code) + " is not a " +
                        std::to_string(format.width) + "-bit code of " +
                        formatQuantizerSpec(format.spec));
    }
    return word;
}

std::string wordText(std::uint64_t word, unsigned width, Radix radix) {
    const unsigned bitsPerDigit = radix == Radix::hex ? 4 : 1;
    // Rounds up, so a partial hex digit still gets a place: 10 bits take three digits, and 0x2a
    // prints as 02a.
    const unsigned digits = (width + bitsPerDigit - 1) / bitsPerDigit;
    std::string text(digits, '0');
    for (unsigned i = 0; i < digits; ++i) {
        const auto digit =
            static_cast<unsigned>((word >> (i * bitsPerDigit)) & (radix == Radix::hex ? 0xf : 1));
        text[digits - 1 - i] = "0123456789abcdef"[digit];
    }
    return text;
}

}  // namespace tarvolin
