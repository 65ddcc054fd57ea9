// How far one result lies from a reference result of the same shape.
#pragma once

#include <cstddef>
#include <vector>

#include "tarvolin/host/arrays.h"
#include "tarvolin/platform/api.h"

namespace tarvolin {

struct ErrorMetrics {
    std::size_t count = 0;     // elements compared
    double maxAbsError = 0.0;  // largest |y - reference| (complex modulus)
    double rmsError = 0.0;     // sqrt(mean |y - reference|^2)
    double snrDb = 0.0;        // 10 log10(sum |reference|^2 / sum |y - reference|^2)
};

// Real arrays count as complex ones with zero imaginary parts.
TARVOLIN_API ErrorMetrics measureError(const HostArray& y, const HostArray& reference);

// The same over elements [first, first + count) of both arrays: one channel.
TARVOLIN_API ErrorMetrics measureError(const HostArray& y, const HostArray& reference,
                                       std::size_t first, std::size_t count);

// Each of the first `channels` columns of `y` (rows = its first dimension).
TARVOLIN_API std::vector<ErrorMetrics> measureChannels(const HostArray& y,
                                                       const HostArray& reference,
                                                       std::size_t channels);

}  // namespace tarvolin
