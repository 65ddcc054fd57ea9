#include "tarvolin/platform/quantizer.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "tarvolin/number/access.h"
#include "tarvolin/platform/interrupt.h"

namespace {

// The double nearest to a number (ties to even), as todouble() gives it, read
// without a call on either path.
double nearestDouble(const number& value) {
    return value.isMultiplePrecision() ? numberAccess::nearestDouble(numberAccess::mpfr(value))
                                       : numberAccess::doubleValue(value);
}

}  // namespace

// The constructor takes the field as it stands: the plug-in only compares
// precisions, and the number library rejects an unusable one when it is
// installed. setPrecision is the user's setter and checks the range up front.
Quantizer::Quantizer(std::string className, std::uint32_t precision)
    : HostObject(std::move(className)), precision_(precision) {}

Quantizer::~Quantizer() = default;

void Quantizer::setPrecision(std::uint32_t precision) {
    if (precision < 1 || precision > number::maxPrecision) {
        throw std::invalid_argument("precision must be in [1, " +
                                    std::to_string(number::maxPrecision) + "], got " +
                                    std::to_string(precision));
    }
    precision_ = precision;
}

void Quantizer::reset() {
    counter_ = 0;
    stats_ = QuantizerStats{};
}

// Every kind starts its quantize() here, so this is where the host's
// quantizers observe an interrupt request: before the value changes.
void Quantizer::recordInput(const number& value) {
    if (plgInterruptRequested()) plgEndInterruptedCall();
    logValue(stats_, nearestDouble(value));
}

void Quantizer::addStatistics(const QuantizerStats& recorded, std::uint32_t counterRise) {
    addLater(stats_, recorded);
    counter_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter_) + counterRise);
}
