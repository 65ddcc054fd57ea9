// Reading and writing quantizer SPECs, and the validators behind them.
#include "tarvolin/host/quantizer_spec.h"

#include <gtest/gtest.h>

#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "tarvolin/host/quantizers.h"

namespace tarvolin {
namespace {

// Compares precision and class for every kind, but of the three format members only the one the
// kind selects, so leftovers in the others do not count. A field added to a format must be added
// here too, or the reading tests would pass without checking it.
bool sameFormat(const QuantizerSpec& a, const QuantizerSpec& b) {
    if (a.kind != b.kind || a.precision != b.precision || a.className != b.className) {
        return false;
    }
    switch (a.kind) {
        case QuantizerKind::fixed:
            return a.fixed.word == b.fixed.word && a.fixed.fraction == b.fixed.fraction &&
                   a.fixed.isSigned == b.fixed.isSigned && a.fixed.rounding == b.fixed.rounding &&
                   a.fixed.overflow == b.fixed.overflow;
        case QuantizerKind::floating:
            return a.floating.exponent == b.floating.exponent &&
                   a.floating.mantissa == b.floating.mantissa &&
                   a.floating.rounding == b.floating.rounding &&
                   a.floating.subnormals == b.floating.subnormals &&
                   a.floating.overflow == b.floating.overflow;
        case QuantizerKind::trim:
            return a.trim.bits == b.trim.bits && a.trim.rounding == b.trim.rounding;
        case QuantizerKind::exact:
            return true;
    }
    return false;
}

// Sets just the two lengths and leaves sign, rounding and overflow at the defaults of
// QuantizerSpec. A table row that uses it bare therefore also tests that a SPEC without options
// yields those defaults.
QuantizerSpec fixedOf(int word, int fraction) {
    QuantizerSpec spec;
    spec.kind = QuantizerKind::fixed;
    spec.fixed.word = word;
    spec.fixed.fraction = fraction;
    return spec;
}

// The mantissa counts the stored fraction bits without the leading one, so double is 11 and 52
// although it has 53 significant bits.
QuantizerSpec floatOf(int exponent, int mantissa) {
    QuantizerSpec spec;
    spec.kind = QuantizerKind::floating;
    spec.floating.exponent = exponent;
    spec.floating.mantissa = mantissa;
    return spec;
}

// Takes the spec by value, so the change touches a copy and a table row can state its expected
// spec in one expression.
template <typename Change>
QuantizerSpec with(QuantizerSpec spec, Change change) {
    change(spec);
    return spec;
}

TEST(QuantizerSpec, ReadsKindsPresetsAndOptions) {
    QuantizerSpec trim24;
    trim24.kind = QuantizerKind::trim;
    // Options that repeat a default must leave the spec as it was: q31 with
    // rounding=nearest,signed equals the plain fixedOf(32, 31), and trim:24 with
    // rounding=nearest-even equals trim24. These rows pin the defaults as well as the words.
    const std::pair<const char*, QuantizerSpec> cases[] = {
        {"exact", QuantizerSpec{}},
        {"exact,precision=256", with(QuantizerSpec{}, [](auto& s) { s.precision = 256; })},
        {"fixed:16:15", fixedOf(16, 15)},
        {"fixed:8:-3", fixedOf(8, -3)},
        {"q15", fixedOf(16, 15)},
        {"q31", fixedOf(32, 31)},
        // Presets in any case, and blanks around the parts of the list.
        {"Q15", fixedOf(16, 15)},
        {"Q31", fixedOf(32, 31)},
        {"Half", floatOf(5, 10)},
        {"fixed:16:15, rounding=floor",
         with(fixedOf(16, 15), [](auto& s) { s.fixed.rounding = RoundingMode::floor; })},
        {" Q15 ,\tunsigned ", with(fixedOf(16, 15), [](auto& s) { s.fixed.isSigned = false; })},
        {"half", floatOf(5, 10)},
        {"bfloat16", floatOf(8, 7)},
        {"single", floatOf(8, 23)},
        {"double", floatOf(11, 52)},
        {"float:5:10", floatOf(5, 10)},
        {"trim:24", trim24},
        {"fixed:32:30,rounding=floor,overflow=wrap", with(fixedOf(32, 30),
                                                          [](auto& s) {
                                                              s.fixed.rounding =
                                                                  RoundingMode::floor;
                                                              s.fixed.overflow =
                                                                  FixedOverflow::wrap;
                                                          })},
        {"q15,unsigned,rounding=convergent", with(fixedOf(16, 15),
                                                  [](auto& s) {
                                                      s.fixed.isSigned = false;
                                                      // Fixed formats call ties to even "convergent",
                                                      // while float and trim formats call the same mode
                                                      // "nearest-even".
                                                      s.fixed.rounding = RoundingMode::nearestEven;
                                                  })},
        {"q31,rounding=ceil",
         with(fixedOf(32, 31), [](auto& s) { s.fixed.rounding = RoundingMode::ceil; })},
        {"q31,rounding=zero",
         with(fixedOf(32, 31), [](auto& s) { s.fixed.rounding = RoundingMode::zero; })},
        {"q31,rounding=nearest,signed", fixedOf(32, 31)},
        {"half,rounding=down,overflow=saturate,subnormals=off",
         with(floatOf(5, 10),
              [](auto& s) {
                  // The float words map onto the shared enum: down is floor and up is ceil. Fixed
                  // SPECs say floor and ceil instead, and a float SPEC refuses rounding=floor.
                  s.floating.rounding = RoundingMode::floor;
                  s.floating.overflow = FloatOverflow::saturate;
                  s.floating.subnormals = false;
              })},
        {"single,rounding=up,overflow=infinity,subnormals=on",
         with(floatOf(8, 23), [](auto& s) { s.floating.rounding = RoundingMode::ceil; })},
        {"trim:24,rounding=zero",
         with(trim24, [](auto& s) { s.trim.rounding = RoundingMode::zero; })},
        {"trim:24,rounding=nearest-even", trim24},
        {"q15,precision=100,class=my.rounder", with(fixedOf(16, 15),
                                                    [](auto& s) {
                                                        s.precision = 100;
                                                        s.className = "my.rounder";
                                                    })},
    };
    for (const auto& [text, expected] : cases) {
        // sameFormat returns only a bool, so without the trace a failure would not show which SPEC
        // was misread.
        SCOPED_TRACE(text);
        EXPECT_TRUE(sameFormat(parseQuantizerSpec(text), expected));
    }
}

TEST(QuantizerSpec, ErrorsSayWhatIsWrong) {
    // Messages are compared whole, so a change of wording has to be made here too. Presets match
    // in any case but the fixed: head does not, hence the unknown FIXED:16:15. signed and unsigned
    // count as one option, so giving both reports the second as given twice. Overflow words are
    // looked up by kind: q15 does not know infinity, and half does not know wrap.
    const std::pair<const char*, const char*> cases[] = {
        {"q16",
         "unknown quantizer \"q16\" (exact, fixed:W:F, float:E:M, trim:P, q15, q31, half, "
         "bfloat16, single or double expected); did you mean \"fixed:17:16\"?"},
        {"fixed:16", "\"fixed:16\" is not fixed:W:F"},
        {"FIXED:16:15",
         "unknown quantizer \"FIXED:16:15\" (exact, fixed:W:F, float:E:M, trim:P, q15, q31, half, "
         "bfloat16, single or double expected)"},
        {"q15, ", "empty option in \"q15, \""},
        {"fixed:16:x", "bad fraction length F \"x\""},
        {"float:5:10:1", "\"float:5:10:1\" is not float:E:M"},
        {"trim:", "bad significant bits P \"\""},
        {"exact:3", "\"exact:3\" is not exact"},
        {"q15,rounding=nearest-even",
         "unknown rounding \"nearest-even\" (nearest|convergent|floor|ceil|zero expected)"},
        {"half,rounding=floor", "unknown rounding \"floor\" (nearest-even|zero|up|down expected)"},
        {"half,overflow=wrap", "unknown overflow \"wrap\" (infinity|saturate expected)"},
        {"q15,overflow=infinity", "unknown overflow \"infinity\" (saturate|wrap expected)"},
        {"half,unsigned", "option \"unsigned\" does not apply to float quantizers"},
        {"q15,subnormals=off", "option \"subnormals\" does not apply to fixed quantizers"},
        {"exact,rounding=zero", "option \"rounding\" does not apply to exact quantizers"},
        {"trim:8,overflow=saturate", "option \"overflow\" does not apply to trim quantizers"},
        {"q15,unsigned=yes", "option \"unsigned\" takes no value"},
        {"q15,precision", "option \"precision\" needs a value (precision=...)"},
        {"q15,precision=-1", "bad precision \"-1\""},
        {"q15,rounding=floor,rounding=ceil", "option \"rounding\" given twice"},
        {"q15,signed,unsigned", "option \"unsigned\" given twice"},
        {"q15,", "empty option in \"q15,\""},
        {"q15,speed=max",
         "unknown option \"speed\" (rounding=, overflow=, unsigned, subnormals=off, precision=, "
         "class= expected)"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        try {
            parseQuantizerSpec(text);
            // Reached only when nothing was thrown; it records a failure and lets the remaining
            // rows run.
            ADD_FAILURE() << "no error";
        } catch (const SpecError& error) {
            EXPECT_STREQ(error.what(), message);
        }
    }
}

// The fixed-point notations of the trade are not SPECs; the error suggests the
// SPEC each stands for.
TEST(QuantizerSpec, TradeNotationsGetTheirSpecSuggested) {
    // A lone number counts fraction bits and a sign bit is added: q7 gives 7 + 1 = 8, while uQ16
    // has no sign and stays at 16. With two numbers after a bare s or u the first is the whole
    // word, so s16.15 is fixed:16:15 and u8.8 is fixed:8:8. After a Q the two are summed, 16 + 16
    // = 32, but Q0.15 gets a sign bit on top and so equals Q1.15.
    const std::pair<const char*, const char*> cases[] = {
        {"Q1.15", "did you mean \"q15\" (fixed:16:15)?"},
        {"Q0.15", "did you mean \"q15\" (fixed:16:15)?"},
        {"s16.15", "did you mean \"q15\" (fixed:16:15)?"},
        {"sQ15", "did you mean \"q15\" (fixed:16:15)?"},
        {"Q1.31", "did you mean \"q31\" (fixed:32:31)?"},
        {"q7", "did you mean \"fixed:8:7\"?"},
        {"Q16.16", "did you mean \"fixed:32:16\"?"},
        {"u8.8", "did you mean \"fixed:8:8,unsigned\"?"},
        {"uQ16", "did you mean \"fixed:16:16,unsigned\"?"},
    };
    for (const auto& [text, hint] : cases) {
        SCOPED_TRACE(text);
        try {
            // The added option shows that only the head is judged: the message quotes the head
            // alone, and the suggestion leaves the option out.
            parseQuantizerSpec(std::string(text) + ",rounding=floor");
            ADD_FAILURE() << "no error";
        } catch (const SpecError& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.rfind("unknown quantizer \"" + std::string(text) + "\" (", 0), 0u);
            // The suggestion has to close the message, so it is compared with a tail of its own
            // length.
            EXPECT_EQ(message.substr(message.size() - std::string(hint).size()), hint);
        }
    }
    // Words that only look alike get no suggestion.
    // Nor do numbers far beyond any word length (whose sum once overflowed).
    for (const char* text : {"q", "Q1.", "sq", "s16", "Q99", "speed", "u.8",
                             "q1566666632.600002002", "s2147483647.2147483647"}) {
        SCOPED_TRACE(text);
        try {
            // Each of these must still be refused, just without a hint. Q99 would need 99 + 1 =
            // 100 bits, past the word limit of 64, and s16 gives a word but no fraction length.
            parseQuantizerSpec(text);
            ADD_FAILURE() << "no error";
        } catch (const SpecError& error) {
            EXPECT_EQ(std::string(error.what()).find("did you mean"), std::string::npos);
        }
    }
}

// What describe() writes reads back to a quantizer that describes itself alike.
TEST(QuantizerSpec, ReadsWhatDescribeWrites) {
    for (const char* text :
         {"exact", "exact,precision=256", "q15", "q31,rounding=floor,overflow=wrap",
          "fixed:12:3,unsigned,rounding=convergent", "fixed:8:-2,rounding=zero", "half",
          "bfloat16,rounding=down,subnormals=off", "double,overflow=saturate,rounding=up",
          "trim:10,rounding=zero", "trim:40", "q15,precision=80", "single,class=my.rounder"}) {
        SCOPED_TRACE(text);
        // The text is read, built and described, then the description goes the same way. The two
        // descriptions are compared with each other and not with the text, which may be spelt
        // differently: q15 is described as fixed:16:15.
        QuantizerSpec spec = parseQuantizerSpec(text);
        auto quantizer = makeQuantizer(spec);
        const std::string description = quantizer->describe();
        QuantizerSpec reread = parseQuantizerSpec(description);
        auto again = makeQuantizer(reread);
        EXPECT_EQ(again->describe(), description);
        // Compared on the quantizers, where an unset precision or class has already become its
        // default. The specs themselves may differ here, as one can leave unset what the other
        // spells out.
        EXPECT_EQ(again->precision(), quantizer->precision());
        EXPECT_EQ(again->className(), quantizer->className());
        // The description keeps the format; precision and class may be spelt out or not.
        reread.precision = spec.precision;
        reread.className = spec.className;
        EXPECT_TRUE(sameFormat(reread, spec)) << description;
    }
}

// Every word of every table reads back to its value and is written as itself.
TEST(QuantizerSpec, EveryTableWordRoundTrips) {
    for (const auto& [name, rounding] : fixedRoundingNames) {
        SCOPED_TRACE(std::string(name));
        QuantizerSpec spec = parseQuantizerSpec("q15,rounding=" + std::string(name));
        EXPECT_EQ(spec.fixed.rounding, rounding);
        // Specs are compared, not texts, because q15 is written out as fixed:16:15. The loops run
        // over the tables themselves, so a word added to one is tested without a new case.
        EXPECT_EQ(parseQuantizerSpec(formatQuantizerSpec(spec)), spec);
    }
    for (const auto& [name, rounding] : floatRoundingNames) {
        SCOPED_TRACE(std::string(name));
        QuantizerSpec floating = parseQuantizerSpec("half,rounding=" + std::string(name));
        EXPECT_EQ(floating.floating.rounding, rounding);
        EXPECT_EQ(parseQuantizerSpec(formatQuantizerSpec(floating)), floating);
        // Trim takes the same rounding words as float but keeps the mode in its own member, so
        // each word is checked through both.
        QuantizerSpec trim = parseQuantizerSpec("trim:9,rounding=" + std::string(name));
        EXPECT_EQ(trim.trim.rounding, rounding);
        EXPECT_EQ(parseQuantizerSpec(formatQuantizerSpec(trim)), trim);
    }
    for (const auto& [name, overflow] : fixedOverflowNames) {
        QuantizerSpec spec = parseQuantizerSpec("q31,overflow=" + std::string(name));
        EXPECT_EQ(spec.fixed.overflow, overflow);
        EXPECT_EQ(parseQuantizerSpec(formatQuantizerSpec(spec)), spec);
    }
    for (const auto& [name, overflow] : floatOverflowNames) {
        QuantizerSpec spec = parseQuantizerSpec("single,overflow=" + std::string(name));
        EXPECT_EQ(spec.floating.overflow, overflow);
        EXPECT_EQ(parseQuantizerSpec(formatQuantizerSpec(spec)), spec);
    }
    // These words stand for a bool. A float preset has to carry them, since fixed formats refuse
    // the subnormals option.
    for (const auto& [name, on] : switchNames) {
        QuantizerSpec spec = parseQuantizerSpec("bfloat16,subnormals=" + std::string(name));
        EXPECT_EQ(spec.floating.subnormals, on);
        EXPECT_EQ(parseQuantizerSpec(formatQuantizerSpec(spec)), spec);
    }
}

// A preset is its format: what the preset reads as, written out, is the
// explicit SPEC, and a quantizer made from either describes itself alike.
TEST(QuantizerSpec, PresetsAreTheirFormats) {
    const std::pair<const char*, const char*> expected[] = {
        {"q15", "fixed:16:15"},    {"q31", "fixed:32:31"},   {"half", "float:5:10"},
        {"bfloat16", "float:8:7"}, {"single", "float:8:23"}, {"double", "float:11:52"}};
    // Stops the test when a preset is added or removed without a matching row here; the loop alone
    // would pass over a new preset.
    ASSERT_EQ(quantizerPresets().size(), std::size(expected));
    for (const auto& [name, spec] : expected) {
        SCOPED_TRACE(name);
        // Defaults are not written out: the text holds the two lengths and no rounding, overflow
        // or precision.
        EXPECT_EQ(formatQuantizerSpec(parseQuantizerSpec(name)), spec);
        // This overload takes the SPEC text, so reading and building are tested in one step.
        EXPECT_EQ(makeQuantizer(std::string_view(name))->describe(), spec);
    }
}

// The defaults a spec leaves unset are the factories' defaults.
TEST(QuantizerSpec, DefaultsAreTheFactories) {
    // The default precision is asked for with the whole spec, the default class name with the kind
    // alone. The texts therefore vary the sizes within a kind, up to a 64-bit word and 30 exponent
    // bits.
    for (const char* text :
         {"exact", "q15", "fixed:64:3", "half", "double", "float:30:100", "trim:1", "trim:300"}) {
        SCOPED_TRACE(text);
        const QuantizerSpec spec = parseQuantizerSpec(text);
        const auto quantizer = makeQuantizer(spec);
        EXPECT_EQ(quantizer->precision(), defaultPrecision(spec));
        EXPECT_EQ(quantizer->className(), defaultClassName(spec.kind));
        // With nothing but defaults in the spec, describe() and the spec writer must agree to the
        // letter, so neither may spell out a default that the other omits.
        EXPECT_EQ(quantizer->describe(), formatQuantizerSpec(spec));
    }
}

// What reads is not always valid: the validators, which the factories call,
// refuse what no quantizer can be.
TEST(QuantizerSpec, ValidatorsRefuseWhatTheFactoriesRefuse) {
    const std::pair<const char*, const char*> cases[] = {
        {"fixed:0:0", "fixed word length W must be in [1, 64], got 0"},
        {"fixed:8:70000", "fixed fraction length F must be in [-65536, 65536], got 70000"},
        {"float:1:3", "float exponent bits E must be in [2, 30], got 1"},
        {"float:8:-1", "float fraction bits M must be in [0, 65536], got -1"},
        {"trim:0", "trim significant bits P must be in [1, 65536], got 0"},
        {"exact,precision=0", "precision must be in [1, 16777216], got 0"},
        {"q15,class=", "option \"class\" needs a value (class=...)"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        try {
            // Reading checks the shape of the text and not the ranges, so fixed:0:0 reads and is
            // refused by validateSpec. The empty class= already fails in the reader; the catch
            // below takes both, which needs SpecError to be a std::invalid_argument.
            validateSpec(parseQuantizerSpec(text));
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), message);
        }
        // Building straight from the text must refuse the same SPECs, so a caller who leaves out
        // validateSpec gets no quantizer either. Only the exception type is checked here.
        EXPECT_THROW(makeQuantizer(std::string_view(text)), std::invalid_argument);
    }
}

TEST(QuantizerSpec, ClassNamesMustReadBackAndPassAsCStrings) {
    // An empty answer means that the name may be used; otherwise the answer is the reason against
    // it.
    EXPECT_EQ(classNameProblem("brume.rounder"), "");
    EXPECT_EQ(classNameProblem(""), "must not be empty");
    // A comma ends an option, so class=a,b would read back as class a followed by an unknown
    // option b.
    EXPECT_EQ(classNameProblem("a,b"), "must not contain a comma");
    // The length 3 is needed: a view made from the bare literal would stop at the NUL and hold
    // only "a".
    EXPECT_EQ(classNameProblem(std::string_view("a\0b", 3)), "must not contain a NUL character");
    // The factory checks names as well, because a name passed to it directly has never been
    // through the reader.
    EXPECT_THROW(makeExactQuantizer(std::nullopt, std::string("a\0b", 3)), std::invalid_argument);
}

// The help text lists every word the reader takes.
TEST(QuantizerSpec, HelpListsEveryWord) {
    // The argument is the indent, which is why the loop at the end expects two blanks at the start
    // of each line.
    const std::string help = quantizerSpecHelp(2);
    auto lists = [&](std::string_view word) { return help.find(word) != std::string::npos; };
    for (const auto& entry : quantizerKindNames) EXPECT_TRUE(lists(entry.name)) << entry.name;
    for (const auto& entry : quantizerPresets()) EXPECT_TRUE(lists(entry.name)) << entry.name;
    // The words must stand in the help together, in table order and joined by bars, so finding
    // them singly elsewhere is not enough.
    EXPECT_TRUE(lists("rounding=" + namesOf(fixedRoundingNames, "|")));
    EXPECT_TRUE(lists("rounding=" + namesOf(floatRoundingNames, "|")));
    EXPECT_TRUE(lists("overflow=" + namesOf(fixedOverflowNames, "|")));
    EXPECT_TRUE(lists("overflow=" + namesOf(floatOverflowNames, "|")));
    // Cuts one line off the front on each turn: end is its length without the newline, and end + 1
    // drops both. This relies on every line, the last one too, ending in a newline.
    for (std::string_view line = help; !line.empty();) {
        const std::size_t end = line.find('\n');
        EXPECT_LE(end, 80u) << line.substr(0, end);
        EXPECT_TRUE(line.starts_with("  ")) << line.substr(0, end);
        line.remove_prefix(end + 1);
    }
}

// A format's bits and whether all its values are doubles, at the edges of the
// double format: 53 significant bits, 2^-1074 the least step, below 2^1024.
TEST(FormatTraits, GiveEachKindsBitsAndWhetherItsValuesAreDoubles) {
    // The bits are the word for fixed, 1 + E + M for float (1 + 11 + 52 = 64) and P for trim;
    // exact has no width and gives 0. Even trim:1 is false, since trim limits the significant bits
    // but not the exponent. Signed fixed:53:-971 reaches down to -2^52 * 2^971 = -2^1023, which a
    // double holds; with -972 it would be -2^1024, out of range.
    const std::pair<const char*, FormatTraits> cases[] = {
        {"exact", {0, false}},
        {"fixed:16:15", {16, true}},
        {"fixed:53:0", {53, true}},
        {"fixed:54:0", {54, false}},
        {"fixed:53:1074", {53, true}},
        {"fixed:53:1075", {53, false}},
        {"fixed:1:-1023", {1, true}},
        {"fixed:1:-1024", {1, false}},
        {"fixed:53:-971", {53, true}},
        {"fixed:53:-972", {53, false}},
        {"fixed:8:3,unsigned,rounding=floor", {8, true}},
        {"float:11:52", {64, true}},
        {"float:8:7", {16, true}},
        {"float:12:52", {65, false}},
        {"float:11:53", {65, false}},
        {"trim:24", {24, false}},
        {"trim:1", {1, false}},
    };
    // At the small end fixed:53:1075 fails because its step 2^-1075 is half the least step of a
    // double. The one-bit signed fixed:1:-1023 holds just 0 and -2^1023.
    for (const auto& [text, traits] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(formatTraits(parseQuantizerSpec(text)), traits);
    }
}

}  // namespace
}  // namespace tarvolin
