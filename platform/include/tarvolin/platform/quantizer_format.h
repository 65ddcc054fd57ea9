// A quantizer's number format as plain data.
//
// A quantizer that gives its format this way (Quantizer::format()) promises
// that its quantize() does exactly what the format says (the rules of the
// host's quantizer kinds), recording its statistics and counting as the kind
// counts. The plug-in may then quantize inline on its own representation of the
// values and hand the statistics back in bulk (Quantizer::addStatistics). A
// quantizer that gives no format is only ever asked to quantize().
#pragma once

#include <cstdint>

enum class FormatKind : std::uint8_t {
    fixed,     // counts overflows
    floating,  // counts overflows
    trim,      // counts changed values
    exact,     // counts calls
};

// How every kind rounds a value between two kept values (to an integer once the
// last kept bit has weight 1): to nearest with ties away from zero or to even,
// toward -infinity (floor), +infinity (ceil) or zero. A kind that does not take
// a mode refuses it when the quantizer is made.
enum class RoundingMode : std::uint8_t { nearestAway, nearestEven, floor, ceil, zero };

struct QuantizerFormat {
    FormatKind kind = FormatKind::exact;
    RoundingMode rounding = RoundingMode::nearestEven;
    // fixed: a W-bit code (two's complement or unsigned) with F fraction bits,
    // saturating or wrapping on overflow.
    int word = 0;
    int fraction = 0;
    bool isSigned = true;
    bool wrap = false;
    // floating: E exponent bits, M stored fraction bits, with or without
    // subnormals; saturate gives the largest finite value on every overflow.
    int exponent = 0;
    int mantissa = 0;
    bool subnormals = true;
    bool saturate = false;
    // trim: P significant bits.
    int trimBits = 0;
    // The quantizer's precision field.
    std::uint32_t precision = 0;
};
