// Which values reach which quantizer, how many and in which order; the
// conjugate on the backward path; and the degenerate lattices.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>

#include "recording_quantizer.h"
#include "variant_cases.h"

namespace plugintest {
namespace {

// Pass-through quantizers that log into one shared log under the roles
// m (multiplicand), p (product) and s (sum).
QuantizerSet loggingQuantizers(const std::shared_ptr<QuantizeLog>& log) {
    QuantizerSet set = passThroughQuantizers();
    const char roles[] = {'m', 'p', 's'};
    for (int k = 0; k < 3; ++k)
        set[3 + k] = std::make_shared<RecordingQuantizer>(53, roles[k], log);
    return set;
}

std::map<char, std::size_t> countByRole(const QuantizeLog& log) {
    std::map<char, std::size_t> counts;
    for (const QuantizeEvent& event : log) ++counts[event.role];
    return counts;
}

class QuantizeSequenceTest : public testing::TestWithParam<VariantCase> {};

TEST_P(QuantizeSequenceTest, CountsPerStageAndSample) {
    const VariantCase& variant = GetParam();
    std::mt19937 rng(31);
    const std::size_t stages = 3;
    const std::size_t samples = 5;
    const LatticeInputs in = randomLattice(rng, variant, stages, samples, 2);
    auto log = std::make_shared<QuantizeLog>();
    makeCall(in.coefficients, in.data, in.states, loggingQuantizers(log)).run(2);

    const std::size_t perChannel = stages * samples;
    const bool complex = variant.kind.complexArithmetic;
    const std::map<char, std::size_t> expected = {{'m', 2 * perChannel * (complex ? 4 : 2)},
                                                  {'p', 2 * perChannel * (complex ? 8 : 2)},
                                                  {'s', 2 * perChannel * (complex ? 8 : 2)}};
    EXPECT_EQ(countByRole(*log), expected);
}

TEST_P(QuantizeSequenceTest, NoStagesPassesTheDataThrough) {
    const VariantCase& variant = GetParam();
    std::mt19937 rng(32);
    LatticeInputs in = randomLattice(rng, variant, 0, 4, 2);
    auto log = std::make_shared<QuantizeLog>();
    const auto outputs =
        makeCall(in.coefficients, in.data, in.states, loggingQuantizers(log)).run(2);

    Data expectedY = in.data;
    Data expectedStates = in.states;
    if (variant.kind.complexArithmetic) {
        // Real data and states come back with zero imaginary parts.
        for (Data* d : {&expectedY, &expectedStates}) {
            if (!d->complex)
                *d = complexData(d->dims, d->real, std::vector<double>(d->real.size()));
        }
    }
    EXPECT_EQ(fromHost(outputs[0].get()), expectedY);
    EXPECT_EQ(fromHost(outputs[1].get()), expectedStates);
    EXPECT_TRUE(log->empty());
}

TEST_P(QuantizeSequenceTest, NoSamplesLeavesTheStatesAlone) {
    const VariantCase& variant = GetParam();
    std::mt19937 rng(33);
    const LatticeInputs in = randomLattice(rng, variant, 2, 0, 2);
    auto log = std::make_shared<QuantizeLog>();
    const auto outputs =
        makeCall(in.coefficients, in.data, in.states, loggingQuantizers(log)).run(2);
    const Data states = fromHost(outputs[1].get());
    EXPECT_EQ(states.real, in.states.real);
    if (in.states.complex) {
        EXPECT_EQ(states.imag, in.states.imag);
    }
    EXPECT_EQ(fromHost(outputs[0].get()).dims, in.data.dims);
    EXPECT_TRUE(log->empty());
}

TEST_P(QuantizeSequenceTest, LastStateAndCoefficientsUntouched) {
    const VariantCase& variant = GetParam();
    std::mt19937 rng(34);
    const std::size_t stages = 2;
    const LatticeInputs in = randomLattice(rng, variant, stages, 5, 2);
    const auto outputs =
        makeCall(in.coefficients, in.data, in.states, fixedQuantizers(testFormats)).run(2);
    const Data states = fromHost(outputs[1].get());
    for (std::size_t j = 0; j < 2; ++j) {
        const std::size_t last = j * (stages + 1) + stages;
        EXPECT_EQ(states.real[last], in.states.real[last]);
        EXPECT_EQ(states.complex ? states.imag[last] : 0.0,
                  in.states.complex ? in.states.imag[last] : 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, QuantizeSequenceTest, testing::ValuesIn(variantCases()),
                         caseName<VariantCase>);

// One stage, one sample, k = 0.5 + 0.25i, s = 2 + 3i, x = 1 - 1i. The forward
// product uses k, the backward product its conjugate; inside each product the
// parts of the signal are quantized first, then the products of the real parts,
// of the imaginary parts, their difference, the cross products and their sum.
TEST(QuantizeSequence, OrderInsideTheComplexStage) {
    // The coefficients' elements are made at the default precision that earlier
    // calls left; start from the double format.
    number::setDefaultPrecision(53, false);
    auto log = std::make_shared<QuantizeLog>();
    const auto outputs = makeCall(column({0.5}, {0.25}), column({1.0}, {-1.0}),
                                  column({2.0, 7.0}, {3.0, 7.0}), loggingQuantizers(log))
                             .run(2);
    const QuantizeLog expected = {
        // k * s: multiplicands 2, 3; 0.5*2, 0.25*3, difference; 0.5*3, 0.25*2, sum
        {'m', 2.0, 53},
        {'m', 3.0, 53},
        {'p', 1.0, 53},
        {'p', 0.75, 53},
        {'s', 0.25, 53},
        {'p', 1.5, 53},
        {'p', 0.5, 53},
        {'s', 2.0, 53},
        // f = x + k*s
        {'s', 1.25, 53},
        {'s', 1.0, 53},
        // conj(k) * x: multiplicands 1, -1; 0.5*1, -0.25*-1, difference; 0.5*-1, -0.25*1, sum
        {'m', 1.0, 53},
        {'m', -1.0, 53},
        {'p', 0.5, 53},
        {'p', 0.25, 53},
        {'s', 0.25, 53},
        {'p', -0.5, 53},
        {'p', -0.25, 53},
        {'s', -0.75, 53},
        // g = s + conj(k)*x
        {'s', 2.25, 53},
        {'s', 2.25, 53}};
    EXPECT_EQ(*log, expected);
    EXPECT_EQ(fromHost(outputs[0].get()), column({1.25}, {1.0}));
    // The state of the only stage takes x; the last state is untouched.
    EXPECT_EQ(fromHost(outputs[1].get()), column({1.0, 7.0}, {-1.0, 7.0}));
}

// Two stages, the second with k = 0: the backward value of stage 0 reaches state 1
// through the conjugate coefficient, the output through k itself.
TEST(QuantizeSequence, ConjugateOnTheBackwardPathOnly) {
    for (const bool complexData : {true, false}) {
        SCOPED_TRACE(complexData ? "complex data" : "real data");
        const Data x = complexData ? column({1.0}, {-1.0}) : column({1.0});
        const auto outputs =
            makeCall(column({0.5, 0.0}, {0.25, 0.0}), x, column({2.0, 0.0, 0.0}, {3.0, 0.0, 0.0}),
                     passThroughQuantizers())
                .run(2);
        // f = x + k*s with k*s = 0.25 + 2i; g = s + conj(k)*x.
        const double xi = complexData ? -1.0 : 0.0;
        EXPECT_EQ(fromHost(outputs[0].get()), column({1.25}, {xi + 2.0}));
        // conj(k)*x = (0.5 - 0.25i)(1 + xi i) = (0.5 + 0.25 xi) + (0.5 xi - 0.25)i
        EXPECT_EQ(fromHost(outputs[1].get()),
                  column({1.0, 2.0 + 0.5 + 0.25 * xi, 0.0}, {xi, 3.0 + 0.5 * xi - 0.25, 0.0}));
    }
}

// A real coefficient in a complex lattice enters both products as (k, 0).
TEST(QuantizeSequence, RealCoefficientWidenedInComplexLattice) {
    const auto outputs = makeCall(column({0.5, 0.0}), column({1.0}, {-1.0}),
                                  column({2.0, 0.0, 0.0}, {3.0, 0.0, 0.0}), passThroughQuantizers())
                             .run(2);
    EXPECT_EQ(fromHost(outputs[0].get()), column({2.0}, {0.5}));
    EXPECT_EQ(fromHost(outputs[1].get()), column({1.0, 2.5, 0.0}, {-1.0, 2.5, 0.0}));
}

}  // namespace
}  // namespace plugintest
