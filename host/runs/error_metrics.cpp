#include "tarvolin/host/error_metrics.h"

#include <algorithm>
#include <cmath>

namespace tarvolin {
namespace {

double imaginaryAt(const HostArray& array, std::size_t at) {
    return haIsComplex(&array) ? array.imagData[at] : 0.0;
}

}  // namespace

ErrorMetrics measureError(const HostArray& y, const HostArray& reference, std::size_t first,
                          std::size_t count) {
    ErrorMetrics metrics;
    metrics.count = count;
    double signal = 0.0;
    double noise = 0.0;
    for (std::size_t n = first; n < first + count; ++n) {
        double error = std::hypot(y.realData[n] - reference.realData[n],
                                  imaginaryAt(y, n) - imaginaryAt(reference, n));
        // Once a sample is NaN the maximum stays NaN, as the sums do.
        if (std::isnan(error) || error > metrics.maxAbsError) metrics.maxAbsError = error;
        noise += error * error;
        signal += std::pow(std::hypot(reference.realData[n], imaginaryAt(reference, n)), 2);
    }
    if (metrics.count == 0) return metrics;
    metrics.rmsError = std::sqrt(noise / static_cast<double>(metrics.count));
    if (noise == 0.0) {
        metrics.snrDb = INFINITY;
    } else {
        metrics.snrDb = 10.0 * std::log10(signal / noise);
    }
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

}  // namespace tarvolin
