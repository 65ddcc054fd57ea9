/*
 * Compares two arrays element by element and prints the result as text. The ranged measureError
 * does all the arithmetic; the whole-array form and measureChannels only choose its range, relying
 * on columns being stored one after another. formatMetrics takes pooled figures and, for several
 * channels, the separate ones, which must come from the same comparison for its sample count to be
 * right.
 */
#include "error_metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "array_view.h"

namespace tarvolin::cli {
namespace {

// Real arrays have no imaginary data to read, so they must be caught here before indexing.
double imaginaryAt(const HostArray& array, std::size_t at) {
    return isComplex(array) ? array.imagData[at] : 0.0;
}

std::string decimal(double value, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

ErrorMetrics measureError(const HostArray& y, const HostArray& reference, std::size_t first,
                          std::size_t count) {
    ErrorMetrics metrics;
    // With a count of 0 the figures stay at their zero defaults, and formatMetrics uses that count
    // to print a message in their place.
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
    // Errors of 3 and 4 against references 10 and 0 give noise 25 and signal 100: the rms is
    // sqrt(12.5) = 3.54 and the SNR 10 log10(4) = 6.02 dB.
    metrics.rmsError = std::sqrt(noise / static_cast<double>(metrics.count));
    // A perfect match would divide by zero, and 0/0 for a silent reference, so it is set to
    // infinity outright. NaN noise fails this test and carries through to a NaN SNR.
    if (noise == 0.0) {
        metrics.snrDb = INFINITY;
    } else {
        metrics.snrDb = 10.0 * std::log10(signal / noise);
    }
    return metrics;
}

ErrorMetrics measureError(const HostArray& y, const HostArray& reference) {
    // The shorter length bounds the range so that neither array is read past its end.
    return measureError(y, reference, 0, std::min(elementCount(y), elementCount(reference)));
}

std::vector<ErrorMetrics> measureChannels(const HostArray& y, const HostArray& reference,
                                          std::size_t channels) {
    const std::size_t rows = dimensionsOf(y).front();
    std::vector<ErrorMetrics> result;
    for (std::size_t c = 0; c < channels; ++c) {
        // Column c fills elements c x rows up to (c + 1) x rows: with 100 rows, channel 2 is 200
        // to 299.
        result.push_back(measureError(y, reference, c * rows, rows));
    }
    return result;
}

std::string formatMetrics(const ErrorMetrics& metrics, unsigned referencePrecision,
                          const std::vector<ErrorMetrics>& channels) {
    std::string text =
        "compare: Y against exact arithmetic at " + std::to_string(referencePrecision) + " bits\n";
    if (metrics.count == 0) return text + "  no samples to compare\n";
    // The pooled count covers all channels, so 300 values in 3 channels are reported as 100
    // samples each.
    const std::size_t samples =
        channels.size() > 1 ? metrics.count / channels.size() : metrics.count;
    text += "  samples        " + std::to_string(samples) +
            (channels.size() > 1 ? " in each of " + std::to_string(channels.size()) + " channels"
                                 : std::string()) +
            "\n";
    text += "  max abs error  " + decimal(metrics.maxAbsError, "%.6g") + "\n";
    text += "  rms error      " + decimal(metrics.rmsError, "%.6g") + "\n";
    text += "  snr            " + decimal(metrics.snrDb, "%.2f") + " dB\n";
    if (channels.size() > 1) {
        text += "  channel  max abs error    rms error        snr\n";
        for (std::size_t c = 0; c < channels.size(); ++c) {
            char line[128];
            // The field widths line up with the heading above; change the two together.
            std::snprintf(line, sizeof line, "  %7zu  %13.6g  %11.6g  %6.2f dB\n", c,
                          channels[c].maxAbsError, channels[c].rmsError, channels[c].snrDb);
            text += line;
        }
    }
    return text;
}

}  // namespace tarvolin::cli
