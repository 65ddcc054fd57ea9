// Channels split across worker processes against one call on all of them:
// outputs bit for bit, every quantizer's statistics and counter.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include "tarvolin/host/channel_split.h"
#include "tarvolin/host/quantizer_set.h"

namespace tarvolin::sweep {
namespace {

// The engine comes by reference, so successive arrays continue one random sequence. A complex
// array draws real and imaginary parts in turn, so it uses twice as many draws as a real one of
// the same size.
HostArrayPtr randomArray(std::vector<std::size_t> dims, bool complex, double scale,
                         std::mt19937_64& random) {
    HostArrayPtr array = makeDoubleArray(dims, complex);
    std::uniform_real_distribution<double> value(-scale, scale);
    const std::size_t count = haGetNumberOfElements(array.get());
    for (std::size_t i = 0; i < count; ++i) {
        array->realData[i] = value(random);
        if (complex) array->imagData[i] = value(random);
    }
    return array;
}

// Samples are compared as bit patterns, because == would accept -0 for +0 and reject two identical
// NaNs. A failed ASSERT returns from this helper only, and the calling test goes on.
void expectSameArray(const HostArray& a, const HostArray& b) {
    ASSERT_EQ(a.dimCount, b.dimCount);
    for (std::int32_t d = 0; d < a.dimCount; ++d) {
        EXPECT_EQ(haGetDimensions(&a)[d], haGetDimensions(&b)[d]);
    }
    ASSERT_EQ(haIsComplex(&a), haIsComplex(&b));
    for (std::size_t i = 0; i < haGetNumberOfElements(&a); ++i) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(a.realData[i]),
                  std::bit_cast<std::uint64_t>(b.realData[i]))
            << "element " << i;
        if (haIsComplex(&a)) {
            ASSERT_EQ(std::bit_cast<std::uint64_t>(a.imagData[i]),
                      std::bit_cast<std::uint64_t>(b.imagData[i]))
                << "element " << i;
        }
    }
}

// Compares the two sets role by role. The extremes are compared as bits because the sign of a zero
// minimum or maximum is part of what a split has to preserve.
void expectSameQuantizers(const QuantizerSet& a, const QuantizerSet& b) {
    for (std::size_t role = 0; role < roleCount; ++role) {
        SCOPED_TRACE("role " + std::to_string(role));
        const QuantizerStats& x = a.quantizers[role]->stats();
        const QuantizerStats& y = b.quantizers[role]->stats();
        EXPECT_EQ(x.calls, y.calls);
        EXPECT_EQ(x.overflows, y.overflows);
        EXPECT_EQ(x.underflows, y.underflows);
        EXPECT_EQ(x.seen, y.seen);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(x.min), std::bit_cast<std::uint64_t>(y.min));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(x.max), std::bit_cast<std::uint64_t>(y.max));
        EXPECT_EQ(a.quantizers[role]->counter(), b.quantizers[role]->counter());
    }
}

// One comparison to run. The specs are listed in the order buildQuantizers takes them, and dims
// needs at least two entries because the trace message reads dims[1].
struct Case {
    std::vector<std::size_t> dims;  // of X
    bool complex;
    unsigned jobs;
    int outputs;
    std::array<std::string, 6> specs;
};

// GoogleTest builds a new fixture for each test, so each test constructs its own Plugin from the
// path the build defines.
class ChannelSplit : public ::testing::Test {
  protected:
    ChannelSplit() : plugin(TARVOLIN_PLUGIN_PATH) {}
    Plugin plugin;
};

TEST_F(ChannelSplit, EqualsOneCallOnEveryChannel) {
    const std::array<std::string, 6> fixedWrap = {"exact",
                                                  "exact",
                                                  "exact",
                                                  "fixed:8:6",
                                                  "fixed:12:9,overflow=wrap",
                                                  "fixed:10:8,overflow=wrap"};
    const std::array<std::string, 6> shared = {"exact",     "trim:40",     "exact",
                                               "float:5:6", "fixed:14:11", "same:product"};
    const std::array<std::string, 6> exact = {"exact", "exact", "exact", "exact", "exact", "exact"};
    // The job counts cover uneven shares (7 channels over 3 jobs), one job per channel (16 and
    // 16), more jobs than channels (3 channels and 8 jobs), a single channel, and an X with no
    // samples at all. The three-dimensional cases check that channels are counted past the second
    // dimension.
    const Case cases[] = {
        {{50, 7}, false, 3, 2, fixedWrap},   {{50, 7}, true, 4, 2, fixedWrap},
        {{40, 2, 3}, false, 5, 1, shared},   {{40, 2, 3}, true, 2, 0, shared},
        {{30, 16}, false, 16, 2, fixedWrap}, {{30, 3}, false, 8, 2, exact},
        {{0, 4}, false, 2, 2, fixedWrap},    {{30, 1}, false, 4, 2, fixedWrap},
    };
    // The seed changes from run to run and is printed so that a failure can be repeated. All cases
    // share one engine, so a repeat must run them in the same order from the first to get the same
    // inputs.
    std::uint64_t seed = std::random_device{}();
    std::cout << "seed " << seed << '\n';
    std::mt19937_64 random(seed);
    for (const Case& c : cases) {
        SCOPED_TRACE("X " + std::to_string(c.dims[0]) + "x" + std::to_string(c.dims[1]) +
                     (c.complex ? " complex" : "") + ", jobs " + std::to_string(c.jobs) + ", " +
                     c.specs[4]);
        LatticeInputs inputs;
        inputs.coefficients = randomArray({3, 1}, c.complex, 0.9, random);
        inputs.data = randomArray(c.dims, c.complex, 1.5, random);
        std::size_t channels = haGetN(inputs.data.get());
        // One state column per channel, with 4 rows for the 3 coefficients: the plug-in wants one
        // state more than there are coefficients.
        inputs.states = randomArray({4, channels}, c.complex, 0.5, random);
        // Two separate sets from the same specs, built outside the round loop. In the second round
        // the split call therefore has to add to counts and extremes that already exist, and a
        // merge that overwrote them would show up here.
        QuantizerSet once = buildQuantizers(c.specs);
        QuantizerSet split = buildQuantizers(c.specs);
        // Statistics from before carry on in both.
        for (int round = 0; round < 2; ++round) {
            auto expected = callLattice(plugin, c.outputs, inputs, once.inputs);
            auto actual =
                callAcrossChannels(plugin, c.outputs, inputs.coefficients.get(), inputs.data.get(),
                                   inputs.states.get(), split.inputs, c.jobs);
            // The sizes must agree before the loop indexes both lists, so this is an ASSERT.
            ASSERT_EQ(actual.size(), expected.size());
            for (std::size_t o = 0; o < actual.size(); ++o) {
                SCOPED_TRACE("output " + std::to_string(o));
                expectSameArray(*actual[o], *expected[o]);
            }
            expectSameQuantizers(split, once);
        }
    }
}

