// The SPEC: the one text form of a quantizer, read by the command and the Python
// module and written by Quantizer::describe(), so that a description reads back.
//
//   exact | fixed:W:F | float:E:M | trim:P | a preset (q15, q31, half, bfloat16,
//   single, double), then comma-separated options:
//     rounding=nearest|convergent|floor|ceil|zero     (fixed)
//     rounding=nearest-even|zero|up|down              (float, trim)
//     overflow=saturate|wrap                          (fixed)
//     overflow=infinity|saturate                      (float)
//     unsigned | signed                               (fixed)
//     subnormals=off|on                               (float)
//     precision=P, class=NAME                         (every kind)
//
// Each option word lives in one table below, which both reading and writing use;
// each kind has one validator, which the factories call too.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tarvolin/host/quantizers.h"
#include "tarvolin/platform/api.h"

namespace tarvolin {

enum class QuantizerKind { exact, fixed, floating, trim };

// One quantizer as a SPEC names it. precision and className are unset when the
// kind's defaults apply.
struct QuantizerSpec {
    QuantizerKind kind = QuantizerKind::exact;
    FixedFormat fixed;     // used when kind is fixed
    FloatFormat floating;  // used when kind is floating
    TrimFormat trim;       // used when kind is trim
    std::optional<std::uint32_t> precision;
    std::optional<std::string> className;

