// Reading and writing quantizer SPECs, and the validators behind them.
#include "tarvolin/host/quantizer_spec.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tarvolin {
namespace {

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

QuantizerSpec fixedOf(int word, int fraction) {
    QuantizerSpec spec;
    spec.kind = QuantizerKind::fixed;
    spec.fixed.word = word;
    spec.fixed.fraction = fraction;
    return spec;
}

QuantizerSpec floatOf(int exponent, int mantissa) {
    QuantizerSpec spec;
    spec.kind = QuantizerKind::floating;
    spec.floating.exponent = exponent;
    spec.floating.mantissa = mantissa;
    return spec;
}

template <typename Change>
QuantizerSpec with(QuantizerSpec spec, Change change) {
    change(spec);
    return spec;
}

TEST(QuantizerSpec, ReadsKindsPresetsAndOptions) {
    QuantizerSpec trim24;
    trim24.kind = QuantizerKind::trim;
    const std::pair<const char*, QuantizerSpec> cases[] = {
        {"exact", QuantizerSpec{}},
        {"exact,precision=256", with(QuantizerSpec{}, [](auto& s) { s.precision = 256; })},
        {"fixed:16:15", fixedOf(16, 15)},
        {"fixed:8:-3", fixedOf(8, -3)},
        {"q15", fixedOf(16, 15)},
        {"q31", fixedOf(32, 31)},
        {"half", floatOf(5, 10)},
        {"bfloat16", floatOf(8, 7)},
        {"single", floatOf(8, 23)},
        {"double", floatOf(11, 52)},
        {"float:5:10", floatOf(5, 10)},
        {"trim:24", trim24},
        {"fixed:32:30,rounding=floor,overflow=wrap", with(fixedOf(32, 30),
                                                          [](auto& s) {
                                                              s.fixed.rounding =
                                                                  FixedRounding::floor;
                                                              s.fixed.overflow =
                                                                  FixedOverflow::wrap;
                                                          })},
        {"q15,unsigned,rounding=convergent", with(fixedOf(16, 15),
                                                  [](auto& s) {
                                                      s.fixed.isSigned = false;
                                                      s.fixed.rounding = FixedRounding::convergent;
                                                  })},
        {"q31,rounding=ceil",
         with(fixedOf(32, 31), [](auto& s) { s.fixed.rounding = FixedRounding::ceil; })},
        {"q31,rounding=zero",
         with(fixedOf(32, 31), [](auto& s) { s.fixed.rounding = FixedRounding::zero; })},
        {"q31,rounding=nearest,signed", fixedOf(32, 31)},
        {"half,rounding=down,overflow=saturate,subnormals=off",
         with(floatOf(5, 10),
              [](auto& s) {
                  s.floating.rounding = FloatRounding::down;
                  s.floating.overflow = FloatOverflow::saturate;
                  s.floating.subnormals = false;
              })},
        {"single,rounding=up,overflow=infinity,subnormals=on",
         with(floatOf(8, 23), [](auto& s) { s.floating.rounding = FloatRounding::up; })},
        {"trim:24,rounding=zero",
         with(trim24, [](auto& s) { s.trim.rounding = FloatRounding::zero; })},
        {"trim:24,rounding=nearest-even", trim24},
        {"q15,precision=100,class=my.rounder", with(fixedOf(16, 15),
                                                    [](auto& s) {
                                                        s.precision = 100;
                                                        s.className = "my.rounder";
                                                    })},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(sameFormat(parseQuantizerSpec(text), expected));
    }
}

TEST(QuantizerSpec, ErrorsSayWhatIsWrong) {
    const std::pair<const char*, const char*> cases[] = {
        {"q16",
         "unknown quantizer \"q16\" (exact, fixed:W:F, float:E:M, trim:P, q15, q31, half, "
         "bfloat16, single or double expected)"},
        {"fixed:16", "\"fixed:16\" is not fixed:W:F"},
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
            ADD_FAILURE() << "no error";
        } catch (const SpecError& error) {
            EXPECT_STREQ(error.what(), message);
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
        QuantizerSpec spec = parseQuantizerSpec(text);
        auto quantizer = makeQuantizer(spec);
        const std::string description = quantizer->describe();
        QuantizerSpec reread = parseQuantizerSpec(description);
        auto again = makeQuantizer(reread);
        EXPECT_EQ(again->describe(), description);
        EXPECT_EQ(again->precision(), quantizer->precision());
        EXPECT_EQ(again->className(), quantizer->className());
        // The description keeps the format; precision and class may be spelt out or not.
        reread.precision = spec.precision;
        reread.className = spec.className;
        EXPECT_TRUE(sameFormat(reread, spec)) << description;
    }
}

}  // namespace
}  // namespace tarvolin
