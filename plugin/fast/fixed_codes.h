// Integer codes as the fixed-point kernels hold values: an exact code times a
// power of two, on 64-bit codes and 128-bit intermediates, with the widths and
// magnitudes the arithmetic asks of them free of branches on the sign.
#pragma once

#include <bit>
#include <cstdint>

#include "fast/wide_float.h"

namespace tarvolin::fast {

__extension__ typedef __int128 i128;

// code * 2^exponent; `negative` is the sign, also of a zero. The value is exact
// unless `inexact`: then the code's last bit stands for the nonzero bits that
// were below it (a sticky bit), which rounds the same as the exact value at any
// position at least two bits above it. Only a product or sum wider than 63 bits
// (at working precisions from 64 bits) is held so.
struct FixedValue {
    std::int64_t code = 0;
    std::int32_t exponent = 0;
    bool negative = false;
    bool inexact = false;
};

inline bool fitsInt64(i128 c) {
    return static_cast<i128>(static_cast<std::int64_t>(c)) == c;
}

// Magnitudes without a branch on the sign, which no predictor can guess.
inline u128 magnitudeOf(i128 c) {
    const auto sign = static_cast<u128>(c >> 127);
    return (static_cast<u128>(c) ^ sign) - sign;
}

inline std::uint64_t magnitudeOf(std::int64_t c) {
    const auto sign = static_cast<std::uint64_t>(c >> 63);
    return (static_cast<std::uint64_t>(c) ^ sign) - sign;
}

inline int bitWidth(u128 x) {
    return x == 0 ? 0 : 128 - leadingZeros(x);
}

// std::bit_width as an int (it may give the argument's unsigned type).
inline int bitWidth(std::uint64_t x) {
    return static_cast<int>(std::bit_width(x));
}

}  // namespace tarvolin::fast
