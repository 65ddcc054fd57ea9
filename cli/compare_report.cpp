#include "compare_report.h"

#include <cstdio>

namespace tarvolin::cli {
namespace {

std::string decimal(double value, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::string formatMetrics(const ErrorMetrics& metrics, unsigned referencePrecision,
                          const std::vector<ErrorMetrics>& channels) {
    std::string text =
        "compare: Y against exact arithmetic at " + std::to_string(referencePrecision) + " bits\n";
    if (metrics.count == 0) return text + "  no samples to compare\n";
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
            std::snprintf(line, sizeof line, "  %7zu  %13.6g  %11.6g  %6.2f dB\n", c,
                          channels[c].maxAbsError, channels[c].rmsError, channels[c].snrDb);
            text += line;
        }
    }
    return text;
}

}  // namespace tarvolin::cli
