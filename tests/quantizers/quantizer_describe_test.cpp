// The command-line form of each quantizer, and the checks of the factories.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tarvolin/host/quantizers.h"

using namespace tarvolin;

namespace {

// Builds quantizers from small format structs and checks two things: the text describe() gives
// back and the std::invalid_argument the factories throw. The helpers fill in the size parameters
// and leave the other fields at their defaults, and with() changes chosen fields on top. The
// describe tests rely on this, because an option appears in the text when it differs from the
// default. The factory tests pair values just outside each range with the accepted values at its
// edges.
FixedFormat fixed(int word, int fraction) {
    FixedFormat format;
    format.word = word;
    format.fraction = fraction;
    return format;
}

FloatFormat floating(int exponent, int mantissa) {
    FloatFormat format;
    format.exponent = exponent;
    format.mantissa = mantissa;
    return format;
}

TrimFormat trim(int bits) {
    TrimFormat format;
    format.bits = bits;
    return format;
}

// The format comes in by value, so the change works on a private copy and the result can be passed
// straight to a factory. The change must take its parameter by reference, as the auto& lambdas do;
// otherwise its edits would be lost.
template <typename Format, typename Change>
Format with(Format format, Change change) {
    change(format);
    return format;
}

TEST(QuantizerDescribe, ListsOnlyWhatDiffersFromTheDefaults) {
    struct Case {
        std::shared_ptr<Quantizer> quantizer;
        const char* expected;
    };
    // Options follow the sizes in a fixed order: rounding, overflow, unsigned or subnormals,
    // precision, class. One mode can have two spellings: ceil is written "ceil" for fixed but "up"
    // for float. A precision equal to the default is left out even when passed explicitly, as with
    // 53 for fixed:16:15.
    const std::vector<Case> cases = {
        {makeFixedQuantizer(fixed(16, 15)), "fixed:16:15"},
        {makeFixedQuantizer(fixed(8, -3)), "fixed:8:-3"},
        {makeFixedQuantizer(with(fixed(16, 15), [](auto& f) { f.rounding = RoundingMode::floor; })),
         "fixed:16:15,rounding=floor"},
        {makeFixedQuantizer(
             with(fixed(16, 15), [](auto& f) { f.rounding = RoundingMode::nearestEven; })),
         "fixed:16:15,rounding=convergent"},
        {makeFixedQuantizer(with(fixed(16, 15), [](auto& f) { f.rounding = RoundingMode::ceil; })),
         "fixed:16:15,rounding=ceil"},
        {makeFixedQuantizer(with(fixed(12, 0),
                                 [](auto& f) {
                                     // Everything a fixed format can change is changed at once,
                                     // which pins the order of the options in the text.
                                     f.rounding = RoundingMode::zero;
                                     f.overflow = FixedOverflow::wrap;
                                     f.isSigned = false;
                                 }),
                            60, "Marrow.Rounder"),
         "fixed:12:0,rounding=zero,overflow=wrap,unsigned,precision=60,class=Marrow.Rounder"},
        {makeFixedQuantizer(fixed(16, 15), 53), "fixed:16:15"},
        {makeFloatQuantizer(floating(8, 23)), "float:8:23"},
        {makeFloatQuantizer(
             with(floating(5, 10), [](auto& f) { f.rounding = RoundingMode::ceil; })),
         "float:5:10,rounding=up"},
        {makeFloatQuantizer(with(floating(5, 10),
                                 [](auto& f) {
                                     // The same floor mode that fixed writes as "floor" is written
                                     // "down" here. The class name is listed although it is the
                                     // default of the exact kind, since each kind has its own
                                     // default.
                                     f.rounding = RoundingMode::floor;
                                     f.overflow = FloatOverflow::saturate;
                                     f.subnormals = false;
                                 }),
                            std::nullopt, "kelp.rounder"),
         "float:5:10,rounding=down,overflow=saturate,subnormals=off,class=kelp.rounder"},
        {makeFloatQuantizer(
             with(floating(11, 52), [](auto& f) { f.rounding = RoundingMode::zero; }), 200),
         "float:11:52,rounding=zero,precision=200"},
        {makeTrimQuantizer(trim(24)), "trim:24"},
        {makeTrimQuantizer(with(trim(30), [](auto& f) { f.rounding = RoundingMode::floor; }),
                           std::nullopt, "brume.rounder"),
         "trim:30,rounding=down,class=brume.rounder"},
        {makeExactQuantizer(), "exact"},
        {makeExactQuantizer(120, "tests.anything"), "exact,precision=120,class=tests.anything"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.quantizer->describe(), c.expected);
}

// describe() compares the current precision with the kind's default instead of remembering that it
// was set, so going back to 53 removes the option again.
TEST(QuantizerDescribe, FollowsAChangedPrecision) {
    const auto quantizer = makeTrimQuantizer(trim(24));
    quantizer->setPrecision(64);
    EXPECT_EQ(quantizer->describe(), "trim:24,precision=64");
    quantizer->setPrecision(53);
    EXPECT_EQ(quantizer->describe(), "trim:24");
}

TEST(QuantizerFactories, RejectParametersOutsideTheirRanges) {
    struct Case {
        // The factory call is wrapped so that it throws inside the try block below, not while the
        // table is being built.
        std::function<void()> make;
        const char* parameter;
    };
    // Bounds are tried one step outside, such as (1u << 24) + 1 = 16777217 for a precision limited
    // to 16777216. A comma in a class name is refused because commas separate the options in the
    // text form.
    const std::vector<Case> cases = {
        {[] { makeFixedQuantizer(fixed(0, 0)); }, "fixed word length W must be in [1, 64], got 0"},
        {[] { makeFixedQuantizer(fixed(65, 0)); }, "fixed word length W must be in [1, 64]"},
        {[] { makeFixedQuantizer(fixed(8, 65537)); }, "fixed fraction length F must be in"},
        {[] { makeFixedQuantizer(fixed(8, -65537)); }, "fixed fraction length F must be in"},
        {[] { makeFixedQuantizer(fixed(8, 0), 0); }, "precision must be in [1, 16777216]"},
        {[] { makeFixedQuantizer(fixed(8, 0), (1u << 24) + 1); }, "precision must be in"},
        {[] { makeFixedQuantizer(fixed(8, 0), std::nullopt, ""); }, "class name"},
        {[] { makeFixedQuantizer(fixed(8, 0), std::nullopt, "a,b"); }, "class name"},
        {[] { makeFloatQuantizer(floating(1, 10)); }, "float exponent bits E must be in [2, 30]"},
        {[] { makeFloatQuantizer(floating(31, 10)); }, "float exponent bits E must be in"},
        {[] { makeFloatQuantizer(floating(8, -1)); },
         "float fraction bits M must be in [0, 65536]"},
        {[] { makeFloatQuantizer(floating(8, 65537)); }, "float fraction bits M must be in"},
        {[] { makeTrimQuantizer(trim(0)); }, "trim significant bits P must be in [1, 65536]"},
        {[] { makeTrimQuantizer(trim(65537)); }, "trim significant bits P must be in"},
        // Ties away from zero is a fixed-point mode only; a value outside the
        // enum is no mode of any kind.
        {[] {
             // nearestAway is a valid enum value, so the check has to depend on the kind of
             // format, not just on the enum's range.
             makeFloatQuantizer(
                 with(floating(8, 23), [](auto& f) { f.rounding = RoundingMode::nearestAway; }));
         },
         "float rounding must be nearest-even|zero|up|down, got \"nearest\", which only fixed "
         "point takes"},
        {[] {
             makeTrimQuantizer(
                 with(trim(24), [](auto& f) { f.rounding = RoundingMode::nearestAway; }));
         },
         "trim rounding must be nearest-even|zero|up|down, got \"nearest\""},
        {[] {
             // A mode without a name is reported by its number, hence "got mode 7".
             makeFixedQuantizer(
                 with(fixed(16, 15), [](auto& f) { f.rounding = static_cast<RoundingMode>(7); }));
         },
         "fixed rounding must be nearest|convergent|floor|ceil|zero, got mode 7"},
        {[] { makeExactQuantizer(0); }, "precision must be in"},
        {[] { makeExactQuantizer(std::nullopt, ""); }, "class name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter);
        try {
            c.make();
            // Reached when the factory accepted the value; ADD_FAILURE records that and lets the
            // remaining cases run.
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& error) {
            // A substring is enough, so rows may stop before the "got" part; the full text is
            // printed on a mismatch.
            EXPECT_NE(std::string(error.what()).find(c.parameter), std::string::npos)
                << error.what();
        }
    }
}

// Both ends of a range are legal: W = 1 and 64, F = -65536 and 65536, E = 2 and 30, M = 0 and
// 65536, P = 1 and 65536. The precision is tried at its upper end, 2^24. An off-by-one in a check
// would fail here or in the rejection test.
TEST(QuantizerFactories, AcceptTheEdgesOfEachRange) {
    EXPECT_NO_THROW(makeFixedQuantizer(fixed(1, -65536)));
    EXPECT_NO_THROW(makeFixedQuantizer(fixed(64, 65536)));
    EXPECT_NO_THROW(makeFloatQuantizer(floating(2, 0)));
    EXPECT_NO_THROW(makeFloatQuantizer(floating(30, 65536)));
    EXPECT_NO_THROW(makeTrimQuantizer(trim(1)));
    EXPECT_NO_THROW(makeTrimQuantizer(trim(65536)));
    EXPECT_NO_THROW(makeExactQuantizer(1u << 24));
}

}  // namespace
