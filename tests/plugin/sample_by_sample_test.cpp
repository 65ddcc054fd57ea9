// One call over a block equals one call per sample with the states carried over:
// the same outputs, the same final states and the same values handed to the
// quantizers, in the same order.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "recording_quantizer.h"
#include "variant_cases.h"

namespace plugintest {
namespace {

// Wraps the quantizers in slots 3 to 5, so values are still rounded to the test formats while one
// shared log keeps the order of calls across all three roles.
QuantizerSet recordingFixedQuantizers(const std::shared_ptr<QuantizeLog>& log) {
    QuantizerSet set = fixedQuantizers(testFormats);
    const char roles[] = {'m', 'p', 's'};
    for (int k = 0; k < 3; ++k) {
        set[3 + k] = std::make_shared<RecordingQuantizer>(53, roles[k], log, 0, set[3 + k]);
    }
    return set;
}

// Indexes by sample alone, so it picks the right element only from the first channel.
Data row(const Data& data, std::size_t sample) {
    if (!data.complex) return realData({1, 1}, {data.real[sample]});
    return complexData({1, 1}, {data.real[sample]}, {data.imag[sample]});
}

class SampleBySampleTest : public testing::TestWithParam<VariantCase> {};

TEST_P(SampleBySampleTest, OneCallEqualsCallsPerSample) {
    const VariantCase& variant = GetParam();
    const unsigned seed = 21;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    const std::size_t samples = 7;
    const LatticeInputs in = randomLattice(rng, variant, 3, samples, 1);

    auto wholeLog = std::make_shared<QuantizeLog>();
    const auto whole =
        makeCall(in.coefficients, in.data, in.states, recordingFixedQuantizers(wholeLog)).run(2);

    auto stepLog = std::make_shared<QuantizeLog>();
    // One set serves all the single-sample calls, so their events gather in one log that can be
    // compared with the block's.
    const QuantizerSet stepQuantizers = recordingFixedQuantizers(stepLog);
    Data states = in.states;
    // Copied for its dimensions and complex flag only. The values are then replaced by -99, which
    // lies outside the sum format's range of -4 to just under 4, so an element the loop misses
    // cannot match.
    Data y = fromHost(whole[0].get());
    std::fill(y.real.begin(), y.real.end(), -99.0);
    std::fill(y.imag.begin(), y.imag.end(), -99.0);
    for (std::size_t i = 0; i < samples; ++i) {
        const auto step = makeCall(in.coefficients, row(in.data, i), states, stepQuantizers).run(2);
        const Data sampleY = fromHost(step[0].get());
        y.real[i] = sampleY.real[0];
        if (y.complex) y.imag[i] = sampleY.imag[0];
        // The final states of this sample are the initial states of the next.
        states = fromHost(step[1].get());
    }
    EXPECT_EQ(y, fromHost(whole[0].get()));
    EXPECT_EQ(states, fromHost(whole[1].get()));
    EXPECT_EQ(*stepLog, *wholeLog);
    // Guards against two logs that agree but are both incomplete: 7 samples of 3 stages at 20
    // quantizations make 420 events, and at 6 make 126.
    EXPECT_EQ(wholeLog->size(),
              samples * 3 * static_cast<std::size_t>(variant.quantizationsPerStage));
}

INSTANTIATE_TEST_SUITE_P(Variants, SampleBySampleTest, testing::ValuesIn(variantCases()),
                         caseName<VariantCase>);

}  // namespace
}  // namespace plugintest
