// The synthesis lattice undoes the analysis lattice: with the same coefficients
// and initial states, synthesis(analysis(x)) gives back x and the analysis
// lattice's final states wherever the arithmetic is exact.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>

#include "rational_lattice.h"
#include "variant_cases.h"

namespace plugintest {
namespace {

// Coefficients in quarters and integer signals: each product adds two bits, so
// a few stages and samples stay exact in a double, and each value fits the
// wide exact formats below many times over.
LatticeInputs exactLattice(std::mt19937& rng, const VariantCase& variant, std::size_t stages,
                           std::size_t samples, std::size_t channels) {
    return {randomData(rng, {stages, 1}, variant.coefficientsComplex, 2, 3),
            randomData(rng, {samples, channels}, variant.dataComplex, 0, 1000),
            randomData(rng, {stages + 1, channels}, variant.statesComplex, 0, 1000)};
}

// Real data through complex arithmetic comes back complex with zero imaginary
// parts.
Data asComplexAs(const Data& data, bool complex) {
    if (data.complex || !complex) return data;
    Data result = data;
    result.complex = true;
    result.imag.assign(data.real.size(), 0.0);
    return result;
}

class SynthesisRoundTripTest : public testing::TestWithParam<VariantCase> {};

// In the plug-ins, with quantizers that keep 200 bits: no step rounds.
TEST_P(SynthesisRoundTripTest, PluginGivesBackTheInputAndTheStates) {
    const VariantCase& variant = GetParam();
    const QuantizerSet exact = passThroughQuantizers(200);
    for (unsigned seed : {21u, 22u, 23u}) {
        for (std::size_t stages : {0u, 1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", stages " << stages);
            std::mt19937 rng(seed);
            const LatticeInputs in = exactLattice(rng, variant, stages, 4, 2);
            const auto analysed =
                makeCall(in.coefficients, in.data, in.states, exact).run(2, plugin());
            const Data residual = fromHost(analysed[0].get());
            const auto synthesised =
                makeCall(in.coefficients, residual, in.states, exact).run(2, synthesisPlugin());
            const bool complex = variant.kind.complexArithmetic;
            EXPECT_EQ(fromHost(synthesised[0].get()), asComplexAs(in.data, complex));
            EXPECT_EQ(fromHost(synthesised[1].get()), fromHost(analysed[1].get()));
        }
    }
}

// In the exact model, with formats wide enough that nothing rounds or
// saturates: the inverse holds for longer runs than doubles can carry.
TEST_P(SynthesisRoundTripTest, ModelGivesBackTheInputAndTheStates) {
    const VariantCase& variant = GetParam();
    const ArithmeticFormats exact = {{600, 400}, {600, 400}, {600, 400}};
    std::mt19937 rng(24);
    const std::size_t stages = 4;
    const std::size_t samples = 12;
    const LatticeInputs in = randomLattice(rng, variant, stages, samples, 1);
    const auto coefficients = rationalsOf(in.coefficients, 0, stages);
    const auto x = rationalsOf(in.data, 0, samples);
    const auto states = rationalsOf(in.states, 0, stages + 1);
    const RationalResult analysed = rationalLattice(coefficients, x, states, variant.kind, exact);
    const RationalResult synthesised =
        rationalSynthesisLattice(coefficients, analysed.y, states, variant.kind, exact);
    ASSERT_EQ(synthesised.y.size(), samples);
    for (std::size_t k = 0; k < samples; ++k) {
        EXPECT_EQ(synthesised.y[k].real, x[k].real) << k;
        EXPECT_EQ(synthesised.y[k].imag, x[k].imag) << k;
    }
    for (std::size_t i = 0; i <= stages; ++i) {
        EXPECT_EQ(synthesised.states[i].real, analysed.states[i].real) << i;
        EXPECT_EQ(synthesised.states[i].imag, analysed.states[i].imag) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, SynthesisRoundTripTest, testing::ValuesIn(variantCases()),
                         caseName<VariantCase>);

}  // namespace
}  // namespace plugintest
