// Which variant a call runs: the complexity of coefficients and data chooses,
// the states' only between the all-real variant and the one with complex states.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "recording_quantizer.h"
#include "variant_cases.h"

namespace plugintest {
namespace {

class VariantTableTest : public testing::TestWithParam<VariantCase> {};

TEST_P(VariantTableTest, ResultTypesAndArithmeticFollowTheTable) {
    const VariantCase& variant = GetParam();
    std::mt19937 rng(61);
    const LatticeInputs in = randomLattice(rng, variant, 2, 3, 2);
    auto log = std::make_shared<QuantizeLog>();
    QuantizerSet quantizers = passThroughQuantizers();
    quantizers[5] = std::make_shared<RecordingQuantizer>(53, 's', log);
    const auto outputs = makeCall(in.coefficients, in.data, in.states, quantizers).run(2);
    const bool complex = variant.kind.complexArithmetic;
    EXPECT_EQ(haIsComplex(outputs[0].get()), complex);
    EXPECT_EQ(haIsComplex(outputs[1].get()), complex);
    // Sums per stage and sample: 8 in complex arithmetic, 2 in real.
    EXPECT_EQ(log->size(), 2u * 3u * 2u * (complex ? 8u : 2u));
}

INSTANTIATE_TEST_SUITE_P(Variants, VariantTableTest, testing::ValuesIn(variantCases()),
                         caseName<VariantCase>);

// In the variants with complex coefficients or data, real states become
// complex states with zero imaginary parts.
TEST(VariantTable, RealStatesEqualComplexStatesWithZeroImaginaryParts) {
    for (const VariantCase& variant : variantCases()) {
        if (variant.statesComplex || !variant.kind.complexArithmetic) continue;
        SCOPED_TRACE(variant.name);
        std::mt19937 rng(62);
        const LatticeInputs in = randomLattice(rng, variant, 2, 3, 2);
        const Data widened =
            complexData(in.states.dims, in.states.real, std::vector<double>(in.states.real.size()));
        const auto real =
            makeCall(in.coefficients, in.data, in.states, fixedQuantizers(testFormats)).run(2);
        const auto complex =
            makeCall(in.coefficients, in.data, widened, fixedQuantizers(testFormats)).run(2);
        EXPECT_EQ(fromHost(real[0].get()), fromHost(complex[0].get()));
        EXPECT_EQ(fromHost(real[1].get()), fromHost(complex[1].get()));
    }
}

TEST(VariantTable, ComplexStatesAloneGiveComplexResultsForRealData) {
    const auto outputs = makeCall(column({0.5}), column({1.0, 2.0}), column({0.0, 0.0}, {1.0, 0.0}),
                                  passThroughQuantizers())
                             .run(2);
    // y0 = 1 + 0.5 i, state 0 after the last sample holds x = 2.
    EXPECT_EQ(fromHost(outputs[0].get()), column({1.0, 2.5}, {0.5, 0.0}));
    EXPECT_EQ(fromHost(outputs[1].get()), column({2.0, 0.0}, {0.0, 0.0}));
}

// An input is complex only with the complex flag and imaginary data; one
// without the other is read as real.
TEST(VariantTable, FlagOrImaginaryDataAloneIsReal) {
    enum class Damage { clearFlag, dropImaginary };
    for (std::size_t input : {0u, 1u, 2u}) {
        for (Damage damage : {Damage::clearFlag, Damage::dropImaginary}) {
            SCOPED_TRACE(testing::Message()
                         << "input " << input << " damage " << static_cast<int>(damage));
            const Data k = column({0.5}, {0.25});
            const Data x = column({1.0, 2.0}, {3.0, 4.0});
            const Data zi = column({0.5, 0.0}, {0.125, 0.0});
            const Data* given[] = {&k, &x, &zi};
            CallInputs call = makeCall(k, x, zi, passThroughQuantizers());
            HostArray* damaged = call.arrays[input].get();
            if (damage == Damage::clearFlag) {
                damaged->flags &= ~haComplexFlag;
            } else {
                damaged->imagData = nullptr;
            }
            Data realK = k, realX = x, realZi = zi;
            Data* expectedInputs[] = {&realK, &realX, &realZi};
            *expectedInputs[input] = realData(given[input]->dims, given[input]->real);
            const auto damagedOutputs = call.run(2);
            const auto expectedOutputs =
                makeCall(realK, realX, realZi, passThroughQuantizers()).run(2);
            EXPECT_EQ(fromHost(damagedOutputs[0].get()), fromHost(expectedOutputs[0].get()));
            EXPECT_EQ(fromHost(damagedOutputs[1].get()), fromHost(expectedOutputs[1].get()));
        }
    }
}

TEST(VariantTable, AllRealGivesRealResults) {
    const auto outputs =
        makeCall(column({0.5}), column({1.0, 2.0}), column({0.0, 0.0}), passThroughQuantizers())
            .run(2);
    EXPECT_EQ(fromHost(outputs[0].get()), column({1.0, 2.5}));
    EXPECT_EQ(fromHost(outputs[1].get()), column({2.0, 0.0}));
}

}  // namespace
}  // namespace plugintest
