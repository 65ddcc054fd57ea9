// Three outputs: the first channel, sample by sample, with its state history and
// the rise of the arithmetic quantizers' counters per sample.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>

#include "recording_quantizer.h"
#include "variant_cases.h"

namespace plugintest {
namespace {

Data columnOf(const Data& data, std::size_t j) {
    const std::size_t rows = data.dims[0];
    const auto first = static_cast<std::ptrdiff_t>(j * rows);
    const auto last = first + static_cast<std::ptrdiff_t>(rows);
    Data result{{rows, 1}, {data.real.begin() + first, data.real.begin() + last}, {}, data.complex};
    if (data.complex) result.imag.assign(data.imag.begin() + first, data.imag.begin() + last);
    return result;
}

Data firstRows(const Data& data, std::size_t rows) {
    Data result{{rows, 1},
                {data.real.begin(), data.real.begin() + static_cast<std::ptrdiff_t>(rows)},
                {},
                data.complex};
    if (data.complex) {
        result.imag.assign(data.imag.begin(),
                           data.imag.begin() + static_cast<std::ptrdiff_t>(rows));
    }
    return result;
}

class ThreeOutputTest : public testing::TestWithParam<VariantCase> {};

TEST_P(ThreeOutputTest, HistoryHoldsTheStatesAfterEverySample) {
    const VariantCase& variant = GetParam();
    std::mt19937 rng(41);
    const std::size_t stages = 2;
    const std::size_t samples = 4;
    const std::size_t channels = 3;
    const LatticeInputs in = randomLattice(rng, variant, stages, samples, channels);
    const QuantizerSet quantizers = fixedQuantizers(testFormats);
    for (const PluginLibrary& library : pluginLibraries) {
        SCOPED_TRACE(library.name);
        const auto three =
            makeCall(in.coefficients, in.data, in.states, quantizers).run(3, library.load());
        ASSERT_EQ(three.size(), 3u);
        const Data y = fromHost(three[0].get());
        const Data history = fromHost(three[1].get());
        EXPECT_EQ(dimsOf(three[2].get()), (std::vector<std::size_t>{samples, 1}));
        ASSERT_EQ(history.dims, (std::vector<std::size_t>{stages + 1, samples + 1}));
        EXPECT_EQ(history.complex, variant.kind.complexArithmetic);

        // Column i of the history: the final states of an ordinary call on the first
        // i samples of the first channel (column 0: its initial states).
        const Data firstData = columnOf(in.data, 0);
        const Data firstStates = columnOf(in.states, 0);
        for (std::size_t i = 0; i <= samples; ++i) {
            const auto ordinary =
                makeCall(in.coefficients, firstRows(firstData, i), firstStates, quantizers)
                    .run(2, library.load());
            Data expected = fromHost(ordinary[1].get());
            EXPECT_EQ(columnOf(history, i), expected) << "history column " << i;
            if (i == samples) {
                // The first channel of Y is the ordinary mode's result.
                EXPECT_EQ(columnOf(y, 0), fromHost(ordinary[0].get()));
            }
        }
        // The other channels are not filtered: their outputs stay zero.
        for (std::size_t k = samples; k < y.real.size(); ++k) {
            EXPECT_EQ(y.real[k], 0.0) << k;
            if (y.complex) {
                EXPECT_EQ(y.imag[k], 0.0) << k;
            }
        }
    }
}

// Which quantizer arguments share one object.
enum class Sharing {
    none,
    productIsSum,     // bound as product and sum quantizer
    sumIsQuantizer4,  // bound as sum quantizer and as argument 4
};

struct CounterCase {
    std::string name;
    std::int32_t multiplicandStep;
    std::int32_t productStep;
    std::int32_t sumStep;
    Sharing sharing;
    // Expected rise per sample and stage, for real and for complex arithmetic.
    double realRise;
    double complexRise;
};

const std::vector<CounterCase>& counterCases() {
    static const std::vector<CounterCase> cases = {
        {"Rising", 1, 10, 100, Sharing::none, 2 * 111.0, 4 * 1 + 8 * 10 + 8 * 100.0},
        {"Still", 0, 0, 0, Sharing::none, 0.0, 0.0},
        {"Falling", 0, 0, -1, Sharing::none, -2.0, -8.0},
        // The shared object's counter rises once per product and per sum, and
        // enters the sum twice.
        {"OneObjectTwoRoles", 0, 1, 1, Sharing::productIsSum, 2 * 4.0, 2 * 16.0},
        // Argument 4 only raises the working precision: its counter is not summed.
        {"SumObjectAlsoArgument4", 0, 0, 1, Sharing::sumIsQuantizer4, 2.0, 8.0},
    };
    return cases;
}

TEST_P(ThreeOutputTest, CountsTheCounterRisePerSample) {
    const VariantCase& variant = GetParam();
    std::mt19937 rng(42);
    const std::size_t stages = 3;
    const std::size_t samples = 5;
    const LatticeInputs in = randomLattice(rng, variant, stages, samples, 2);
    for (const CounterCase& c : counterCases()) {
        SCOPED_TRACE(c.name);
        QuantizerSet quantizers = passThroughQuantizers();
        quantizers[3] = std::make_shared<RecordingQuantizer>(53, 'm', nullptr, c.multiplicandStep);
        quantizers[4] = std::make_shared<RecordingQuantizer>(53, 'p', nullptr, c.productStep);
        quantizers[5] = c.sharing == Sharing::productIsSum
                            ? quantizers[4]
                            : std::make_shared<RecordingQuantizer>(53, 's', nullptr, c.sumStep);
        if (c.sharing == Sharing::sumIsQuantizer4) quantizers[0] = quantizers[5];
        // Twice, so that the counters' level at the start cannot matter; the
        // synthesis lattice quantizes as often per stage.
        for (int round = 0; round < 4; ++round) {
            const PluginLibrary& library = pluginLibraries[round / 2];
            const auto outputs =
                makeCall(in.coefficients, in.data, in.states, quantizers).run(3, library.load());
            const double perStage = variant.kind.complexArithmetic ? c.complexRise : c.realRise;
            EXPECT_EQ(fromHost(outputs[2].get()),
                      realData({samples, 1}, std::vector<double>(samples, perStage * stages)))
                << library.name << ", round " << round % 2;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, ThreeOutputTest, testing::ValuesIn(variantCases()),
                         caseName<VariantCase>);

// The rise is taken modulo 2^32 and read as a signed 32-bit count.
TEST(ThreeOutputs, CounterRiseWrapsAsSigned32Bits) {
    QuantizerSet quantizers = passThroughQuantizers();
    quantizers[5] = std::make_shared<RecordingQuantizer>(53, 's', nullptr, 1 << 30);
    // One real stage: two sums per sample, a rise of 2^31.
    const auto outputs =
        makeCall(column({0.5}), column({1.0, 2.0}), column({0.0, 0.0}), quantizers).run(3);
    EXPECT_EQ(fromHost(outputs[2].get()), column({-2147483648.0, -2147483648.0}));
}

// Without samples no kernel runs, so even a wrong state count is not reported.
TEST(ThreeOutputs, NoSamplesGiveTheInitialStates) {
    const Data states = column({1.0, 2.0, 3.0}, {4.0, 5.0, 6.0});
    const auto outputs = makeCall(column({0.5}), realData({0, 2}, {}),
                                  complexData({3, 2}, {1, 2, 3, 7, 8, 9}, {4, 5, 6, 7, 8, 9}),
                                  passThroughQuantizers())
                             .run(3);
    EXPECT_EQ(fromHost(outputs[1].get()), states);
    EXPECT_EQ(dimsOf(outputs[2].get()), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(dimsOf(outputs[0].get()), (std::vector<std::size_t>{0, 2}));
}

}  // namespace
}  // namespace plugintest
