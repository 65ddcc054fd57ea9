// Framewise filtering against the same frames chained by hand, and against one
// plain call when every frame has the same coefficients.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>

#include "tarvolin/host/framewise.h"
#include "tarvolin/host/quantizers.h"

using namespace tarvolin;

namespace {

// Runs the plugin frame by frame through callFramewise and compares the result with plain calls on
// the same random input. The first test replays each frame with chainByHand, handing the states
// from one call to the next, and then matches outputs, states, history and quantizer statistics
// piece by piece. The second gives each frame the same coefficients and expects the result of one
// call over the whole signal. The last two check the errors: frames that do not fit the signal,
// and an error raised by the plugin itself. Arrays are stored column by column throughout, so most
// index arithmetic here turns a frame's rows into offsets within a longer column.
Plugin& plugin() {
    // Constructed on the first call and kept until the program exits, so the tests share one
    // loaded plugin.
    static Plugin loaded(TARVOLIN_PLUGIN_PATH);
    return loaded;
}

// Real and imaginary parts are drawn alternately from the caller's generator, so the values depend
// on the seed and on every draw made before. An array without elements draws nothing and leaves
// the generator where it was.
HostArrayPtr randomArray(std::mt19937_64& random, std::vector<std::size_t> dims, bool complex,
                         double scale) {
    HostArrayPtr array = makeDoubleArray(dims, complex);
    std::uniform_real_distribution<double> uniform(-scale, scale);
    const std::size_t count = haGetNumberOfElements(array.get());
    for (std::size_t i = 0; i < count; ++i) {
        array->realData[i] = uniform(random);
        if (complex) array->imagData[i] = uniform(random);
    }
    return array;
}

// The copy has its own storage, so it stays valid and unchanged whatever happens to the source
// afterwards.
HostArrayPtr copyOf(const HostArray& array) {
    const std::size_t* dims = haGetDimensions(&array);
    HostArrayPtr copy = makeDoubleArray({dims, dims + array.dimCount}, haIsComplex(&array));
    const std::size_t count = haGetNumberOfElements(&array);
    std::memcpy(copy->realData, array.realData, count * sizeof(double));
    if (haIsComplex(&array)) std::memcpy(copy->imagData, array.imagData, count * sizeof(double));
    return copy;
}

// Same dimensions, complexity and bits.
void expectSameArray(const HostArray& actual, const HostArray& expected, const std::string& what) {
    // A failed ASSERT returns from this helper only, and the calling test goes on. Returning here
    // keeps the memcmp below from reading past the end of the smaller array, since its length
    // comes from actual alone.
    ASSERT_EQ(actual.dimCount, expected.dimCount) << what;
    for (int d = 0; d < actual.dimCount; ++d) {
        ASSERT_EQ(haGetDimensions(&actual)[d], haGetDimensions(&expected)[d]) << what;
    }
    ASSERT_EQ(haIsComplex(&actual), haIsComplex(&expected)) << what;
    const std::size_t count = haGetNumberOfElements(&actual);
    // Comparing bytes is stricter than ==: 0.0 and -0.0 count as different, while NaNs with the
    // same bits count as equal.
    EXPECT_EQ(std::memcmp(actual.realData, expected.realData, count * sizeof(double)), 0) << what;
    if (haIsComplex(&actual)) {
        EXPECT_EQ(std::memcmp(actual.imagData, expected.imagData, count * sizeof(double)), 0)
            << what;
    }
}

// The six quantizers of a run: exact working precision, Q15 multiplier inputs,
// products in 24 bits, a saturating accumulator of 20 bits with 14 fraction bits.
struct Quantizers {
    // The order is the order in which inputsOf passes them on. The objects are kept here beside
    // their array wrappers so that the statistics can be read after the calls.
    std::array<std::shared_ptr<Quantizer>, 6> objects = {
        makeExactQuantizer(),
        makeExactQuantizer(),
        makeExactQuantizer(),
        makeFixedQuantizer(FixedFormat{}),
        makeFixedQuantizer(FixedFormat{24, 22}),
        makeFixedQuantizer(FixedFormat{20, 14}),
    };
    std::array<HostArrayPtr, 6> arrays;

