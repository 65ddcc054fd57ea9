/*
 * Turns error figures that were measured elsewhere into indented lines of text for the terminal.
 * The overload that takes a precision words it as the name of the reference and hands over to the
 * one that takes a name, so both print the same layout. The framewise figures form a separate
 * block in the same column layout, so a caller can print it straight after the pooled one.
 */
#include "compare_report.h"

#include <cstdio>

namespace tarvolin::cli {
namespace {

// `format` must consume exactly one double. Text beyond 63 characters would be cut off, not
// overrun the buffer.
std::string decimal(double value, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::string formatMetrics(const ErrorMetrics& metrics, unsigned referencePrecision,
                          const std::vector<ErrorMetrics>& channels) {
    return formatMetrics(
        metrics, "exact arithmetic at " + std::to_string(referencePrecision) + " bits", channels);
}

std::string formatMetrics(const ErrorMetrics& metrics, const std::string& against,
                          const std::vector<ErrorMetrics>& channels) {
    std::string text = "compare: Y against " + against + "\n";
    if (metrics.count == 0) return text + "  no samples to compare\n";
    // The pooled count is in values over all channels, so 2000 values in 2 channels print as 1000
    // samples in each.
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

std::string formatFrameMetrics(const FrameErrorMetrics& frames,
                               const std::optional<FrameLengths>& framing) {
    std::size_t active = 0;
    for (bool counted : frames.active) active += counted ? 1 : 0;
    std::string text;
    if (framing) text += "  framewise      " + framing->describe() + "\n";
    text += "  segmental snr  " + decimal(frames.segmentalSnrDb, "%.2f") + " dB over " +
            std::to_string(active) + " of " + std::to_string(frames.snrDb.size()) + " frames of " +
            std::to_string(frames.frameLength) + " samples\n";
    // Without an active frame there is no worst frame to name, so its line is left out.
    if (active == 0) return text;
    // Frames and samples count from 0: worst frame 3 with frames of 256 samples starts at sample
    // 768, which at a rate of 8000 is printed as 0.096 s.
    const std::size_t start = frames.worstFrame * frames.frameLength;
    std::string time;  // where X has a sample rate
    if (framing && framing->rate) {
        time = ", " + decimal(static_cast<double>(start) / framing->rate.value(), "%.4g") + " s";
    }
    text += "  worst frame    " + std::to_string(frames.worstFrame) + " (sample " +
            std::to_string(start) + time + "): " + decimal(frames.worstFrameSnrDb, "%.2f") +
            " dB\n";
    return text;
}

}  // namespace tarvolin::cli
