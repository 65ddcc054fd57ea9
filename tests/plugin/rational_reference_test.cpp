// Results of fixed-point lattices, analysis and synthesis, against an exact
// rational model.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>

#include "rational_lattice.h"
#include "variant_cases.h"

namespace plugintest {
namespace {

// Compares expected.size() elements of actual, from start on, with the model. The doubles are
// converted to rationals, which is exact, so the comparison has no tolerance and a difference in
// the last bit fails.
void expectEqualToRational(const Data& actual, std::size_t start,
                           const std::vector<RationalComplex>& expected, bool complex,
                           const char* what) {
    // A mismatch ends this helper here, before the loop could index an imaginary part that is
    // empty.
    ASSERT_EQ(actual.complex, complex) << what;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(mpq_class(actual.real[start + k]), expected[k].real) << what << " real " << k;
        if (complex) {
            EXPECT_EQ(mpq_class(actual.imag[start + k]), expected[k].imag) << what << " imag " << k;
        }
    }
}

// A plug-in library and the model of its lattice.
struct ModelledLibrary {
    PluginLibrary library;
    // Both lattice models share this signature, which lets the test below run either one through
    // the same call.
    RationalResult (*model)(const std::vector<RationalComplex>&,
                            const std::vector<RationalComplex>&, std::vector<RationalComplex>,
                            KernelKind, const ArithmeticFormats&);
};

// The pairing goes by position in pluginLibraries: entry 0 is the analysis plug-in and entry 1 the
// synthesis one. Reordering that table without this one would check each plug-in against the wrong
// model.
const ModelledLibrary modelledLibraries[] = {
    {pluginLibraries[0], rationalLattice},
    {pluginLibraries[1], rationalSynthesisLattice},
};

// The formats of the three roles: the usual test formats, and narrow ones that
// saturate often.
const ArithmeticFormats referenceFormats[] = {testFormats, {{8, 6}, {10, 7}, {9, 6}}};

class RationalReferenceTest : public testing::TestWithParam<VariantCase> {};

TEST_P(RationalReferenceTest, EqualsExactFixedPointModel) {
    const VariantCase& variant = GetParam();
    const bool complexResult = variant.kind.complexArithmetic;
    for (const auto& [library, model] : modelledLibraries) {
        // The narrow set's sum format, word 9 and fraction 6, holds only -4 to 255/64, so
        // saturation is exercised as well as rounding.
        for (const ArithmeticFormats& formats : referenceFormats) {
            for (unsigned seed : {11u, 12u, 13u, 14u}) {
                for (std::size_t stages : {1u, 2u, 3u}) {
                    SCOPED_TRACE(testing::Message()
                                 << library.name << ", sum format " << formats.sum.word << "."
                                 << formats.sum.fraction << ", seed " << seed << ", stages "
                                 << stages);
                    // A fresh generator for each combination keeps its draws independent of the
                    // combinations run before it, so the seed in the trace identifies them.
                    std::mt19937 rng(seed);
                    const std::size_t samples = 6;
                    const std::size_t channels = 2;
                    const LatticeInputs in = randomLattice(rng, variant, stages, samples, channels);
                    const auto outputs =
                        makeCall(in.coefficients, in.data, in.states, fixedQuantizers(formats))
                            .run(2, library.load());
                    const Data y = fromHost(outputs[0].get());
                    const Data states = fromHost(outputs[1].get());
                    for (std::size_t j = 0; j < channels; ++j) {
                        // The model handles one channel at a time, so each channel's slice is cut
                        // from the column-major arrays, while the coefficients are shared. With 2
                        // stages a channel has 3 states, and those of channel 1 start at element
                        // 3.
                        const RationalResult expected =
                            model(rationalsOf(in.coefficients, 0, stages),
                                  rationalsOf(in.data, j * samples, samples),
                                  rationalsOf(in.states, j * (stages + 1), stages + 1),
                                  variant.kind, formats);
                        expectEqualToRational(y, j * samples, expected.y, complexResult, "y");
                        expectEqualToRational(states, j * (stages + 1), expected.states,
                                              complexResult, "states");
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, RationalReferenceTest, testing::ValuesIn(variantCases()),
                         caseName<VariantCase>);

// The model's own fixed-point definition, on the points where it matters.
TEST(RationalModel, QuantizeFixedRoundsHalfAwayAndSaturates) {
    const FixedPoint format{4, 1};  // codes -8 .. 7, steps of 1/2
    const struct {
        // Scaling by 2 gives the code before rounding. 5/8 becomes 1.25 and rounds to code 1, or
        // 1/2; -17/4 becomes -8.5, rounds away from zero to -9 and is clamped to -8, or -4.
        mpq_class in;
        mpq_class out;
    } cases[] = {
        {mpq_class(1, 4), mpq_class(1, 2)}, {mpq_class(-1, 4), mpq_class(-1, 2)},
        {mpq_class(3, 4), mpq_class(1)},    {mpq_class(5, 8), mpq_class(1, 2)},
        {mpq_class(7, 2), mpq_class(7, 2)}, {mpq_class(100), mpq_class(7, 2)},
        {mpq_class(-100), mpq_class(-4)},   {mpq_class(-17, 4), mpq_class(-4)},
        {mpq_class(0), mpq_class(0)},
    };
    for (const auto& c : cases) EXPECT_EQ(quantizeFixed(c.in, format), c.out) << c.in;
}

}  // namespace
}  // namespace plugintest
