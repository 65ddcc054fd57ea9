/*
 * Compares an output with a reference over a range, per channel or per frame, all through one
 * accumulator of squared sums and largest error. Channels are consecutive columns, so both arrays
 * need the same row count for the offsets to match. The frame path takes two passes: the first
 * measures each frame and finds the loudest, the second averages and ranks only the frames loud
 * enough against that one.
 */
#include "tarvolin/host/error_metrics.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tarvolin {
namespace {

double imaginaryAt(const HostArray& array, std::size_t at) {
    // A real array counts as having zero imaginary parts, so a real and a complex array can be
    // compared.
    return haIsComplex(&array) ? array.imagData[at] : 0.0;
}

// The sums of squares over elements [first, first + count), added to those
// already there, and the largest error.
struct Energies {
    double signal = 0.0;
    double noise = 0.0;
    double maxAbsError = 0.0;

    void add(const HostArray& y, const HostArray& reference, std::size_t first, std::size_t count) {
        for (std::size_t n = first; n < first + count; ++n) {
            double error = std::hypot(y.realData[n] - reference.realData[n],
                                      imaginaryAt(y, n) - imaginaryAt(reference, n));
            // Once a sample is NaN the maximum stays NaN, as the sums do.
            if (std::isnan(error) || error > maxAbsError) maxAbsError = error;
            noise += error * error;
            signal += std::pow(std::hypot(reference.realData[n], imaginaryAt(reference, n)), 2);
        }
    }

    // Without noise the ratio is infinite, even for a silent signal; a silent signal with noise
    // gives minus infinity.
    double snrDb() const { return noise == 0.0 ? INFINITY : 10.0 * std::log10(signal / noise); }
};

}  // namespace

ErrorMetrics measureError(const HostArray& y, const HostArray& reference, std::size_t first,
                          std::size_t count) {
    ErrorMetrics metrics;
    metrics.count = count;
    Energies sums;
    sums.add(y, reference, first, count);
    metrics.maxAbsError = sums.maxAbsError;
    // An empty range would divide 0 by 0 below, so rmsError and snrDb keep their initial values.
    if (metrics.count == 0) return metrics;
    metrics.rmsError = std::sqrt(sums.noise / static_cast<double>(metrics.count));
    metrics.snrDb = sums.snrDb();
    return metrics;
}

ErrorMetrics measureError(const HostArray& y, const HostArray& reference) {
    return measureError(y, reference, 0,
                        std::min(haGetNumberOfElements(&y), haGetNumberOfElements(&reference)));
}

std::vector<ErrorMetrics> measureChannels(const HostArray& y, const HostArray& reference,
                                          std::size_t channels) {
    const std::size_t rows = haGetDimensions(&y)[0];
    std::vector<ErrorMetrics> result;
    for (std::size_t c = 0; c < channels; ++c) {
        result.push_back(measureError(y, reference, c * rows, rows));
    }
    return result;
}

FrameErrorMetrics measureFrames(const HostArray& y, const HostArray& reference,
                                std::size_t frameLength, std::size_t channels) {
    if (frameLength == 0) throw std::invalid_argument("the frame length must be at least 1");
    const std::size_t rows = haGetDimensions(&y)[0];
    // Rounds up: 10 rows in frames of 4 give 3 frames, the last holding 2 rows. Zero rows still
    // give one empty frame.
    const std::size_t frameCount = std::max<std::size_t>(1, (rows + frameLength - 1) / frameLength);
    FrameErrorMetrics metrics;
    metrics.frameLength = frameLength;
    std::vector<double> loudness;
    double loudest = 0.0;
    for (std::size_t i = 0; i < frameCount; ++i) {
        const std::size_t first = std::min(i * frameLength, rows);
        const std::size_t length = std::min(frameLength, rows - first);
        Energies sums;
        for (std::size_t c = 0; c < channels; ++c) sums.add(y, reference, c * rows + first, length);
        metrics.snrDb.push_back(sums.snrDb());
        const std::size_t values = length * channels;
        // A mean per value, so that a short last frame compares fairly with full ones.
        loudness.push_back(values == 0 ? 0.0 : sums.signal / static_cast<double>(values));
        // std::max keeps loudest when the new value is NaN, so a NaN in the reference makes only
        // its own frame inactive.
        loudest = std::max(loudest, loudness.back());
    }
    const double threshold = loudest * std::pow(10.0, -activeFrameRangeDb / 10.0);
    double clampedSum = 0.0;
    std::size_t counted = 0;
    metrics.worstFrameSnrDb = NAN;
    for (std::size_t i = 0; i < frameCount; ++i) {
        // The first test matters for an all-zero reference: the threshold is then 0, and every
        // silent frame would pass the second.
        metrics.active.push_back(loudest > 0.0 && loudness[i] >= threshold);
        if (!metrics.active[i]) continue;
        const double snr = metrics.snrDb[i];
        // NaN (a NaN in Y) is no number to clamp: it carries into the mean.
        clampedSum += std::isnan(snr) ? snr : std::clamp(snr, segmentalFloorDb, segmentalCeilingDb);
        ++counted;
        // The first NaN frame is the worst of all, as nothing ranks above it.
        const bool worse = std::isnan(snr) || snr < metrics.worstFrameSnrDb;
        if (counted == 1 || (!std::isnan(metrics.worstFrameSnrDb) && worse)) {
            metrics.worstFrame = i;
            metrics.worstFrameSnrDb = snr;
        }
    }
    // With no active frame there is nothing to average, and the result is NaN.
    metrics.segmentalSnrDb = counted == 0 ? NAN : clampedSum / static_cast<double>(counted);
    return metrics;
}

}  // namespace tarvolin
