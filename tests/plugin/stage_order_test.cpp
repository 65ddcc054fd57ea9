// The roles of the quantize calls, in order, of the general path and of each
// inline kernel family against the stage table (tarvolin/platform/stage_steps.h),
// stage by stage, for every variant: the general path's as quantizers that hide
// their format see them through the plug-in's entry point, an inline kernel's
// as its own arithmetic makes them, run on the plug-in's loop with every
// quantization written down.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "arith/elements.h"
#include "arith/quantizers.h"
#include "fast/inline_lattice.h"
#include "recording_quantizer.h"
#include "tarvolin/host/quantizers.h"
#include "tarvolin/platform/stage_steps.h"
#include "variant_cases.h"

namespace plugintest {
namespace {

using tarvolin::complexNumber;
using tarvolin::Role;
using tarvolin::steps::StageKind;
namespace fast = tarvolin::fast;

// The roles as the recording quantizers label them.
char roleLabel(Role role) {
    // Whatever is neither a multiplicand nor a product is labelled as a sum.
    switch (role) {
        case Role::multiplicand:
            return 'm';
        case Role::product:
            return 'p';
        default:
            return 's';
    }
}

// The kernel's role serves as an index, so this relies on fast::Role counting from 0 in the order
// multiplicand, product, sum.
char roleLabel(fast::Role role) {
    const Role roles[] = {Role::multiplicand, Role::product, Role::sum};
    return roleLabel(roles[role]);
}

// The roles the table gives `stageCount` stages over `stageRuns` runs of them
// (samples times channels).
std::string expectedRoles(StageKind kind, std::size_t stageRuns) {
    using namespace tarvolin::steps;
    std::string stage;
    // Generic, so that it accepts each stage table whatever its type or length; only the role of
    // each step is kept.
    auto take = [&](const auto& table) {
        for (const StageStep& s : table) stage += roleLabel(s.code.role);
    };
    if (kind == StageKind::real) take(realStageSteps);
    if (kind == StageKind::complex) take(complexStageSteps);
    if (kind == StageKind::realCoefficient) take(realCoefficientStageSteps);
    std::string all;
    // Each stage of a kind makes the same sequence, so the whole log is that sequence repeated: 3
    // stages, 4 samples and 2 channels make 24 repetitions.
    for (std::size_t n = 0; n < stageRuns; ++n) all += stage;
    return all;
}

// Real coefficients in complex arithmetic have a stage table of their own, so the choice depends
// on whether the coefficient data is complex as well as on the arithmetic.
StageKind kindOf(const VariantCase& variant) {
    if (!variant.kind.complexArithmetic) return StageKind::real;
    return variant.coefficientsComplex ? StageKind::complex : StageKind::realCoefficient;
}

// The arithmetic A with every quantization it makes written down by role.
template <class A>
class Recording : public A {
  public:
    using Real = typename A::Real;

    // Keeps a reference to the log, which has to outlive this object; the roles go to the wrapped
    // arithmetic.
    Recording(fast::InlineRoles& roles, std::string& log) : A(roles), log_(log) {}

    // Hides A's function of the same name rather than overriding it, so calls are written down
    // only when the kernel is instantiated with Recording<A> itself.
    [[gnu::always_inline]] Real quantize(fast::Role role, const Real& value) {
        log_ += roleLabel(role);
        return A::quantize(role, value);
    }
    // The constraint makes this member exist only where A has one, so code that asks whether the
    // arithmetic offers the combined operation gets the same answer for Recording<A> as for A. The
    // multiplication and its quantization are one call here and leave one label.
    [[gnu::always_inline]] Real quantizedProduct(const Real& k, const Real& m) requires
        requires(A& a, const Real& x) {
        a.quantizedProduct(x, x);
    }
    {
        log_ += roleLabel(fast::productRole);
        return A::quantizedProduct(k, m);
    }
    [[gnu::always_inline]] Real quantizedSum(const Real& x, const Real& y) requires
        requires(A& a, const Real& v) {
        a.quantizedSum(v, v);
    }
    {
        log_ += roleLabel(fast::sumRole);
        return A::quantizedSum(x, y);
    }
    // A difference is quantized in the sum role, so it leaves the same label as an addition; the
    // log alone cannot tell the two apart.
    [[gnu::always_inline]] Real quantizedDifference(const Real& x, const Real& y) requires
        requires(A& a, const Real& v) {
        a.quantizedDifference(v, v);
    }
    {
        log_ += roleLabel(fast::sumRole);
        return A::quantizedDifference(x, y);
    }

