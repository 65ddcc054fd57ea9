// What the four kinds share in making and describing a quantizer: parameter
// checks, the default precision and the options of the command-line form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "tarvolin/host/quantizers.h"

namespace tarvolin::quantizers {

// The rounding option values of the command-line form.
const char* fixedRoundingName(FixedRounding rounding);
const char* floatRoundingName(FloatRounding rounding);

// Throws std::invalid_argument "<what> must be in [lo, hi], got <value>" when
// value is outside [lo, hi].
void requireRange(const char* what, long long value, long long lo, long long hi);

// The precision a quantizer is made with: the requested one (checked against
// number's limits), or by default enough for the exact product of two values
// with `significantBits` bits, and never below a double's 53.
std::uint32_t chooseQuantizerPrecision(std::optional<std::uint32_t> requested,
                                       std::uint32_t significantBits);
std::uint32_t defaultQuantizerPrecision(std::uint32_t significantBits);

// A class name must be non-empty and free of commas, so that the command-line
// form of the quantizer reads back.
void requireClassName(const std::string& className);

// Builds the command-line form: the head ("fixed:16:15"), then ",option" or
// ",key=value" for each setting that differs from its default.
class DescriptionBuilder {
  public:
    explicit DescriptionBuilder(std::string head) : text_(std::move(head)) {}

    DescriptionBuilder& flag(bool present, const char* name);
    DescriptionBuilder& option(bool present, const char* key, const std::string& value);
    // precision=P and class=NAME, each only when it differs from the default.
    DescriptionBuilder& common(std::uint32_t precision, std::uint32_t defaultPrecision,
                               const std::string& className, const char* defaultClass);

    std::string text() const { return text_; }

  private:
    std::string text_;
};

}  // namespace tarvolin::quantizers