// +0 and -0 compare equal, so which one stays as minimum or maximum depends on the order they are
// seen in. After a split, the result has to look as if channel 0 had been seen first, whichever
// job handled it.
TEST_F(ChannelSplit, TheFirstZeroKeepsItsSignInMinAndMax) {
    // Every value a quantizer sees is a zero; channel 0's are +0, the others -0.
    for (double first : {0.0, -0.0}) {
        LatticeInputs inputs;
        inputs.coefficients = makeDoubleArray({1, 1}, false);
        // A positive coefficient keeps the sign of a zero it multiplies.
        inputs.coefficients->realData[0] = 0.5;
        inputs.data = makeDoubleArray({5, 6}, false);
        // Samples are stored channel by channel, 5 to each of 6 channels, so the first 5 belong to
        // channel 0. The states below have 2 per channel, hence the limit of 2 there.
        for (std::size_t i = 0; i < 30; ++i) inputs.data->realData[i] = i < 5 ? first : -first;
        inputs.states = makeDoubleArray({2, 6}, false);
        for (std::size_t i = 0; i < 12; ++i) inputs.states->realData[i] = i < 2 ? first : -first;
        std::array<std::string, 6> specs = {"exact",  "exact",  "exact",
                                            "trim:8", "trim:8", "trim:8"};
        QuantizerSet once = buildQuantizers(specs);
        QuantizerSet split = buildQuantizers(specs);
        callLattice(plugin, 2, inputs, once.inputs);
        callAcrossChannels(plugin, 2, inputs.coefficients.get(), inputs.data.get(),
                           inputs.states.get(), split.inputs, 3);
        expectSameQuantizers(split, once);
        // Checked against the input as well, since two sets that agreed on the wrong sign would
        // pass the comparison above. signbit is needed because == cannot tell the zeros apart.
        EXPECT_EQ(std::signbit(split.quantizers[3]->stats().min), std::signbit(first));
    }
}

TEST_F(ChannelSplit, ThreeOutputsAndBadInputsAreOneCall) {
    LatticeInputs inputs;
    inputs.coefficients = makeDoubleArray({2, 1}, false);
    inputs.data = makeDoubleArray({10, 4}, false);
    inputs.states = makeDoubleArray({3, 4}, false);
    QuantizerSet set = buildQuantizers({"exact", "exact", "exact", "q15", "q31", "q31"});
    auto history = callAcrossChannels(plugin, 3, inputs.coefficients.get(), inputs.data.get(),
                                      inputs.states.get(), set.inputs, 4);
    ASSERT_EQ(history.size(), 3u);
    // 11 is one more than the 10 samples of a channel.
    EXPECT_EQ(haGetDimensions(history[1].get())[1], 11u);  // the first channel's history

    struct Bad {
        std::vector<std::size_t> states;
        const char* message;
    };
    // Each row breaks one rule and leaves the other inputs alone. Two coefficients need 3 state
    // rows, so {2, 4} is one short; {3, 3} has the right rows but only 3 columns for the 4
    // channels of X.
    const Bad bad[] = {{{2, 4}, "tarvolin: length(zi) must be equal to length(lattice)+1."},
                       {{3, 3}, "Dimensions of X and ZI must match."}};
    for (const Bad& b : bad) {
        inputs.states = makeDoubleArray(b.states, false);
        try {
            callAcrossChannels(plugin, 2, inputs.coefficients.get(), inputs.data.get(),
                               inputs.states.get(), set.inputs, 4);
            // Reached only if the call returns normally. An exception of a type not derived from
            // PluginCallError is not caught here and fails the test as well.
            ADD_FAILURE() << "no error";
        } catch (const PluginCallError& error) {
            // The whole text has to match, so a caller who asks for several jobs reads the same
            // message as from a single call.
            EXPECT_STREQ(error.what(), b.message);
        }
    }
}

}  // namespace
}  // namespace tarvolin::sweep
