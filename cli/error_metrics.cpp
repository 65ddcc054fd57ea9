#include "error_metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "array_view.h"

namespace tarvolin::cli {
namespace {

double imaginaryAt(const HostArray& array, std::size_t at) {
    return isComplex(array) ? array.imagData[at] : 0.0;
}

std::string decimal(double value, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

ErrorMetrics measureError(const HostArray& y, const HostArray& reference) {
    ErrorMetrics metrics;
    metrics.count = std::min(elementCount(y), elementCount(reference));
    double signal = 0.0;
    double noise = 0.0;
    for (std::size_t n = 0; n < metrics.count; ++n) {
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

std::string formatMetrics(const ErrorMetrics& metrics, unsigned referencePrecision) {
    std::string text =
        "compare: Y against exact arithmetic at " + std::to_string(referencePrecision) + " bits\n";
    if (metrics.count == 0) return text + "  no samples to compare\n";
    text += "  samples        " + std::to_string(metrics.count) + "\n";
    text += "  max abs error  " + decimal(metrics.maxAbsError, "%.6g") + "\n";
    text += "  rms error      " + decimal(metrics.rmsError, "%.6g") + "\n";
    text += "  snr            " + decimal(metrics.snrDb, "%.2f") + " dB\n";
    return text;
}

}  // namespace tarvolin::cli
