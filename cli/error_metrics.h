// How far one result lies from a reference result of the same shape.
#pragma once

#include <cstddef>
#include <string>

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

std::string formatMetrics(const ErrorMetrics& metrics, unsigned referencePrecision);

}  // namespace tarvolin::cli
