// Exponents and exact scaling of doubles for the quantizers' double paths, in
// place of std::ilogb and std::ldexp: these run several times per quantize() and
// compile to a few integer instructions instead of library calls.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace tarvolin::quantizers {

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

}  // namespace tarvolin::quantizers
