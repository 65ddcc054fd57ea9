// Windows against their defining raised cosines, and how frames cover a signal.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tarvolin/host/lpc.h"

namespace {

using namespace tarvolin::lpc;

// Checks windows against tabulated values, reads their names back, and counts the frames that
// cover a signal. The window table includes lengths 0 and 1, where the cosine formula with its
// division by N - 1 does not apply.
struct WindowCase {
    Window window;
    std::size_t length;
    std::vector<double> values;
};

// Symmetric windows: hamming 0.54 - 0.46 cos(2 pi n / (N - 1)), hann with 0.5.
const WindowCase windowCases[] = {
    {Window::rectangular, 4, {1, 1, 1, 1}},
    {Window::hamming, 5, {0.08, 0.54, 1.0, 0.54, 0.08}},
    {Window::hann, 5, {0.0, 0.5, 1.0, 0.5, 0.0}},
    {Window::hann, 4, {0.0, 0.75, 0.75, 0.0}},
    {Window::hamming, 1, {1.0}},
    {Window::hann, 0, {}},
};

TEST(Windows, MatchTheirDefinitions) {
    for (const WindowCase& c : windowCases) {
        SCOPED_TRACE(std::string(windowName(c.window)) + " of " + std::to_string(c.length));
        const std::vector<double> values = makeWindow(c.window, c.length);
        ASSERT_EQ(values.size(), c.values.size());
        for (std::size_t n = 0; n < values.size(); ++n) {
            // Leaves room for rounding in the cosine only; hann of 4, for instance, gives 0.5 -
            // 0.5 cos(2 pi / 3) = 0.75 at n = 1.
            EXPECT_NEAR(values[n], c.values[n], 1e-15) << n;
        }
    }
}

TEST(Windows, NamesReadBack) {
    for (Window window : {Window::rectangular, Window::hamming, Window::hann}) {
        EXPECT_EQ(windowNamed(windowName(window)), window);
    }
    EXPECT_EQ(windowNamed("hanning"), std::nullopt);
    EXPECT_EQ(windowNames(), "rect, hamming or hann");
}

// The expected count is samples / hop rounded up and at least 1: 100 samples with hop 16 give 7. A
// frame and hop of 0 mean one frame for the whole signal.
struct FramingCase {
    std::size_t samples;
    Framing framing;
    std::size_t frames;
};

const FramingCase framingCases[] = {
    {100, {0, 0}, 1},   {0, {0, 0}, 1},   {100, {10, 10}, 10}, {101, {10, 10}, 11},
    {100, {32, 16}, 7}, {5, {32, 16}, 1}, {0, {32, 16}, 1},    {1, {1, 1}, 1},
};

TEST(Framing, FramesCoverTheSignalHopByHop) {
    for (const FramingCase& c : framingCases) {
        EXPECT_EQ(frameCount(c.samples, c.framing), c.frames)
            << c.samples << " samples, frame " << c.framing.frame << " hop " << c.framing.hop;
    }
}

TEST(Framing, HopMustBeWithinTheFrame) {
    // A hop of 0 would never advance, and one longer than the frame would leave samples uncovered.
    EXPECT_THROW(frameCount(10, Framing{8, 0}), std::invalid_argument);
    EXPECT_THROW(frameCount(10, Framing{8, 9}), std::invalid_argument);
    EXPECT_NO_THROW(frameCount(10, Framing{8, 8}));
}

}  // namespace
