// Levinson-Durbin and the autocorrelation method against the normal equations
// solved exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "exact_prediction.h"
#include "tarvolin/host/lpc.h"

namespace {

using namespace tarvolin::lpc;
using lpctest::exactAutocorrelation;
using lpctest::exactPredictor;

// Compares the floating-point linear prediction code with references that do not share its
// rounding. makeSignal generates test signals, from which the exact helpers compute
// autocorrelation and predictors in rational arithmetic, while autocorrelation and levinsonDurbin
// work in doubles on the same samples. Hand-computed tables cover the inputs at which the
// recursion stops early, and the analysis test rebuilds each frame by hand and expects identical
// results.
struct SignalCase {
    const char* name;
    // Returns sample n given the noise source.
    double (*sample)(std::size_t n, double noise, double previous1, double previous2);
};

// White noise, a strongly resonant AR(2) process, a sinusoid in a little noise.
const SignalCase signalCases[] = {
    {"white", [](std::size_t, double e, double, double) { return e; }},
    {"resonant",
     [](std::size_t, double e, double y1, double y2) { return e + 1.6 * y1 - 0.9 * y2; }},
    {"sinusoid", [](std::size_t n, double e, double,
                    double) { return std::sin(0.3 * static_cast<double>(n)) + 0.05 * e; }},
};

// Generates the samples one after the other, since a case may feed back its own two previous
// outputs; those before the start count as zero. The resonant case has poles at about 0.8 ± 0.51i,
// radius 0.95, so it rings long but stays bounded.
std::vector<double> makeSignal(const SignalCase& signal, std::mt19937_64& random,
                               std::size_t length) {
    std::normal_distribution<double> noise;
    std::vector<double> x(length);
    for (std::size_t n = 0; n < length; ++n) {
        const double y1 = n >= 1 ? x[n - 1] : 0.0;
        const double y2 = n >= 2 ? x[n - 2] : 0.0;
        x[n] = signal.sample(n, noise(random), y1, y2);
    }
    return x;
}

TEST(LevinsonDurbin, MatchesTheNormalEquationsSolvedExactly) {
    const unsigned seed = std::random_device{}();
    std::mt19937_64 random(seed);
    constexpr std::size_t order = 8;
    for (const SignalCase& signal : signalCases) {
        // Length 9 is the shortest signal for which lag 8 still has a pair of samples to multiply.
        for (std::size_t length : {9, 64, 300}) {
            SCOPED_TRACE(std::string(signal.name) + ", length " + std::to_string(length) +
                         ", seed " + std::to_string(seed));
            const std::vector<double> x = makeSignal(signal, random, length);
            const std::vector<mpq_class> r = exactAutocorrelation(x, order);
            const Prediction prediction = levinsonDurbin(autocorrelation(x, order), order);
            // A finite signal that is not all zero has a positive definite autocorrelation, which
            // keeps all reflection coefficients below 1 in magnitude.
            ASSERT_TRUE(prediction.stable);
            ASSERT_EQ(prediction.reflection.size(), order);
            // k_(m-1) is the last predictor coefficient of order m.
            for (std::size_t m = 1; m <= order; ++m) {
                // The exact system is solved anew for each order m, whereas levinsonDurbin
                // delivers the coefficients of all orders in a single run.
                const double expected = exactPredictor(r, m)[m].get_d();
                EXPECT_NEAR(prediction.reflection[m - 1], expected, 1e-10) << "k_" << m - 1;
            }
            const std::vector<mpq_class> a = exactPredictor(r, order);
            ASSERT_EQ(prediction.polynomial.size(), order + 1);
            // Compared without a tolerance: the leading coefficient is 1 by definition, not a
            // computed value.
            EXPECT_EQ(prediction.polynomial[0], 1.0);
            for (std::size_t j = 1; j <= order; ++j) {
                EXPECT_NEAR(prediction.polynomial[j], a[j].get_d(), 1e-9) << "a_" << j;
            }
            // The final error power is r[0] + sum_j a_j r[j] for the solution.
            mpq_class error = r[0];
            for (std::size_t j = 1; j <= order; ++j) error += a[j] * r[j];
            // The quotient is formed exactly and rounded once, before the logarithm. An error
            // power of a quarter of r[0] would give about 6.02 dB.
            const double gain = 10.0 * std::log10(mpq_class(r[0] / error).get_d());
            EXPECT_NEAR(prediction.gainDb, gain, 1e-8);
        }
    }
}

TEST(LevinsonDurbin, AutocorrelationIsExactToRounding) {
    const unsigned seed = std::random_device{}();
    std::mt19937_64 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::vector<double> x = makeSignal(signalCases[0], random, 50);
    const std::vector<mpq_class> exact = exactAutocorrelation(x, 60);
    const std::vector<double> r = autocorrelation(x, 60);
    ASSERT_EQ(r.size(), 61u);
    for (std::size_t lag = 0; lag <= 60; ++lag) {
        // The tolerance scales with r[0] because no lag exceeds it in magnitude; a bound relative
        // to r[lag] would be too strict where the products nearly cancel.
        EXPECT_NEAR(r[lag], exact[lag].get_d(), 1e-13 * r[0]) << "lag " << lag;
    }
    // With 50 samples no two are 50 or more apart, so these sums are empty and must be exactly
    // zero.
    for (std::size_t lag = 50; lag <= 60; ++lag) EXPECT_EQ(r[lag], 0.0);
}

// An autocorrelation r with lags 0 to order, and the result expected for it. Coefficients after
// the stage at which the recursion stops are zero.
struct DegenerateCase {
    const char* name;
    std::vector<double> r;
    std::size_t order;
    std::vector<double> k;
    std::vector<double> a;
    bool stable;
    double gainDb;
};

const double infinity = std::numeric_limits<double>::infinity();

// Hand-checked: r = [1, 1] is the autocorrelation limit of a constant, whose
// first-order prediction is perfect (k_0 = -1, no error left); the recursion
// stops there. r = [1, 0.5, 0.25] is an AR(1) with pole 0.5.
const DegenerateCase degenerateCases[] = {
    {"silence", {0, 0, 0}, 2, {0, 0}, {1, 0, 0}, true, 0.0},
    {"order zero", {2}, 0, {}, {1}, true, 0.0},
    {"perfect prediction", {1, 1, 1, 1}, 3, {-1, 0, 0}, {1, -1, 0, 0}, false, infinity},
    {"beyond one", {1, 2, 0}, 2, {-2, 0}, {1, -2, 0}, false, infinity},
    {"AR(1)", {1, 0.5, 0.25}, 2, {-0.5, 0}, {1, -0.5, 0}, true, -10.0 * std::log10(0.75)},
};

TEST(LevinsonDurbin, DegenerateFrames) {
    for (const DegenerateCase& c : degenerateCases) {
        SCOPED_TRACE(c.name);
        const Prediction prediction = levinsonDurbin(c.r, c.order);
        // Exact comparison works because the expected values are representable in binary, and ==
        // also accepts -0.0 for 0. In the AR(1) case k_0 = -0.5 leaves the error 1 - 0.25 = 0.75,
        // and k_1 = -(0.25 - 0.5 * 0.5) / 0.75 = 0.
        EXPECT_EQ(prediction.reflection, c.k);
        EXPECT_EQ(prediction.polynomial, c.a);
        EXPECT_EQ(prediction.stable, c.stable);
        // Allows a few units in the last place for the logarithm; an expected infinity is matched
        // only by the same infinity.
        EXPECT_DOUBLE_EQ(prediction.gainDb, c.gainDb);
    }
}

TEST(LevinsonDurbin, NotANumberIsNotStable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Prediction prediction = levinsonDurbin(std::vector<double>{1.0, nan, 0.0}, 2);
    EXPECT_FALSE(prediction.stable);
    // A NaN is unequal to itself, so it has to be tested with isnan. The zero expected next shows
    // that the recursion stopped at stage 0.
    EXPECT_TRUE(std::isnan(prediction.reflection[0]));
    EXPECT_EQ(prediction.reflection[1], 0.0);
    EXPECT_TRUE(std::isnan(prediction.gainDb));
}

TEST(LevinsonDurbin, TooFewLagsAreRefused) {
    // Order 2 needs the lags 0, 1 and 2, and only two values are given.
    EXPECT_THROW(levinsonDurbin(std::vector<double>{1.0, 0.5}, 2), std::invalid_argument);
}

TEST(Analysis, EachFrameIsTheWindowedFramesOwnAnalysis) {
    const unsigned seed = std::random_device{}();
    std::mt19937_64 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::vector<double> x = makeSignal(signalCases[1], random, 103);
    // Frames start at 0, 25, 50, 75 and 100, so neighbours overlap by 15 samples and the last one
    // holds only 3 samples of the signal.
    const Framing framing{40, 25};
    const Analysis analysis = analyze(x, 6, Window::hamming, framing);
    ASSERT_EQ(analysis.frames.size(), 5u);  // ceil(103 / 25)
    const std::vector<double> window = makeWindow(Window::hamming, 40);
    for (std::size_t i = 0; i < analysis.frames.size(); ++i) {
        std::vector<double> frame(40, 0.0);
        // Stops at the end of the signal; the rest of the frame stays zero, as in the last two
        // frames here.
        for (std::size_t n = 0; n < 40 && i * 25 + n < x.size(); ++n) {
            frame[n] = x[i * 25 + n] * window[n];
        }
        const Prediction expected = levinsonDurbin(autocorrelation(frame, 6), 6);
        // No tolerance: analyze has to arrive at the very same doubles as windowing,
        // autocorrelation and recursion done separately.
        EXPECT_EQ(analysis.frames[i].reflection, expected.reflection) << "frame " << i;
        EXPECT_EQ(analysis.frames[i].gainDb, expected.gainDb) << "frame " << i;
    }
    // No framing: one frame, the whole signal with a rectangular window.
    const Analysis whole = analyze(x, 6, Window::rectangular, Framing{});
    ASSERT_EQ(whole.frames.size(), 1u);
    EXPECT_EQ(whole.frames[0].reflection, levinsonDurbin(autocorrelation(x, 6), 6).reflection);
}

}  // namespace