    Quantizers() {
        for (std::size_t i = 0; i < 6; ++i) {
            arrays[i] = HostArrayPtr(haCreateObjectArray(objects[i], nullptr));
        }
    }
};

void expectSameStats(const Quantizers& actual, const Quantizers& expected) {
    // Only the fixed-point quantizers, at indexes 3 to 5, are compared; 0 to 2 are the exact ones.
    for (std::size_t i = 3; i < 6; ++i) {
        const QuantizerStats& a = actual.objects[i]->stats();
        const QuantizerStats& e = expected.objects[i]->stats();
        EXPECT_EQ(a.calls, e.calls) << "quantizer " << i;
        EXPECT_EQ(a.overflows, e.overflows) << "quantizer " << i;
        EXPECT_EQ(a.underflows, e.underflows) << "quantizer " << i;
        EXPECT_EQ(a.min, e.min) << "quantizer " << i;
        EXPECT_EQ(a.max, e.max) << "quantizer " << i;
        EXPECT_EQ(actual.objects[i]->counter(), expected.objects[i]->counter()) << i;
    }
}

// The result holds plain pointers and owns nothing, so k, x, zi and q must outlive the call that
// uses it.
std::array<const HostArray*, 9> inputsOf(const HostArray* k, const HostArray* x,
                                         const HostArray* zi, const Quantizers& q) {
    return {k,
            x,
            zi,
            q.arrays[0].get(),
            q.arrays[1].get(),
            q.arrays[2].get(),
            q.arrays[3].get(),
            q.arrays[4].get(),
            q.arrays[5].get()};
}

// What a user writes: a call per frame with that frame's row of coefficients,
// the next frame starting from the states this one ended with, the outputs
// joined by hand.
struct Chained {
    // One entry per frame, in frame order. Within an entry, 0 is y, 1 is the final states (or the
    // state history when three outputs were asked for) and 2 is the per-sample counts.
    std::vector<std::vector<HostArrayPtr>> calls;
};

// The rows of frames must be exactly as many as cover x. With surplus rows, first could pass
// samples, and the unsigned subtraction samples - first would wrap round to a huge length.
Chained chainByHand(const HostArray& frames, const HostArray& x, const HostArray& zi,
                    std::size_t frameLength, int outputCount, const Quantizers& q) {
    const std::size_t frameCount = haGetDimensions(&frames)[0];
    const std::size_t order = haGetN(&frames);
    const std::size_t samples = haGetDimensions(&x)[0];
    const std::size_t channels = haGetN(&x);
    const std::size_t* xDims = haGetDimensions(&x);
    Chained chained;
    HostArrayPtr states = copyOf(zi);
    for (std::size_t i = 0; i < frameCount; ++i) {
        HostArrayPtr k = makeDoubleArray({order, 1}, haIsComplex(&frames));
        for (std::size_t j = 0; j < order; ++j) {
            // Row i of a column-major matrix is spread out with a stride of frameCount: with 4
            // frames, coefficient 2 of frame 1 is element 1 + 2 * 4 = 9.
            k->realData[j] = frames.realData[i + j * frameCount];
            if (haIsComplex(&frames)) k->imagData[j] = frames.imagData[i + j * frameCount];
        }
        const std::size_t first = i * frameLength;
        // The last frame may be shorter: 61 samples in frames of 16 leave 61 - 48 = 13 for the
        // fourth.
        const std::size_t length = std::min(frameLength, samples - first);
        std::vector<std::size_t> dims(xDims, xDims + x.dimCount);
        // Only the sample dimension shrinks, so a {33, 2, 3} signal in frames of 10 gives parts of
        // {10, 2, 3} and a last one of {3, 2, 3}.
        dims[0] = length;
        HostArrayPtr part = makeDoubleArray(dims, haIsComplex(&x));
        for (std::size_t c = 0; c < channels; ++c) {
            for (std::size_t n = 0; n < length; ++n) {
                part->realData[c * length + n] = x.realData[c * samples + first + n];
                if (haIsComplex(&x))
                    part->imagData[c * length + n] = x.imagData[c * samples + first + n];
            }
        }
        // At least two outputs are requested even when the test wants none or one, because the
        // next frame cannot start without this frame's states. The same q goes into each call, so
        // its statistics at the end are those of the whole chain.
        std::vector<HostArrayPtr> outputs =
            plugin().call(outputCount == 3 ? 3 : 2, inputsOf(k.get(), part.get(), states.get(), q));
        if (outputCount == 3) {
            // Only the first channel ran; it goes on from its last state column.
            const HostArray& history = *outputs[1];
            const std::size_t rows = order + 1;
            // The history has one column more than the frame has samples, beginning with the
            // starting states. A frame of 12 samples therefore ends in column 12, and a frame
            // without samples still has column 0.
            const std::size_t last = haGetN(&history) - 1;
            // Complex as soon as either source is, so that no channel loses its imaginary part
            // when the two are merged.
            HostArrayPtr next = makeDoubleArray({rows, channels},
                                                haIsComplex(states.get()) || haIsComplex(&history));
            // Every channel's old states are copied first; the loop after this one then overwrites
            // the first column. Swapping the two would put the first channel back to its old
            // states.
            for (std::size_t e = 0; e < rows * channels; ++e) {
                next->realData[e] = states->realData[e];
                if (haIsComplex(next.get())) {
                    next->imagData[e] = haIsComplex(states.get()) ? states->imagData[e] : 0.0;
                }
            }
            for (std::size_t r = 0; r < rows; ++r) {
                next->realData[r] = history.realData[last * rows + r];
                if (haIsComplex(next.get())) next->imagData[r] = history.imagData[last * rows + r];
            }
            states = std::move(next);
        } else {
            // The outputs are about to move into chained.calls, where the test still needs them,
            // so the next frame gets a copy of its own.
            states = copyOf(*outputs[1]);
        }
        // This has to come after the states are taken, as the move leaves outputs without its
        // arrays.
        chained.calls.push_back(std::move(outputs));
    }
    return chained;
}

struct FramewiseCase {
    const char* name;
    std::size_t order;
    // The first entry is the number of samples; the product of the others is the number of
    // channels.
    std::vector<std::size_t> xDims;
    std::size_t frameLength;
    bool complexCoefficients;
    bool complexData;
    bool complexStates;
};

const FramewiseCase framewiseCases[] = {
    {"real, frames dividing the signal", 4, {60, 1}, 15, false, false, false},
    {"real, a shorter last frame", 3, {61, 1}, 16, false, false, false},
    {"real, one sample per frame", 2, {9, 1}, 1, false, false, false},
    {"real, one frame longer than the signal", 5, {20, 1}, 64, false, false, false},
    {"complex coefficients", 3, {50, 1}, 12, true, false, false},
    {"complex data", 3, {50, 1}, 12, false, true, false},
    {"complex states", 3, {50, 1}, 12, false, false, true},
    {"all complex, two channels", 2, {40, 2}, 7, true, true, true},
    {"three dimensions of channels", 3, {33, 2, 3}, 10, false, false, false},
    {"no samples", 3, {0, 1}, 8, false, false, false},
    {"no coefficients", 0, {30, 1}, 8, false, false, false},
};

TEST(Framewise, IsBitForBitTheCallsChainedByHand) {
    // A new seed for each run, shown in the trace. The generator is shared by all cases and output
    // counts, so repeating a failure takes the seed and the same sequence of cases before it.
    const unsigned seed = std::random_device{}();
    std::mt19937_64 random(seed);
    for (const FramewiseCase& c : framewiseCases) {
        for (int outputCount : {0, 1, 2, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(outputCount) +
                         " outputs, seed " + std::to_string(seed));
            const std::size_t samples = c.xDims[0];
            std::size_t channels = 1;
            for (std::size_t d = 1; d < c.xDims.size(); ++d) channels *= c.xDims[d];
            const std::size_t frameCount = framesCovering(samples, c.frameLength);
            HostArrayPtr frames =
                randomArray(random, {frameCount, c.order}, c.complexCoefficients, 0.9);
            HostArrayPtr x = randomArray(random, c.xDims, c.complexData, 0.5);
            HostArrayPtr zi = randomArray(random, {c.order + 1, channels}, c.complexStates, 0.3);

            // Each side gets a fresh set, since the statistics of the two runs are compared
            // afterwards and a shared set would mix them.
            Quantizers framewiseQuantizers;
            const std::vector<HostArrayPtr> framewise = callFramewise(
                plugin(), outputCount,
                inputsOf(frames.get(), x.get(), zi.get(), framewiseQuantizers), c.frameLength);
            Quantizers chainedQuantizers;
            const Chained chained =
                chainByHand(*frames, *x, *zi, c.frameLength, outputCount, chainedQuantizers);
            expectSameStats(framewiseQuantizers, chainedQuantizers);

            // Asking for zero outputs still yields y, so 0 and 1 both give one array.
            ASSERT_EQ(framewise.size(), outputCount <= 1 ? 1u : std::size_t(outputCount));
            // Y: the frames' outputs one after the other, in X's shape.
            const std::size_t* xDims = haGetDimensions(x.get());
            ASSERT_EQ(framewise[0]->dimCount, x->dimCount);
            for (int d = 0; d < x->dimCount; ++d) {
                ASSERT_EQ(haGetDimensions(framewise[0].get())[d], xDims[d]);
            }
            std::size_t first = 0;
            for (const auto& call : chained.calls) {
                const HostArray& y = *call[0];
                const std::size_t length = haGetDimensions(&y)[0];
                ASSERT_EQ(haIsComplex(framewise[0].get()), haIsComplex(&y));
                for (std::size_t col = 0; col < channels; ++col) {
                    for (std::size_t n = 0; n < length; ++n) {
                        // A column starts at col * samples in the joined output but at col *
                        // length in the frame's. With 40 samples in frames of 7, sample 3 of
                        // channel 1 in frame 2 is element 40 + 14 + 3 = 57, compared with element
                        // 7 + 3 = 10 of that frame's y.
                        const std::size_t at = col * samples + first + n;
                        EXPECT_EQ(framewise[0]->realData[at], y.realData[col * length + n]);
                        if (haIsComplex(&y)) {
                            EXPECT_EQ(framewise[0]->imagData[at], y.imagData[col * length + n]);
                        }
                    }
                }
                // Advances by the length the call really returned, which is less than frameLength
                // for a short last frame.
                first += length;
            }
            if (outputCount == 2) {
                expectSameArray(*framewise[1], *chained.calls.back()[1], "final states");
            }
            if (outputCount == 3) {
                // History: the first call's columns, then every later call's but its first.
                const std::size_t rows = c.order + 1;
                std::size_t column = 0;
                for (std::size_t i = 0; i < chained.calls.size(); ++i) {
                    const HostArray& history = *chained.calls[i][1];
                    // A later call's first column is the state it started from, which is already
                    // there as the last column of the call before.
                    for (std::size_t h = i == 0 ? 0 : 1; h < haGetN(&history); ++h, ++column) {
                        for (std::size_t r = 0; r < rows; ++r) {
                            EXPECT_EQ(framewise[1]->realData[column * rows + r],
                                      history.realData[h * rows + r]);
                        }
                    }
                }
                // For 61 samples in frames of 16, the calls give 17, 17, 17 and 14 columns;
                // without the three repeated ones 62 remain.
                EXPECT_EQ(column, samples + 1);
                EXPECT_EQ(haGetN(framewise[1].get()), samples + 1);
                std::size_t sample = 0;
                for (const auto& call : chained.calls) {
                    const HostArray& counts = *call[2];
                    // The index sample runs on across frames, while n starts again in each one.
                    for (std::size_t n = 0; n < haGetNumberOfElements(&counts); ++n, ++sample) {
                        EXPECT_EQ(framewise[2]->realData[sample], counts.realData[n]);
                    }
                }
                EXPECT_EQ(sample, samples);
            }
        }
    }
}

// One call over N samples is N calls of one sample each, so frames that share
// their coefficients give what one plain call gives.
TEST(Framewise, FramesOfTheSameCoefficientsAreOnePlainCall) {
    const unsigned seed = std::random_device{}();
    std::mt19937_64 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    HostArrayPtr k = randomArray(random, {4, 1}, false, 0.9);
    HostArrayPtr x = randomArray(random, {45, 2}, false, 0.5);
    HostArrayPtr zi = randomArray(random, {5, 2}, false, 0.3);
    HostArrayPtr frames = makeDoubleArray({5, 4}, false);
    for (std::size_t i = 0; i < 5; ++i) {
        // Each of the 5 rows becomes a copy of k, element (i, j) lying at i + 5 * j.
        for (std::size_t j = 0; j < 4; ++j) frames->realData[i + 5 * j] = k->realData[j];
    }
    Quantizers plainQuantizers;
    const auto plain = plugin().call(2, inputsOf(k.get(), x.get(), zi.get(), plainQuantizers));
    Quantizers framewiseQuantizers;
    // Frames of 9 samples divide the 45 into exactly the 5 rows built above.
    const auto framewise = callFramewise(
        plugin(), 2, inputsOf(frames.get(), x.get(), zi.get(), framewiseQuantizers), 9);
    expectSameArray(*framewise[0], *plain[0], "y");
    expectSameArray(*framewise[1], *plain[1], "states");
    expectSameStats(framewiseQuantizers, plainQuantizers);
}

TEST(Framewise, FramesThatDoNotCoverTheSignalAreRefused) {
    Quantizers q;
    HostArrayPtr x = makeDoubleArray({10, 1}, false);
    HostArrayPtr zi = makeDoubleArray({3, 1}, false);
    struct Case {
        std::vector<std::size_t> frameDims;
        std::size_t frameLength;
        // Part of the expected error text, or null when the frames must be accepted.
        const char* message;
    };
    const Case cases[] = {
        {{3, 2}, 4, nullptr},
        {{2, 2}, 4, "have 2 rows, but 10 samples in frames of 4 make 3 frames"},
        {{4, 2}, 4, "have 4 rows"},
        {{3, 2}, 0, "at least 1 sample"},
        {{3, 2, 1, 2}, 4, "two dimensions"},
    };
    for (const Case& c : cases) {
        HostArrayPtr frames = makeDoubleArray(c.frameDims, false);
        try {
            callFramewise(plugin(), 2, inputsOf(frames.get(), x.get(), zi.get(), q), c.frameLength);
            // Reached only when nothing was thrown, so it also reports a missing error for the
            // cases that expect one.
            EXPECT_EQ(c.message, nullptr);
        } catch (const FramingError& error) {
            // Stops before find is given a null pointer, should the accepted case throw after all.
            ASSERT_NE(c.message, nullptr) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(Framewise, APluginErrorEndsTheRunWithItsMessage) {
    Quantizers q;
    // Two rows do cover 10 samples in frames of 5, so the framing is valid and the error has to
    // come from the plugin's own check of zi.
    HostArrayPtr frames = makeDoubleArray({2, 2}, false);
    HostArrayPtr x = makeDoubleArray({10, 1}, false);
    HostArrayPtr zi = makeDoubleArray({2, 1}, false);  // one state short
    EXPECT_THROW(
        {
            try {
                callFramewise(plugin(), 2, inputsOf(frames.get(), x.get(), zi.get(), q), 5);
            } catch (const PluginCallError& error) {
                EXPECT_STREQ(error.what(),
                             "tarvolin: length(zi) must be equal to length(lattice)+1.");
                // Rethrown so that EXPECT_THROW sees the exception; the inner catch is there only
                // to check its text.
                throw;
            }
        },
        PluginCallError);
}

}  // namespace
