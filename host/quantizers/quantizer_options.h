// What the four kinds share in making a quantizer: the precision they are made
// with. The checks and the text form are the SPEC's (tarvolin/host/quantizer_spec.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tarvolin/host/quantizer_spec.h"
#include "tarvolin/host/quantizers.h"

namespace tarvolin::quantizers {

// Enough for the exact product of two values with `significantBits` bits, and
// never below a double's 53.
std::uint32_t productPrecision(std::uint32_t significantBits);

// The default precision of each kind.
std::uint32_t defaultPrecisionOf(const FixedFormat& format);
std::uint32_t defaultPrecisionOf(const FloatFormat& format);  // in float_quantizer.cpp
std::uint32_t defaultPrecisionOf(const TrimFormat& format);
inline constexpr std::uint32_t exactDefaultPrecision = 53;

// The SPEC of `quantizer`, made from `spec`: its format and the quantizer's own
// precision and class name.
std::string describeAs(QuantizerSpec spec, const Quantizer& quantizer);

// The requested precision (validated), or the default.
std::uint32_t chooseQuantizerPrecision(std::optional<std::uint32_t> requested,
                                       std::uint32_t defaultPrecision);

}  // namespace tarvolin::quantizers
