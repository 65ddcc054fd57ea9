// The validators of the four kinds and their default precisions and class names.
#include "quantizer_options.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tarvolin/platform/number.h"

namespace tarvolin {
namespace {

// Both ends of the range are allowed. The range's own name opens the error message, so one check
// serves every parameter.
void requireRange(const ParameterRange& range, long long value) {
    if (value >= range.low && value <= range.high) return;
    throw std::invalid_argument(std::string(range.name) + " must be in [" +
                                std::to_string(range.low) + ", " + std::to_string(range.high) +
                                "], got " + std::to_string(value));
}

// The modes a kind takes are those its word table names.
template <std::size_t count>
void requireRounding(QuantizerKind kind, const NamedValue<RoundingMode> (&taken)[count],
                     RoundingMode rounding) {
    // nameOf gives an empty view for a mode the table does not list, so the word table is also the
    // list of accepted modes.
    if (!nameOf(taken, rounding).empty()) return;
    std::string message(nameOf(quantizerKindNames, kind));
    message.append(" rounding must be ").append(namesOf(taken, "|")).append(", got ");
    const std::string_view fixedWord = nameOf(fixedRoundingNames, rounding);
    // An empty word means the mode is not in the fixed-point table either, so it is shown as a
    // number. The other branch is reached only by kinds checked against floatRoundingNames,
    // because the fixed kind has already returned for each mode in its own table.
    if (fixedWord.empty()) {
        message.append("mode ").append(std::to_string(static_cast<int>(rounding)));
    } else {
        message.append(1, '"').append(fixedWord).append("\", which only fixed point takes");
    }
    throw std::invalid_argument(message);
}

}  // namespace

// Word and fraction are each held to their own range; no rule here ties F to W.
void validateFormat(const FixedFormat& format) {
    requireRange(fixedWordRange, format.word);
    requireRange(fixedFractionRange, format.fraction);
    requireRounding(QuantizerKind::fixed, fixedRoundingNames, format.rounding);
}

void validateFormat(const FloatFormat& format) {
    requireRange(floatExponentRange, format.exponent);
    requireRange(floatMantissaRange, format.mantissa);
    requireRounding(QuantizerKind::floating, floatRoundingNames, format.rounding);
}

void validateFormat(const TrimFormat& format) {
    requireRange(trimBitsRange, format.bits);
    requireRounding(QuantizerKind::trim, floatRoundingNames, format.rounding);
}

void validatePrecision(std::uint32_t precision) {
    requireRange({"precision", 1, static_cast<long long>(number::maxPrecision)}, precision);
}

// Returns the end of a sentence that the caller begins, or an empty view when the name can be
// used. A comma would end the class= option when the SPEC text is split, and a NUL would cut the
// name short where it is passed on as a C string.
std::string_view classNameProblem(std::string_view className) {
    if (className.empty()) return "must not be empty";
    if (className.find(',') != std::string_view::npos) return "must not contain a comma";
    if (className.find('\0') != std::string_view::npos) return "must not contain a NUL character";
    return {};
}

void validateClassName(std::string_view className) {
    const std::string_view problem = classNameProblem(className);
    if (problem.empty()) return;
    std::string message = "class name " + std::string(problem);
    if (!className.empty()) message += ", got \"" + std::string(className) + "\"";
    throw std::invalid_argument(message);
}

// Only the format that belongs to spec.kind is checked; the other format members are ignored. An
// absent precision or class name is valid and stands for the kind's default.
void validateSpec(const QuantizerSpec& spec) {
    switch (spec.kind) {
        case QuantizerKind::fixed:
            validateFormat(spec.fixed);
            break;
        case QuantizerKind::floating:
            validateFormat(spec.floating);
            break;
        case QuantizerKind::trim:
            validateFormat(spec.trim);
            break;
        case QuantizerKind::exact:
            break;
    }
    if (spec.precision) validatePrecision(*spec.precision);
    if (spec.className) validateClassName(*spec.className);
}

// The exact kind leaves the switch and takes the return at the end, so every path returns a name.
const char* defaultClassName(QuantizerKind kind) {
    switch (kind) {
        case QuantizerKind::fixed:
            return fixedDefaultClass;
        case QuantizerKind::floating:
            return floatDefaultClass;
        case QuantizerKind::trim:
            return trimDefaultClass;
        case QuantizerKind::exact:
            break;
    }
    return exactDefaultClass;
}

// The default depends on the format as well as the kind: fixed:16:15 gives 53, fixed:32:31 gives
// 65.
std::uint32_t defaultPrecision(const QuantizerSpec& spec) {
    using namespace quantizers;
    switch (spec.kind) {
        case QuantizerKind::fixed:
            return defaultPrecisionOf(spec.fixed);
        case QuantizerKind::floating:
            return defaultPrecisionOf(spec.floating);
        case QuantizerKind::trim:
            return defaultPrecisionOf(spec.trim);
        case QuantizerKind::exact:
            break;
    }
    return exactDefaultPrecision;
}

namespace {

// W up to 53 lets a code fit a double's significand, F up to 1074 keeps 2^-F no smaller than the
// least subnormal, and W-1-F up to 1023 keeps the top bit within the exponent range. For
// fixed:16:15 the three values are 16, 15 and 0, so doubles suffice.
FormatTraits traitsOf(const FixedFormat& format) {
    // Every code, and every code times 2^-F, is a double.
    const bool doubles =
        format.word <= 53 && format.fraction <= 1074 && format.word - 1 - format.fraction <= 1023;
    return {static_cast<unsigned>(format.word), doubles};
}

// The width counts a sign bit, the exponent and the stored mantissa: float:5:10 takes 1 + 5 + 10 =
// 16 bits. The limits 52 and 11 are the field widths of a double, so float:11:52 just passes.
FormatTraits traitsOf(const FloatFormat& format) {
    return {static_cast<unsigned>(1 + format.exponent + format.mantissa),
            format.mantissa <= 52 && format.exponent <= 11};
}

// The exponent of this kind is unbounded, so doubles cannot hold all its values however few bits
// it keeps.
FormatTraits traitsOf(const TrimFormat& format) {
    return {static_cast<unsigned>(format.bits), false};
}

}  // namespace

FormatTraits formatTraits(const QuantizerSpec& spec) {
    switch (spec.kind) {
        case QuantizerKind::fixed:
            return traitsOf(spec.fixed);
        case QuantizerKind::floating:
            return traitsOf(spec.floating);
        case QuantizerKind::trim:
            return traitsOf(spec.trim);
        case QuantizerKind::exact:
            break;
    }
    return {};
}

// The class name is settled here, but the precision is passed on as an optional, so the maker can
// still tell an absent one from a given one.
std::shared_ptr<Quantizer> makeQuantizer(const QuantizerSpec& spec) {
    switch (spec.kind) {
        case QuantizerKind::fixed:
            return makeFixedQuantizer(spec.fixed, spec.precision,
                                      spec.className.value_or(fixedDefaultClass));
        case QuantizerKind::floating:
            return makeFloatQuantizer(spec.floating, spec.precision,
                                      spec.className.value_or(floatDefaultClass));
        case QuantizerKind::trim:
            return makeTrimQuantizer(spec.trim, spec.precision,
                                     spec.className.value_or(trimDefaultClass));
        case QuantizerKind::exact:
            break;
    }
    return makeExactQuantizer(spec.precision, spec.className.value_or(exactDefaultClass));
}

std::shared_ptr<Quantizer> makeQuantizer(std::string_view text) {
    return makeQuantizer(parseQuantizerSpec(text));
}

namespace quantizers {

// The product is formed in 64 bits because doubling could overflow 32. With 16 bits, 2 * 16 + 1 =
// 33 is raised to 53; with 32 bits the result is 65. The cast back keeps the value for inputs up
// to 2^31 - 1.
std::uint32_t productPrecision(std::uint32_t significantBits) {
    const std::uint64_t product = 2ull * significantBits + 1;
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(product, number::doublePrecision));
}

std::uint32_t defaultPrecisionOf(const FixedFormat& format) {
    return productPrecision(static_cast<std::uint32_t>(format.word));
}

std::uint32_t defaultPrecisionOf(const TrimFormat& format) {
    return productPrecision(static_cast<std::uint32_t>(format.bits));
}

// `spec` is taken by value so that the precision and class name can be overwritten without
// touching the caller's copy. formatQuantizerSpec then leaves out whichever equals its default.
std::string describeAs(QuantizerSpec spec, const Quantizer& quantizer) {
    spec.precision = quantizer.precision();
    spec.className = quantizer.className();
    return formatQuantizerSpec(spec);
}

// Only a requested precision is validated; the default is returned as the caller gave it.
std::uint32_t chooseQuantizerPrecision(std::optional<std::uint32_t> requested,
                                       std::uint32_t defaultPrecision) {
    if (!requested) return defaultPrecision;
    validatePrecision(*requested);
    return *requested;
}

}  // namespace quantizers
}  // namespace tarvolin