    bool operator==(const QuantizerSpec&) const = default;
};

// The spec of a format, with the kind's default precision and class name.
TARVOLIN_API QuantizerSpec specOf(const FixedFormat& format);
TARVOLIN_API QuantizerSpec specOf(const FloatFormat& format);
TARVOLIN_API QuantizerSpec specOf(const TrimFormat& format);

// A SPEC that cannot be read; the message names the part that is wrong.
class SpecError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// A word of the SPEC and the value it stands for.
template <typename Value>
struct NamedValue {
    std::string_view name;
    Value value;
};

inline constexpr NamedValue<QuantizerKind> quantizerKindNames[] = {
    {"exact", QuantizerKind::exact},
    {"fixed", QuantizerKind::fixed},
    {"float", QuantizerKind::floating},
    {"trim", QuantizerKind::trim}};
// The rounding modes each kind takes, by their words. Fixed point: nearest
// rounds ties away from zero, convergent ties to even.
inline constexpr NamedValue<RoundingMode> fixedRoundingNames[] = {
    {"nearest", RoundingMode::nearestAway},
    {"convergent", RoundingMode::nearestEven},
    {"floor", RoundingMode::floor},
    {"ceil", RoundingMode::ceil},
    {"zero", RoundingMode::zero}};
// Float and trim: IEEE 754's four directions, up and down toward +-infinity.
inline constexpr NamedValue<RoundingMode> floatRoundingNames[] = {
    {"nearest-even", RoundingMode::nearestEven},
    {"zero", RoundingMode::zero},
    {"up", RoundingMode::ceil},
    {"down", RoundingMode::floor}};
inline constexpr NamedValue<FixedOverflow> fixedOverflowNames[] = {
    {"saturate", FixedOverflow::saturate}, {"wrap", FixedOverflow::wrap}};
inline constexpr NamedValue<FloatOverflow> floatOverflowNames[] = {
    {"infinity", FloatOverflow::infinity}, {"saturate", FloatOverflow::saturate}};
inline constexpr NamedValue<bool> switchNames[] = {{"on", true}, {"off", false}};

// The word a table gives `value`.
template <typename Value, std::size_t count>
constexpr std::string_view nameOf(const NamedValue<Value> (&table)[count], Value value) {
    for (const auto& entry : table) {
        if (entry.value == value) return entry.name;
    }
    return {};
}

// The value a table gives `name`, if any.
template <typename Value, std::size_t count>
constexpr std::optional<Value> valueNamed(const NamedValue<Value> (&table)[count],
                                          std::string_view name) {
    for (const auto& entry : table) {
        if (entry.name == name) return entry.value;
    }
    return std::nullopt;
}

// The table's words joined by `separator`: "saturate|wrap".
template <typename Value, std::size_t count>
std::string namesOf(const NamedValue<Value> (&table)[count], std::string_view separator) {
    std::string names;
    for (const auto& entry : table) {
        if (!names.empty()) names += separator;
        names += entry.name;
    }
    return names;
}

// The named formats: q15, q31, half, bfloat16, single, double.
TARVOLIN_API std::span<const NamedValue<QuantizerSpec>> quantizerPresets();

// An integer parameter of a format and the values it may take.
struct ParameterRange {
    const char* name;
    long long low;
    long long high;
};
inline constexpr ParameterRange fixedWordRange = {"fixed word length W", 1, 64};
inline constexpr ParameterRange fixedFractionRange = {"fixed fraction length F", -65536, 65536};
inline constexpr ParameterRange floatExponentRange = {"float exponent bits E", 2, 30};
inline constexpr ParameterRange floatMantissaRange = {"float fraction bits M", 0, 65536};
inline constexpr ParameterRange trimBitsRange = {"trim significant bits P", 1, 65536};

// One validator per kind: std::invalid_argument "<parameter> must be in [lo, hi],
// got <value>" for the first parameter out of its range, then "<kind> rounding
// must be ..." for a rounding mode the kind does not take (one its word table
// above does not name).
TARVOLIN_API void validateFormat(const FixedFormat& format);
TARVOLIN_API void validateFormat(const FloatFormat& format);
TARVOLIN_API void validateFormat(const TrimFormat& format);
// A precision a number can carry, in [1, number::maxPrecision].
TARVOLIN_API void validatePrecision(std::uint32_t precision);
// What is wrong with a class name, or empty when nothing is: a class name is
// non-empty and free of commas (so that the SPEC reads back) and of NUL
// characters (the host hands it on as a C string).
TARVOLIN_API std::string_view classNameProblem(std::string_view className);
// std::invalid_argument "class name <problem>" when there is one.
TARVOLIN_API void validateClassName(std::string_view className);
// The format of the spec's kind, its precision and its class name.
TARVOLIN_API void validateSpec(const QuantizerSpec& spec);

// The class name and the precision a quantizer of this spec is made with when
// the spec sets none (see the factories in quantizers.h).
TARVOLIN_API const char* defaultClassName(QuantizerKind kind);
TARVOLIN_API std::uint32_t defaultPrecision(const QuantizerSpec& spec);

// What a format is beyond the quantizer it makes, which runs and sweeps ask of
// a spec. Every kind answers in one switch without a default, so that a new kind
// does not compile until it has its answers.
struct FormatTraits {
    // The bits of a value, a design sweep's cost: fixed W, float 1 + E + M,
    // trim P, exact 0.
    unsigned bits = 0;
    // Whether every value of the format is a double, so that values survive a
    // trip through an array of doubles (blocks of a run, the states carried
    // between them): fixed point whose codes and scaled codes are all doubles,
    // float within double's format; never trim or exact, which keep every bit
    // and any exponent.
    bool valuesAreDoubles = false;

    bool operator==(const FormatTraits&) const = default;
};
TARVOLIN_API FormatTraits formatTraits(const QuantizerSpec& spec);

// Reads a SPEC; SpecError names what is wrong. The format is not validated here
// (makeQuantizer does). `otherForms` extends the list of what an unknown head
// could have been, for a caller that reads more forms than these ("same:ROLE").
TARVOLIN_API QuantizerSpec parseQuantizerSpec(std::string_view text,
                                              std::string_view otherForms = {});

// The SPEC of `spec`: the head, then each option that differs from its default,
// precision and class last and only when they differ from the kind's defaults.
TARVOLIN_API std::string formatQuantizerSpec(const QuantizerSpec& spec);

// A new quantizer of the spec; std::invalid_argument from the validators.
TARVOLIN_API std::shared_ptr<Quantizer> makeQuantizer(const QuantizerSpec& spec);
// Reads and makes in one step; SpecError or std::invalid_argument.
TARVOLIN_API std::shared_ptr<Quantizer> makeQuantizer(std::string_view text);

// The grammar as help text, every line indented by `indent` spaces, for a
// command's --help.
TARVOLIN_API std::string quantizerSpecHelp(int indent);

}  // namespace tarvolin