  private:
    std::string& log_;
};

template <class StateType, class CoefficientType, class SampleType>
struct Variant {
    using State = StateType;
    using Coefficient = CoefficientType;
    using Sample = SampleType;
};

// The inline kernel families, by the arithmetic quantizers and the working
// precision that choose each.
enum class Family { integerCodes, doubles, twoWordFloat };

// The quantizers are given as a function, so they are made when a test runs the family and not
// while the static table is set up. The working precision becomes both the default precision and
// that of every element.
struct FamilyCase {
    std::string name;
    Family family;
    std::uint32_t workingPrecision;
    QuantizerSet (*quantizers)();
};

QuantizerSet fixedSet() {
    auto q = [](int word, int fraction) {
        FixedFormat format;
        format.word = word;
        format.fraction = fraction;
        return makeFixedQuantizer(format);
    };
    // Multiplying two values with 15 fraction bits gives 30 fraction bits, as in 2^-15 * 2^-15 =
    // 2^-30, which is what the product and sum formats in the last two slots keep.
    const auto m = q(16, 15);
    return {m, m, m, m, q(32, 30), q(32, 30)};
}

// Five exponent bits and ten mantissa bits are the half-precision layout. All six slots share one
// quantizer object.
QuantizerSet halfSet() {
    FloatFormat format;
    format.exponent = 5;
    format.mantissa = 10;
    const auto q = makeFloatQuantizer(format);
    return {q, q, q, q, q, q};
}

// The quantizer's 128 bits match the working precision given for this family in the table below.
QuantizerSet exactSet() {
    const auto q = makeExactQuantizer(128);
    return {q, q, q, q, q, q};
}

// Each row's quantizers and precision must suit the arithmetic its family selects; inlineRoles
// checks that with applies() before it runs the kernel.
const FamilyCase families[] = {
    {"integerCodes", Family::integerCodes, 65, fixedSet},
    {"doubles", Family::doubles, 53, halfSet},
    {"twoWordFloat", Family::twoWordFloat, 128, exactSet},
};

// The element of a variant's array from the test data's column-major parts.
template <class Element>
Element elementOf(const Data& d, std::size_t at, std::uint32_t precision) {
    const number real(d.real[at], precision, false);
    // A real element never looks at the imaginary part. A complex element built from real data
    // gets a zero one, because that data's imag is empty and must not be indexed.
    if constexpr (std::is_same_v<Element, number>) {
        return real;
    } else {
        return complexNumber(real, number(d.complex ? d.imag[at] : 0.0, precision, false));
    }
}

// Runs one channel of `in` through the family's inline kernel on the plug-in's
// loop; returns the roles of its quantizations in order.
template <class V>
std::string inlineRoles(const FamilyCase& family, const LatticeInputs& in) {
    // These owners must live until the kernel is done, since the slots below hold only raw
    // pointers to the quantizers.
    const QuantizerSet quantizers = family.quantizers();
    // The slots are global state and are filled before roles.bind(), which takes no arguments.
    tarvolin::quantizerSlots = {quantizers[0].get(), quantizers[1].get(), quantizers[2].get(),
                                quantizers[3].get(), quantizers[4].get(), quantizers[5].get()};
    const std::uint32_t precision = family.workingPrecision;
    number::setDefaultPrecision(precision, false);
    const std::size_t stages = in.coefficients.real.size();
    const std::size_t samples = in.data.dims[0];
    std::vector<typename V::Coefficient> lattice;
    for (std::size_t i = 0; i < stages; ++i) {
        lattice.push_back(elementOf<typename V::Coefficient>(in.coefficients, i, precision));
    }
    std::vector<typename V::State> states;
    // There is one state more than there are stages.
    for (std::size_t i = 0; i <= stages; ++i) {
        states.push_back(elementOf<typename V::State>(in.states, i, precision));
    }
    std::vector<double> yReal(samples), yImag(samples);
    const bool complexX = !std::is_same_v<typename V::Sample, number>;
    const bool complexY = !std::is_same_v<typename V::State, number>;
    // A null imaginary pointer goes with a real sample or state type. The channel only points into
    // the vectors, so they have to stay in place during the run.
    const fast::HostChannel channel{in.data.real.data(), complexX ? in.data.imag.data() : nullptr,
                                    yReal.data(), complexY ? yImag.data() : nullptr};

    fast::InlineRoles roles;
    EXPECT_TRUE(roles.bind());
    std::string log;
    // Starts at a value no sample count can have, so a helper that never calls the kernel fails
    // the check after the switch.
    std::int32_t ran = -1;
    // The arithmetic's type is the only thing passed in, as an explicit template argument; the
    // recording object is built here from the bound roles.
    auto run = [&]<class A>() {
        Recording<A> a(roles, log);
        ran = fast::runInline<Recording<A>, V>(a, roles, channel, states.data(), lattice.data(),
                                               static_cast<std::int32_t>(stages),
                                               static_cast<std::int32_t>(samples), nullptr);
    };
    switch (family.family) {
        case Family::integerCodes:
            EXPECT_TRUE(fast::FixedCodeArithmetic<>::applies(roles));
            fast::withFixedCodeArithmetic(roles, run);
            break;
        case Family::doubles:
            EXPECT_TRUE(fast::DoubleArithmetic<>::applies(roles));
            // This helper hands over an arithmetic object, of which only the type is used, so that
            // the kernel runs on the recording version instead.
            fast::withDoubleArithmetic(roles, [&]<class A>(A&) { run.template operator()<A>(); });
            break;
        case Family::twoWordFloat:
            EXPECT_TRUE(fast::WideArithmetic::applies(roles));
            fast::withWideArithmetic(roles, [&]<class A>(A&) { run.template operator()<A>(); });
            break;
    }
    EXPECT_EQ(ran, static_cast<std::int32_t>(samples)) << "the kernel left samples";
    // The quantizers are destroyed on return, so the slots are emptied first to leave no dangling
    // pointers, and the default precision goes back to 53 for the tests that follow.
    tarvolin::quantizerSlots = {};
    number::setDefaultPrecision(53, false);
    return log;
}

template <class V>
std::string inlineRolesOf(const FamilyCase& family, const LatticeInputs& in) {
    return inlineRoles<V>(family, in);
}

// The variant's element types, as the plug-in picks them.
std::string inlineRolesFor(const VariantCase& variant, const FamilyCase& family,
                           const LatticeInputs& in) {
    using C = complexNumber;
    // The state type follows the arithmetic, while the coefficient and sample types follow the
    // data. Complex coefficients with real data give complex states and outputs but a null
    // imaginary input.
    if (!variant.kind.complexArithmetic)
        return inlineRolesOf<Variant<number, number, number>>(family, in);
    if (variant.coefficientsComplex) {
        return variant.dataComplex ? inlineRolesOf<Variant<C, C, C>>(family, in)
                                   : inlineRolesOf<Variant<C, C, number>>(family, in);
    }
    return variant.dataComplex ? inlineRolesOf<Variant<C, number, C>>(family, in)
                               : inlineRolesOf<Variant<C, number, number>>(family, in);
}

// Pass-through quantizers that hide their format, writing down their roles.
QuantizerSet recordingQuantizers(const std::shared_ptr<QuantizeLog>& log) {
    // Only the three arithmetic roles are replaced; the other slots keep plain pass-through
    // quantizers, whose calls are not logged. The role's value is used as the slot index.
    QuantizerSet set = passThroughQuantizers();
    for (const Role role : {Role::multiplicand, Role::product, Role::sum}) {
        set[static_cast<std::size_t>(role)] =
            std::make_shared<RecordingQuantizer>(53, roleLabel(role), log);
    }
    return set;
}

class StageOrderTest : public testing::TestWithParam<VariantCase> {};

// Checks the general path of both plug-ins and then the three inline families against one expected
// sequence. Only the roles are compared here, not the numbers computed.
TEST_P(StageOrderTest, EveryPathQuantizesInTheTablesOrder) {
    const VariantCase& variant = GetParam();
    std::mt19937 rng(41);
    const std::size_t stages = 3, samples = 4, channels = 2;
    const LatticeInputs in = randomLattice(rng, variant, stages, samples, channels);
    const StageKind kind = kindOf(variant);

    // The synthesis lattice's stage quantizes in the same roles in the same
    // order; only its forward path's sums are differences.
    for (const PluginLibrary& library : pluginLibraries) {
        SCOPED_TRACE(testing::Message() << "general path, " << library.name);
        // A new log for each library keeps the first one's calls out of the second one's sequence.
        auto log = std::make_shared<QuantizeLog>();
        makeCall(in.coefficients, in.data, in.states, recordingQuantizers(log))
            .run(2, library.load());
        std::string roles;
        for (const QuantizeEvent& event : *log) roles += event.role;
        EXPECT_EQ(roles, expectedRoles(kind, stages * samples * channels));
    }
    // inlineRoles runs a single channel, so this draw has one, and the expected sequence covers 3
    // * 4 = 12 stage runs instead of 24.
    const LatticeInputs one = randomLattice(rng, variant, stages, samples, 1);
    for (const FamilyCase& family : families) {
        SCOPED_TRACE(family.name);
        EXPECT_EQ(inlineRolesFor(variant, family, one), expectedRoles(kind, stages * samples));
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, StageOrderTest, testing::ValuesIn(variantCases()),
                         caseName<VariantCase>);

// The synthesis stage is the analysis stage with its forward path's sums made
// differences: every other step, operand and label the same.
template <StageKind Kind>
void expectSynthesisDiffersInForwardSumsOnly() {
    using namespace tarvolin::steps;
    const auto& analysis = stageSteps<Kind, Structure::analysis>();
    const auto& synthesis = stageSteps<Kind, Structure::synthesis>();
    // The loop indexes both tables by the same position, so a difference in length has to stop the
    // check here.
    ASSERT_EQ(analysis.size(), synthesis.size());
    std::size_t differences = 0;
    for (std::size_t at = 0; at < analysis.size(); ++at) {
        SCOPED_TRACE(testing::Message() << "step " << at);
        // Starts from a copy of the analysis step and changes only its operation, so the
        // comparison below still covers the rest of the step's code.
        StageStep expected = analysis[at];
        // Both conditions matter: a path sum on the backward path stays a sum in the synthesis
        // lattice, and so does a forward step with another operation.
        if (expected.forward && expected.code.operation == Operation::pathSum) {
            expected.code.operation = Operation::pathDifference;
            EXPECT_NE(synthesis[at].label.find(" - "), std::string_view::npos);
            EXPECT_EQ(synthesis[at].label.find(" + "), std::string_view::npos);
            ++differences;
        } else {
            EXPECT_EQ(synthesis[at].label, expected.label);
        }
        EXPECT_TRUE(synthesis[at].code == expected.code);
        EXPECT_EQ(synthesis[at].forward, expected.forward);
    }
    // Guards against a loop that found nothing to change. A real stage has one forward sum; the
    // complex kinds have two, for the real and the imaginary part, even when the coefficient is
    // real.
    EXPECT_EQ(differences, Kind == StageKind::real ? 1u : 2u);
}

TEST(StageTable, SynthesisDiffersInTheForwardPathsSumsOnly) {
    expectSynthesisDiffersInForwardSumsOnly<StageKind::real>();
    expectSynthesisDiffersInForwardSumsOnly<StageKind::complex>();
    expectSynthesisDiffersInForwardSumsOnly<StageKind::realCoefficient>();
}

}  // namespace
}  // namespace plugintest
