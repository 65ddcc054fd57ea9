#include "quantizer_options.h"

#include <algorithm>
#include <stdexcept>

#include "tarvolin/platform/number.h"

namespace tarvolin::quantizers {

const char* fixedRoundingName(FixedRounding rounding) {
    switch (rounding) {
        case FixedRounding::nearest:
            return "nearest";
        case FixedRounding::convergent:
            return "convergent";
        case FixedRounding::floor:
            return "floor";
        case FixedRounding::ceil:
            return "ceil";
        case FixedRounding::zero:
            return "zero";
    }
    return "nearest";
}

const char* floatRoundingName(FloatRounding rounding) {
    switch (rounding) {
        case FloatRounding::nearestEven:
            return "nearest-even";
        case FloatRounding::zero:
            return "zero";
        case FloatRounding::up:
            return "up";
        case FloatRounding::down:
            return "down";
    }
    return "nearest-even";
}

void requireRange(const char* what, long long value, long long lo, long long hi) {
    if (value >= lo && value <= hi) return;
    throw std::invalid_argument(std::string(what) + " must be in [" + std::to_string(lo) + ", " +
                                std::to_string(hi) + "], got " + std::to_string(value));
}

std::uint32_t defaultQuantizerPrecision(std::uint32_t significantBits) {
    const std::uint64_t product = 2ull * significantBits + 1;
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(product, number::doublePrecision));
}

std::uint32_t chooseQuantizerPrecision(std::optional<std::uint32_t> requested,
                                       std::uint32_t significantBits) {
    if (!requested) return defaultQuantizerPrecision(significantBits);
    requireRange("precision", *requested, 1, static_cast<long long>(number::maxPrecision));
    return *requested;
}

void requireClassName(const std::string& className) {
    if (className.empty()) throw std::invalid_argument("class name must not be empty");
    if (className.find(',') != std::string::npos) {
        throw std::invalid_argument("class name must not contain a comma, got \"" + className +
                                    "\"");
    }
}

DescriptionBuilder& DescriptionBuilder::flag(bool present, const char* name) {
    if (present) text_ += std::string(",") + name;
    return *this;
}

DescriptionBuilder& DescriptionBuilder::option(bool present, const char* key,
                                               const std::string& value) {
    if (present) text_ += std::string(",") + key + "=" + value;
    return *this;
}

DescriptionBuilder& DescriptionBuilder::common(std::uint32_t precision,
                                               std::uint32_t defaultPrecision,
                                               const std::string& className,
                                               const char* defaultClass) {
    option(precision != defaultPrecision, "precision", std::to_string(precision));
    return option(className != defaultClass, "class", className);
}

}  // namespace tarvolin::quantizers
