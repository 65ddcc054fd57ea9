// The figures of filter --compare as the command prints them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frame_lengths.h"
#include "tarvolin/host/error_metrics.h"

namespace tarvolin::cli {

// The pooled figures; with more than one channel, a line per channel follows.
// `samples` counts samples (rows), not values.
std::string formatMetrics(const ErrorMetrics& metrics, unsigned referencePrecision,
                          const std::vector<ErrorMetrics>& channels = {});
// The same against what `against` names ("r.wav", "exact arithmetic at 256 bits").
std::string formatMetrics(const ErrorMetrics& metrics, const std::string& against,
                          const std::vector<ErrorMetrics>& channels);

// Framewise: the framing, the segmental SNR over the active frames and the
// worst of them; its time where X has a sample rate.
std::string formatFrameMetrics(const FrameErrorMetrics& frames,
                               const std::optional<FrameLengths>& framing);

}  // namespace tarvolin::cli
