// How far one result lies from a reference result of the same shape.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tarvolin/host/arrays.h"

namespace tarvolin::cli {

struct ErrorMetrics {
    std::size_t count = 0;     // elements compared
    double maxAbsError = 0.0;  // largest |y - reference| (complex modulus)
    double rmsError = 0.0;     // sqrt(mean |y - reference|^2)
    double snrDb = 0.0;        // 10 log10(sum |reference|^2 / sum |y - reference|^2)
};

// Real arrays count as complex ones with zero imaginary parts.
ErrorMetrics measureError(const HostArray& y, const HostArray& reference);

// The same over elements [first, first + count) of both arrays: one channel.
ErrorMetrics measureError(const HostArray& y, const HostArray& reference, std::size_t first,
                          std::size_t count);

// Each of the first `channels` columns of `y` (rows = its first dimension).
std::vector<ErrorMetrics> measureChannels(const HostArray& y, const HostArray& reference,
                                          std::size_t channels);

// The pooled figures; with more than one channel, a line per channel follows.
// `samples` counts samples (rows), not values.
std::string formatMetrics(const ErrorMetrics& metrics, unsigned referencePrecision,
                          const std::vector<ErrorMetrics>& channels = {});

}  // namespace tarvolin::cli
