/*
 * Reads a SPEC in two stages and builds the quantizer it describes. The text is cut at commas; the
 * first part fixes the kind and its numbers, and each later part is an option checked against that
 * kind and written into the same QuantizerSpec. Problems of syntax are thrown as SpecError here,
 * while numeric ranges are left to the factories that makeQuantizer calls. The parsing works on
 * views into the caller's text, which must outlive the call but not the result.
 */
#include "quantizer_spec.h"

#include <charconv>
#include <set>
#include <utility>
#include <vector>

namespace tarvolin::cli {
namespace {

// One accepted word and the value it stands for; the tables below drive both the lookup and the
// list of choices in the error message.
template <typename Enum>
struct Named {
    std::string_view name;
    Enum value;
};

constexpr Named<FixedRounding> fixedRoundings[] = {{"nearest", FixedRounding::nearest},
                                                   {"convergent", FixedRounding::convergent},
                                                   {"floor", FixedRounding::floor},
                                                   {"ceil", FixedRounding::ceil},
                                                   {"zero", FixedRounding::zero}};
constexpr Named<FloatRounding> floatRoundings[] = {{"nearest-even", FloatRounding::nearestEven},
                                                   {"zero", FloatRounding::zero},
                                                   {"up", FloatRounding::up},
                                                   {"down", FloatRounding::down}};
constexpr Named<FixedOverflow> fixedOverflows[] = {{"saturate", FixedOverflow::saturate},
                                                   {"wrap", FixedOverflow::wrap}};
constexpr Named<FloatOverflow> floatOverflows[] = {{"infinity", FloatOverflow::infinity},
                                                   {"saturate", FloatOverflow::saturate}};
constexpr Named<bool> switches[] = {{"on", true}, {"off", false}};

// The choices gathered on the way are complete only when no entry matched, which is the only case
// that uses them. Matching is exact, including case.
template <typename Enum, std::size_t N>
Enum lookUp(const Named<Enum> (&table)[N], std::string_view key, std::string_view value) {
    std::string choices;
    for (const auto& entry : table) {
        if (entry.name == value) return entry.value;
        if (!choices.empty()) choices += '|';
        choices += entry.name;
    }
    throw SpecError("unknown " + std::string(key) + " \"" + std::string(value) + "\" (" + choices +
                    " expected)");
}

// The whole text must be one decimal number that fits the type. from_chars takes no leading space
// or plus sign, and a minus only for signed types, so "-1" passes for a width but fails for a
// precision.
template <typename Integer>
Integer toInteger(std::string_view text, std::string_view what) {
    Integer value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw SpecError("bad " + std::string(what) + " \"" + std::string(text) + "\"");
    }
    return value;
}

// Keeps empty parts, so "a,,b" gives "a", "" and "b", and empty text gives one empty part. The
// result therefore has at least one element, which callers rely on when they take the first.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// Sets only the two lengths; signedness, rounding and overflow stay at the defaults of FixedFormat
// until an option changes them.
QuantizerSpec fixedSpec(int word, int fraction) {
    QuantizerSpec spec;
    spec.kind = QuantizerKind::fixed;
    spec.fixed.word = word;
    spec.fixed.fraction = fraction;
    return spec;
}

QuantizerSpec floatSpec(int exponent, int mantissa) {
    QuantizerSpec spec;
    spec.kind = QuantizerKind::floating;
    spec.floating.exponent = exponent;
    spec.floating.mantissa = mantissa;
    return spec;
}

// The table is static, so the returned pointer stays valid; null means the name is no preset.
const std::pair<std::string_view, QuantizerSpec>* presetNamed(std::string_view name) {
    static const std::pair<std::string_view, QuantizerSpec> presets[] = {
        {"q15", fixedSpec(16, 15)},    {"q31", fixedSpec(32, 31)},   {"half", floatSpec(5, 10)},
        {"bfloat16", floatSpec(8, 7)}, {"single", floatSpec(8, 23)}, {"double", floatSpec(11, 52)}};
    for (const auto& preset : presets) {
        if (preset.first == name) return &preset;
    }
    return nullptr;
}

// The kind and its numbers: the part before the first comma.
QuantizerSpec parseFormat(std::string_view head) {
    // A preset must match the whole head: "q15" is found here, while "q15:1" goes on to be split
    // and ends as an unknown quantizer.
    if (const auto* preset = presetNamed(head)) return preset->second;
    std::vector<std::string_view> fields = split(head, ':');
    // Must run before fields[1] or fields[2] is read. "fixed:16" splits into two fields, so it
    // stops here with the expected syntax instead of reading past the end.
    auto expectFields = [&](std::size_t count, const char* syntax) {
        if (fields.size() != count) {
            throw SpecError("\"" + std::string(head) + "\" is not " + syntax);
        }
    };
    QuantizerSpec spec;
    // Nothing to set here, as a fresh QuantizerSpec is already exact.
    if (fields[0] == "exact") {
        expectFields(1, "exact");
    } else if (fields[0] == "fixed") {
        expectFields(3, "fixed:W:F");
        spec = fixedSpec(toInteger<int>(fields[1], "word length W"),
                         toInteger<int>(fields[2], "fraction length F"));
    } else if (fields[0] == "float") {
        expectFields(3, "float:E:M");
        spec = floatSpec(toInteger<int>(fields[1], "exponent width E"),
                         toInteger<int>(fields[2], "mantissa width M"));
    } else if (fields[0] == "trim") {
        expectFields(2, "trim:P");
        spec.kind = QuantizerKind::trim;
        spec.trim.bits = toInteger<int>(fields[1], "significant bits P");
    } else {
        throw SpecError("unknown quantizer \"" + std::string(head) +
                        "\" (exact, fixed:W:F, float:E:M, trim:P, q15, q31, half, bfloat16, "
                        "single, double or same:ROLE expected)");
    }
    return spec;
}

const char* kindName(QuantizerKind kind) {
    switch (kind) {
        case QuantizerKind::exact:
            return "exact";
        case QuantizerKind::fixed:
            return "fixed";
        case QuantizerKind::floating:
            return "float";
        case QuantizerKind::trim:
            return "trim";
    }
    return "";
}

// Changes one setting of a spec whose kind is already known. A missing value is nullopt and "key="
// is an empty one; needValue rejects both, while needNoValue rejects even the empty one, so
// "unsigned=" fails.
void applyOption(QuantizerSpec& spec, std::string_view key, std::optional<std::string_view> value) {
    // Returns the error instead of throwing it, so that each branch that uses it visibly ends in a
    // throw.
    auto notFor = [&]() {
        return SpecError("option \"" + std::string(key) + "\" does not apply to " +
                         kindName(spec.kind) + " quantizers");
    };
    auto needValue = [&]() {
        if (!value || value->empty()) {
            throw SpecError("option \"" + std::string(key) + "\" needs a value (" +
                            std::string(key) + "=...)");
        }
        return *value;
    };
    auto needNoValue = [&]() {
        if (value) throw SpecError("option \"" + std::string(key) + "\" takes no value");
    };
    const bool fixed = spec.kind == QuantizerKind::fixed;
    const bool floating = spec.kind == QuantizerKind::floating;
    const bool trim = spec.kind == QuantizerKind::trim;

    if (key == "precision") {
        spec.precision = toInteger<std::uint32_t>(needValue(), "precision");
    } else if (key == "class") {
        spec.className = std::string(needValue());
    } else if (key == "rounding") {
        // The kind is tested before the value is asked for, so "exact,rounding" is told that the
        // option does not apply, not that a value is missing.
        if (fixed) {
            spec.fixed.rounding = lookUp(fixedRoundings, key, needValue());
        } else if (floating) {
            spec.floating.rounding = lookUp(floatRoundings, key, needValue());
        } else if (trim) {
            // Trim quantizers share the rounding words of the float kind, not those of fixed.
            spec.trim.rounding = lookUp(floatRoundings, key, needValue());
        } else {
            throw notFor();
        }
    } else if (key == "overflow") {
        if (fixed) {
            spec.fixed.overflow = lookUp(fixedOverflows, key, needValue());
        } else if (floating) {
            spec.floating.overflow = lookUp(floatOverflows, key, needValue());
        } else {
            throw notFor();
        }
    } else if (key == "unsigned" || key == "signed") {
        if (!fixed) throw notFor();
        needNoValue();
        spec.fixed.isSigned = key == "signed";
    } else if (key == "subnormals") {
        if (!floating) throw notFor();
        spec.floating.subnormals = lookUp(switches, key, needValue());
    } else {
        throw SpecError("unknown option \"" + std::string(key) +
                        "\" (rounding=, overflow=, unsigned, subnormals=off, precision=, class= "
                        "expected)");
    }
}

}  // namespace

