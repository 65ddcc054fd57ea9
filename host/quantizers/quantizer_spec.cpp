// Reading and writing SPECs, from the word tables of quantizer_spec.h.
#include "tarvolin/host/quantizer_spec.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <set>
#include <vector>

namespace tarvolin {
namespace {

// Rounding, overflow and signedness keep the defaults of FixedFormat. Neither number is checked
// here.
QuantizerSpec fixedSpec(int word, int fraction) {
    FixedFormat format;
    format.word = word;
    format.fraction = fraction;
    return specOf(format);
}

QuantizerSpec floatSpec(int exponent, int mantissa) {
    FloatFormat format;
    format.exponent = exponent;
    format.mantissa = mantissa;
    return specOf(format);
}

// The head of each kind with its numbers, as errors and help name it.
constexpr NamedValue<QuantizerKind> kindSyntax[] = {{"exact", QuantizerKind::exact},
                                                    {"fixed:W:F", QuantizerKind::fixed},
                                                    {"float:E:M", QuantizerKind::floating},
                                                    {"trim:P", QuantizerKind::trim}};

// Gives the value the table holds for a word. An unknown word raises an error that lists the
// table's words, so the message follows the table when it changes.
template <typename Value, std::size_t count>
Value lookUp(const NamedValue<Value> (&table)[count], std::string_view key,
             std::string_view value) {
    if (auto found = valueNamed(table, value)) return *found;
    throw SpecError("unknown " + std::string(key) + " \"" + std::string(value) + "\" (" +
                    namesOf(table, "|") + " expected)");
}

// The whole text as an integer, if it is one.
template <typename Integer>
std::optional<Integer> integerOf(std::string_view text) {
    Integer value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the end must be compared too:
    // "16x" reads 16 but stops before the x. It skips no blanks and takes no plus sign, and a
    // number too large for the type comes back as an error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// `what` names the field in the error message, as in: bad word length W "x".
template <typename Integer>
Integer toInteger(std::string_view text, std::string_view what) {
    if (auto value = integerOf<Integer>(text)) return *value;
    throw SpecError("bad " + std::string(what) + " \"" + std::string(text) + "\"");
}

// Empty parts are kept: "a,,b" gives three parts and an empty text gives one empty part. The
// result thus has at least one element, which parseHead and parseQuantizerSpec rely on. The parts
// are views into `text` and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// "exact, fixed:W:F, ..., double" and then " or " before the last form.
std::string expectedForms(std::string_view otherForms) {
    // `otherForms` is a form that the caller accepts besides SPECs, such as the same:ROLE of
    // parseRoleSpec; it goes last in the list.
    std::vector<std::string> forms;
    for (const auto& kind : kindSyntax) forms.emplace_back(kind.name);
    for (const auto& preset : quantizerPresets()) forms.emplace_back(preset.name);
    if (!otherForms.empty()) forms.emplace_back(otherForms);
    std::string text;
    for (std::size_t i = 0; i < forms.size(); ++i) {
        if (i > 0) text += i + 1 == forms.size() ? " or " : ", ";
        text += forms[i];
    }
    return text;
}

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, and a plain char may be negative.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The text without the blanks around it: "fixed:16:15, rounding=floor" is
// read as a list written with a space after each comma.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A fixed-point format in one of the notations of the trade, which are not
// SPECs: Qn and sQn (n fraction bits and a sign bit), Qm.n (m integer bits,
// the sign among them, or beside them when m is 0), sW.F and uW.F (W bits,
// F of them fraction).
std::optional<FixedFormat> tradeNotation(std::string_view head) {
    // The lowered copy needs a name of its own, since `rest` is a view into it up to the end of
    // the function.
    std::string text = lowerCase(head);
    std::string_view rest = text;
    bool isSigned = true;
    bool prefixed = false;
    if (rest.starts_with('s') || rest.starts_with('u')) {
        isSigned = rest.front() == 's';
        prefixed = true;
        rest.remove_prefix(1);
    }
    FixedFormat format;
    format.isSigned = isSigned;
    const bool q = rest.starts_with('q');
    if (q) rest.remove_prefix(1);
    // Without a q or a sign letter the head is in none of these notations, so a bare "16.15" gets
    // no suggestion.
    if (!q && !prefixed) return std::nullopt;
    const std::size_t dot = rest.find('.');
    const auto left = integerOf<int>(rest.substr(0, dot));
    const auto right =
        dot == std::string_view::npos ? std::nullopt : integerOf<int>(rest.substr(dot + 1));
    // The left number is required, and a dot must be followed by a number: "q" and "q1." are both
    // refused.
    if (!left || (dot != std::string_view::npos && !right)) return std::nullopt;
    // Only word lengths a format can have make a suggestion; bounding the parts
    // first keeps their sums far from int's range.
    if (*left < 0 || *left > fixedWordRange.high ||
        (right && (*right < 0 || *right > fixedWordRange.high))) {
        return std::nullopt;
    }
    // "q15" has 15 fraction bits and a sign bit, which makes fixed:16:15. With a leading u no sign
    // bit is added, so "uq16" has 16 bits, all fraction.
    if (q && !right) {  // Qn
        format.fraction = *left;
        format.word = *left + (isSigned ? 1 : 0);
    } else if (q) {  // Qm.n
        // "q1.15" counts the sign in its 1, giving 1 + 15 = 16 bits. "q0.15" leaves no room for
        // it, so one bit is added: 0 + 15 + 1 = 16. Both become fixed:16:15.
        format.fraction = *right;
        format.word = *left + *right + (isSigned && *left == 0 ? 1 : 0);
    } else if (right) {  // sW.F, uW.F
        // Here the left number is already the whole word: "s16.15" is 16 bits with 15 of them
        // fraction.
        format.word = *left;
        format.fraction = *right;
    } else {
        // A sign letter and a number alone, such as "s16", do not tell where the fraction starts.
        return std::nullopt;
    }
    if (format.word < fixedWordRange.low || format.word > fixedWordRange.high) return std::nullopt;
    return format;
}

// "; did you mean "q15" (fixed:16:15)?" for a head in a notation of the trade.
std::string suggestion(std::string_view head) {
    // The format is compared with the presets through its SPEC text, so every setting that the
    // text shows must agree. "q1.15" becomes fixed:16:15, which is the text of q15, so the
    // preset's name is offered; a format that matches no preset is offered as its SPEC.
    const auto format = tradeNotation(head);
    if (!format) return {};
    const std::string spec = formatQuantizerSpec(specOf(*format));
    for (const auto& preset : quantizerPresets()) {
        if (formatQuantizerSpec(preset.value) == spec) {
            return "; did you mean \"" + std::string(preset.name) + "\" (" + spec + ")?";
        }
    }
    return "; did you mean \"" + spec + "\"?";
}

// The kind and its numbers: the part before the first comma. The presets'
// names are read whatever their case: Q15 is q15.
QuantizerSpec parseHead(std::string_view head, std::string_view otherForms) {
    const std::string lower = lowerCase(head);
    for (const auto& preset : quantizerPresets()) {
        // Presets are tried before the kinds, and a match returns the preset's whole spec. The
        // options after the head are then applied on top of it.
        if (preset.name == lower) return preset.value;
    }
    std::vector<std::string_view> fields = split(head, ':');
    const auto kind = valueNamed(quantizerKindNames, fields[0]);
    if (!kind) {
        throw SpecError("unknown quantizer \"" + std::string(head) + "\" (" +
                        expectedForms(otherForms) + " expected)" + suggestion(head));
    }
    const std::string_view syntax = nameOf(kindSyntax, *kind);
    // The syntax string sets the number of fields: "fixed:W:F" splits into three, so "fixed:16" is
    // refused. This check is what makes the reads of fields[1] and fields[2] below stay in range.
    if (fields.size() != split(syntax, ':').size()) {
        throw SpecError("\"" + std::string(head) + "\" is not " + std::string(syntax));
    }
    QuantizerSpec spec;
    switch (*kind) {
        case QuantizerKind::exact:
            break;
        case QuantizerKind::fixed:
            // Any number that fits an int passes here. The allowed ranges are tested by
            // validateFormat, not by the parser.
            spec = fixedSpec(toInteger<int>(fields[1], "word length W"),
                             toInteger<int>(fields[2], "fraction length F"));
            break;
        case QuantizerKind::floating:
            spec = floatSpec(toInteger<int>(fields[1], "exponent width E"),
                             toInteger<int>(fields[2], "mantissa width M"));
            break;
        case QuantizerKind::trim: {
            TrimFormat format;
            format.bits = toInteger<int>(fields[1], "significant bits P");
            spec = specOf(format);
            break;
        }
    }
    return spec;
}

// `value` is absent when the option has no equals sign, and empty when nothing follows the sign.
// needValue refuses both, while needNoValue refuses even an empty value. Where an option depends
// on the kind, the kind is tested first, so a misplaced option is reported as such even if its
// value is missing or bad.
void applyOption(QuantizerSpec& spec, std::string_view key, std::optional<std::string_view> value) {
    auto notFor = [&]() {
        return SpecError("option \"" + std::string(key) + "\" does not apply to " +
                         std::string(nameOf(quantizerKindNames, spec.kind)) + " quantizers");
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
        // precision and class apply to every kind. Reading into an unsigned type makes from_chars
        // refuse a minus sign.
        spec.precision = toInteger<std::uint32_t>(needValue(), "precision");
    } else if (key == "class") {
        // The name is copied because `value` is only a view into the text being parsed.
        spec.className = std::string(needValue());
    } else if (key == "rounding") {
        if (fixed) {
            spec.fixed.rounding = lookUp(fixedRoundingNames, key, needValue());
        } else if (floating) {
            spec.floating.rounding = lookUp(floatRoundingNames, key, needValue());
        } else if (trim) {
            spec.trim.rounding = lookUp(floatRoundingNames, key, needValue());
        } else {
            throw notFor();
        }
    } else if (key == "overflow") {
        if (fixed) {
            spec.fixed.overflow = lookUp(fixedOverflowNames, key, needValue());
        } else if (floating) {
            spec.floating.overflow = lookUp(floatOverflowNames, key, needValue());
        } else {
            throw notFor();
        }
    } else if (key == "unsigned" || key == "signed") {
        if (!fixed) throw notFor();
        needNoValue();
        // Either key sets the same flag, so "signed" can also undo an unsigned format.
        spec.fixed.isSigned = key == "signed";
    } else if (key == "subnormals") {
        if (!floating) throw notFor();
        spec.floating.subnormals = lookUp(switchNames, key, needValue());
    } else {
        throw SpecError(
            "unknown option \"" + std::string(key) +
            "\" (rounding=, overflow=, unsigned, subnormals=off, precision=, class= expected)");
    }
}

// ",key=value" for an option that differs from its default.
void appendOption(std::string& text, bool differs, std::string_view key, std::string_view value) {
    // An empty value writes the key alone, the form that "signed" and "unsigned" take.
    if (!differs) return;
    text += ',';
    text += key;
    if (!value.empty()) {
        text += '=';
        text += value;
    }
}

}  // namespace

// Only the member that belongs to the kind is filled in. The other formats keep their defaults,
// and precision and class name stay absent.
QuantizerSpec specOf(const FixedFormat& format) {
    QuantizerSpec spec;
    spec.kind = QuantizerKind::fixed;
    spec.fixed = format;
    return spec;
}

QuantizerSpec specOf(const FloatFormat& format) {
    QuantizerSpec spec;
    spec.kind = QuantizerKind::floating;
    spec.floating = format;
    return spec;
}

QuantizerSpec specOf(const TrimFormat& format) {
    QuantizerSpec spec;
    spec.kind = QuantizerKind::trim;
    spec.trim = format;
    return spec;
}

// The table is built on the first call and lives until the program ends, so the returned span
// stays valid. Names must be in lower case, because parseHead compares them with a lowered head.
std::span<const NamedValue<QuantizerSpec>> quantizerPresets() {
    static const NamedValue<QuantizerSpec> presets[] = {
        {"q15", fixedSpec(16, 15)},    {"q31", fixedSpec(32, 31)},   {"half", floatSpec(5, 10)},
        {"bfloat16", floatSpec(8, 7)}, {"single", floatSpec(8, 23)}, {"double", floatSpec(11, 52)}};
    return presets;
}

// "fixed:16:15, rounding=floor" splits into a head and one option; the option is trimmed and cut
// at its equals sign into "rounding" and "floor". Options are applied from left to right to the
// spec made from the head. Syntax and words are checked here, but not the ranges, which are left
// to validateSpec.
QuantizerSpec parseQuantizerSpec(std::string_view text, std::string_view otherForms) {
    std::vector<std::string_view> parts = split(text, ',');
    QuantizerSpec spec = parseHead(trimmed(parts.front()), otherForms);
    std::set<std::string_view> seen;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        std::string_view option = trimmed(parts[i]);
        std::size_t equals = option.find('=');
        // The cut is made at the first equals sign, so a later one belongs to the value: class=a=b
        // names the class "a=b".
        std::string_view key = option.substr(0, equals);
        std::optional<std::string_view> value;
        if (equals != std::string_view::npos) value = option.substr(equals + 1);
        // This catches a trailing or doubled comma, which leaves an empty part, and also an option
        // that begins with an equals sign.
        if (key.empty()) throw SpecError("empty option in \"" + std::string(text) + "\"");
        // signed and unsigned set the same thing.
        std::string_view slot = key == "signed" ? std::string_view("unsigned") : key;
        // insert reports false when the slot is already taken, so a repeated option is an error
        // even if both values agree.
        if (!seen.insert(slot).second) {
            throw SpecError("option \"" + std::string(key) + "\" given twice");
        }
        applyOption(spec, key, value);
    }
    return spec;
}

// Writes the kind and its numbers, then only the settings that differ from a default-made spec, in
// a fixed order. Specs that differ only in spelling out a default thus give the same text, which
// suggestion() relies on when it compares.
std::string formatQuantizerSpec(const QuantizerSpec& spec) {
    const QuantizerSpec defaults;
    std::string text(nameOf(quantizerKindNames, spec.kind));
    // ",key=word" for a setting that differs from its default.
    auto choice = [&text](std::string_view key, const auto& table, auto value, auto fallback) {
        appendOption(text, value != fallback, key, nameOf(table, value));
    };
    switch (spec.kind) {
        case QuantizerKind::fixed: {
            const FixedFormat& format = spec.fixed;
            text += ':' + std::to_string(format.word) + ':' + std::to_string(format.fraction);
            choice("rounding", fixedRoundingNames, format.rounding, defaults.fixed.rounding);
            choice("overflow", fixedOverflowNames, format.overflow, defaults.fixed.overflow);
            appendOption(text, format.isSigned != defaults.fixed.isSigned,
                         format.isSigned ? "signed" : "unsigned", {});
            break;
        }
        case QuantizerKind::floating: {
            const FloatFormat& format = spec.floating;
            text += ':' + std::to_string(format.exponent) + ':' + std::to_string(format.mantissa);
            choice("rounding", floatRoundingNames, format.rounding, defaults.floating.rounding);
            choice("overflow", floatOverflowNames, format.overflow, defaults.floating.overflow);
            choice("subnormals", switchNames, format.subnormals, defaults.floating.subnormals);
            break;
        }
        case QuantizerKind::trim:
            text += ':' + std::to_string(spec.trim.bits);
            choice("rounding", floatRoundingNames, spec.trim.rounding, defaults.trim.rounding);
            break;
        case QuantizerKind::exact:
            break;
    }
    // The default is that of this very format, not one per kind. A precision of 53 is left out for
    // fixed:16:15, whose default is 53, but written for fixed:32:31, whose default is 65.
    const std::uint32_t precision = spec.precision.value_or(defaultPrecision(spec));
    appendOption(text, precision != defaultPrecision(spec), "precision", std::to_string(precision));
    const std::string_view defaultClass = defaultClassName(spec.kind);
    const std::string_view className = spec.className ? *spec.className : defaultClass;
    appendOption(text, className != defaultClass, "class", className);
    return text;
}

// `indent` must not be negative, since the cast would turn it into a huge length.
std::string quantizerSpecHelp(int indent) {
    const std::string margin(static_cast<std::size_t>(indent), ' ');
    constexpr std::size_t headWidth = 15;
    constexpr std::size_t lineWidth = 80;
    auto row = [&](std::string_view head, std::size_t width, std::string_view what) {
        std::string line = margin + std::string(head);
        // Pads the head to `width`; a head that fills or exceeds it still gets one blank, so the
        // two texts never run together.
        line += std::string(head.size() < width ? width - head.size() : 1, ' ');
        return line + std::string(what) + '\n';
    };

    // The presets, wrapped under their column.
    std::string presets;
    std::size_t column = margin.size() + headWidth;
    for (const auto& preset : quantizerPresets()) {
        std::string entry = std::string(preset.name) + " = " + formatQuantizerSpec(preset.value);
        if (!presets.empty()) {
            presets += ',';
            ++column;
            // `column` counts the characters already on the line, and the 1 is the blank before
            // the entry. With an indent of 2, q15, q31 and half bring it to 72; the comma makes
            // 73, and 73 + 1 + 20 for bfloat16 exceeds 80, so that entry starts a new line.
            if (column + 1 + entry.size() > lineWidth) {
                presets += '\n' + margin + std::string(headWidth, ' ');
                column = margin.size() + headWidth;
            } else {
                presets += ' ';
                ++column;
            }
        }
        presets += entry;
        column += entry.size();
    }

    std::string text;
    for (const auto& kind : kindSyntax) {
        // Indexed by the value of the kind, not by its place in kindSyntax, so the texts must
        // follow the order of QuantizerKind's enumerators.
        constexpr const char* meanings[] = {
            "no rounding by the quantizer; arithmetic at working precision",
            "W-bit two's complement with F fraction bits",
            "E exponent bits, M stored mantissa bits", "P significant bits, unbounded exponent"};
        text += row(kind.name, headWidth, meanings[static_cast<std::size_t>(kind.value)]);
    }
    text += row("presets", headWidth, presets);
    text += margin + "options, after commas:\n";
    const std::string optionMargin = "  ";
    // The words come from the same tables that the parser looks up, so a new rounding or overflow
    // word appears in the help by itself.
    const std::pair<std::string, const char*> choices[] = {
        {"rounding=" + namesOf(fixedRoundingNames, "|"), "(fixed)"},
        {"rounding=" + namesOf(floatRoundingNames, "|"), "(float, trim)"},
        {"overflow=" + namesOf(fixedOverflowNames, "|"), "(fixed)"},
        {"overflow=" + namesOf(floatOverflowNames, "|"), "(float)"},
        {"unsigned", "(fixed)"},
        {"subnormals=off", "(float)"},
    };
    for (const auto& [option, what] : choices) text += row(optionMargin + option, 48, what);
    // The width is widened by 2 to make up for the option's own two-blank margin.
    text += row(optionMargin + "precision=P", headWidth + 2, "working bits the quantizer asks for");
    text += row(optionMargin + "class=NAME", headWidth + 2,
                "the class name the object is handed over under");
    return text;
}

}  // namespace tarvolin
