#include "tarvolin/platform/quantizer.h"

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "tarvolin/host/call_progress.h"
#include "tarvolin/number/access.h"
#include "tarvolin/platform/interrupt.h"

namespace {

// The double nearest to a number (ties to even), as todouble() gives it, read
// without a call on either path.
double nearestDouble(const number& value) {
    return value.isMultiplePrecision() ? numberAccess::nearestDouble(numberAccess::mpfr(value))
                                       : numberAccess::doubleValue(value);
}

// Read by a progress thread while a call counts. Calls never overlap, so a
// load and a store count as an atomic increment would, for less; quantizers
// used on several threads at once outside calls may lose a count, which a
// progress line can spare.
std::atomic<std::uint64_t> quantizeCalls{0};

}  // namespace

std::uint64_t tarvolin::quantizeCallsMade() noexcept {
    return quantizeCalls.load(std::memory_order_relaxed);
}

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
    quantizeCalls.store(quantizeCalls.load(std::memory_order_relaxed) + 1,
                        std::memory_order_relaxed);
    logValue(stats_, nearestDouble(value));
}

void Quantizer::addStatistics(const QuantizerStats& recorded, std::uint32_t counterRise) {
    addLater(stats_, recorded);
    counter_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter_) + counterRise);
}