// "fixed:16:15,rounding=floor,unsigned" gives a fixed format with W 16 and F 15, then sets floor
// rounding from a key with a value, then clears isSigned from a key without one.
QuantizerSpec parseQuantizerSpec(std::string_view text) {
    std::vector<std::string_view> parts = split(text, ',');
    QuantizerSpec spec = parseFormat(parts.front());
    std::set<std::string_view> seen;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        std::string_view option = parts[i];
        // Only the first equals sign divides, so "class=a=b" has the value "a=b". Without one,
        // find gives npos, the key is the whole option and the value stays unset.
        std::size_t equals = option.find('=');
        std::string_view key = option.substr(0, equals);
        std::optional<std::string_view> value;
        if (equals != std::string_view::npos) value = option.substr(equals + 1);
        if (key.empty()) throw SpecError("empty option in \"" + std::string(text) + "\"");
        // signed and unsigned set the same thing.
        std::string_view slot = key == "signed" ? std::string_view("unsigned") : key;
        // Duplicates are refused even when they agree, and "signed,unsigned" fails at its second
        // option because both use one slot.
        if (!seen.insert(slot).second) {
            throw SpecError("option \"" + std::string(key) + "\" given twice");
        }
        applyOption(spec, key, value);
    }
    return spec;
}

// Everything after "same:" is taken as the role name, so options cannot follow it:
// "same:q4,precision=24" looks for a role called "q4,precision=24" and fails.
RoleSpec parseRoleSpec(std::string_view text) {
    constexpr std::string_view samePrefix = "same:";
    if (!text.starts_with(samePrefix)) return RoleSpec{std::nullopt, parseQuantizerSpec(text)};
    std::string_view name = text.substr(samePrefix.size());
    auto role = roleNamed(name);
    if (!role) {
        throw SpecError("unknown role \"" + std::string(name) +
                        "\" in same:ROLE (q4, q5, q6, multiplicand, product or sum expected)");
    }
    return RoleSpec{role, {}};
}

// An unset className becomes the default class of the kind, while an unset precision is passed on
// unset for the factory to deal with.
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
            // Leaves the switch for the return below, which gives the function a result on every
            // path.
            break;
    }
    return makeExactQuantizer(spec.precision, spec.className.value_or(exactDefaultClass));
}

}  // namespace tarvolin::cli
