// The autocorrelation method: windowed frames, their autocorrelation and the
// Levinson-Durbin recursion.
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "step_up.h"
#include "tarvolin/host/lpc.h"

namespace tarvolin::lpc {
namespace {

// Turns a signal into reflection coefficients and a prediction polynomial for each frame. analyze
// checks the request, cuts and windows each frame, takes its autocorrelation and passes the lags
// to levinsonDurbin, which raises the order one stage at a time. Non-finite lags are stopped
// between those two steps. predictionGainDb measures a given polynomial against the same kind of
// lags, and both routes turn the remaining error into decibels in gainOf.
bool allFinite(const std::vector<double>& values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

std::string ofFrame(const Framing& framing, std::size_t index) {
    if (framing.frame == 0) return "of the signal";
    const std::size_t start = index * framing.hop;
    return "of frame " + std::to_string(index) + " (samples " + std::to_string(start) + " to " +
           std::to_string(start + framing.frame - 1) + ")";
}

// Silence is tested first: its error is zero too and would otherwise give an infinite gain. An
// error of 0.75 with r0 = 1 gives about 1.25 dB.
double gainOf(double r0, double error) {
    if (r0 == 0.0) return 0.0;
    if (std::isnan(error)) return std::numeric_limits<double>::quiet_NaN();
    if (error <= 0.0) return std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(r0 / error);
}

}  // namespace

AnalysisError::AnalysisError(const std::string& message) : std::domain_error(message) {}
AnalysisError::~AnalysisError() = default;

void checkAnalysis(std::size_t sampleCount, std::size_t order, const Framing& framing) {
    checkFraming(framing);
    if (sampleCount == 0) throw std::invalid_argument("the signal is empty");
    if (framing.frame > sampleCount) {
        throw std::invalid_argument("a frame of " + std::to_string(framing.frame) +
                                    " samples is longer than the signal (" +
                                    std::to_string(sampleCount) +
                                    " samples); without a frame length the whole signal is "
                                    "one frame");
    }
    if (order > maxOrder) {
        throw std::invalid_argument("order " + std::to_string(order) + " is above " +
                                    std::to_string(maxOrder) + ", the largest taken");
    }
}

// From this order on, the highest lag has no pair of samples left in the frame and is zero.
// checkAnalysis does not refuse such an order.
bool orderReachesFrameLength(std::size_t sampleCount, std::size_t order, const Framing& framing) {
    return order >= (framing.frame == 0 ? sampleCount : framing.frame);
}

std::vector<double> autocorrelation(std::span<const double> x, std::size_t maxLag) {
    std::vector<double> r(maxLag + 1, 0.0);
    // Lags at or beyond the length keep their zero. For x = 1, 2, 3 and maxLag 3 the result is 14,
    // 8, 3, 0.
    for (std::size_t lag = 0; lag <= maxLag && lag < x.size(); ++lag) {
        double sum = 0.0;
        for (std::size_t n = 0; n + lag < x.size(); ++n) sum += x[n] * x[n + lag];
        r[lag] = sum;
    }
    return r;
}

Prediction levinsonDurbin(std::span<const double> r, std::size_t order) {
    if (r.size() < order + 1) {
        throw std::invalid_argument("order " + std::to_string(order) + " needs " +
                                    std::to_string(order + 1) + " autocorrelation lags, got " +
                                    std::to_string(r.size()));
    }
    Prediction result;
    result.autocorrelation.assign(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(order + 1));
    result.reflection.assign(order, 0.0);
    result.polynomial = {1.0};
    // A silent frame would divide by zero below; it gets zero reflection coefficients and the
    // polynomial 1, 0, ..., 0.
    if (r[0] == 0.0) {
        result.polynomial.resize(order + 1, 0.0);
        return result;
    }
    double error = r[0];
    for (std::size_t i = 0; i < order; ++i) {
        double acc = r[i + 1];
        // Correlates the current polynomial with the lags to find what order i leaves unpredicted.
        // For r = 1, 0.5, 0.25 the first k is -0.5 and the error 0.75; then acc = 0.25 - 0.5 * 0.5
        // = 0, so the second k is zero.
        for (std::size_t j = 1; j <= i; ++j) acc += result.polynomial[j] * r[i + 1 - j];
        const double k = -acc / error;
        result.reflection[i] = k;
        // Changes the polynomial in place, so it must follow the sum above, which needs the
        // coefficients of the previous order.
        appendStage(result.polynomial, k);
        error *= 1.0 - k * k;
        // Written as a negation so that a NaN k also counts as unstable. The failing k stays in
        // the result, and later reflection coefficients remain zero.
        if (!(std::abs(k) < 1.0)) {
            result.stable = false;
            break;
        }
    }
    // After an early stop the polynomial is shorter than asked for; zeros bring it to order + 1
    // entries.
    result.polynomial.resize(order + 1, 0.0);
    result.gainDb = gainOf(r[0], error);
    return result;
}

// Works for any polynomial, not just the optimal one for these lags, so it takes the full
// quadratic form instead of the recursion's error.
double predictionGainDb(std::span<const double> r, std::span<const double> a) {
    if (r.size() < a.size()) {
        throw std::invalid_argument("a polynomial of order " + std::to_string(a.size() - 1) +
                                    " needs " + std::to_string(a.size()) +
                                    " autocorrelation lags, got " + std::to_string(r.size()));
    }
    double error = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The lag is |i - j|. With a = 1, -0.5 and r = 1, 0.5 the sum is 1 - 0.25 - 0.25 + 0.25 =
        // 0.75, the error the recursion finds.
        for (std::size_t j = 0; j < a.size(); ++j) error += a[i] * a[j] * r[i > j ? i - j : j - i];
    }
    return gainOf(r.empty() ? 0.0 : r[0], error);
}

Analysis analyze(std::span<const double> signal, std::size_t order, Window window,
                 const Framing& framing) {
    checkAnalysis(signal.size(), order, framing);
    Analysis analysis;
    analysis.order = order;
    analysis.framing = framing;
    const std::size_t count = frameCount(signal.size(), framing);
    const std::size_t length = framing.frame == 0 ? signal.size() : framing.frame;
    const std::vector<double> weights = makeWindow(window, length);
    std::vector<double> frame(length);
    analysis.frames.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t start = framing.frame == 0 ? 0 : i * framing.hop;
        for (std::size_t n = 0; n < length; ++n) {
            // A frame that runs past the end of the signal is filled with zeros, and the window
            // keeps its full length.
            const double sample = start + n < signal.size() ? signal[start + n] : 0.0;
            frame[n] = sample * weights[n];
        }
        const std::vector<double> r = autocorrelation(frame, order);
        // Must come before the recursion, which would report NaN lags as an unstable frame instead
        // of an error.
        if (!allFinite(r)) {
            throw AnalysisError("the autocorrelation " + ofFrame(framing, i) +
                                " is not finite, so it has no reflection coefficients (a sample "
                                "is NaN or infinite, or the samples are too large to square: "
                                "beyond about 1e154)");
        }
        analysis.frames.push_back(levinsonDurbin(r, order));
    }
    return analysis;
}

}  // namespace tarvolin::lpc
