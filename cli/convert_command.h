// `tarvolin convert`: reflection coefficients to the prediction-error polynomial
// (step-up) and back (step-down).
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "output_format.h"

namespace tarvolin::cli {

struct ConvertOptions {
    std::optional<std::string> reflection;  // -k: convert to the polynomial a
    std::optional<std::string> polynomial;  // -a: convert to the coefficients k
    bool frames = false;                    // one set per row instead of one vector
    std::optional<std::string> outDirectory;
    OutputFormat format = OutputFormat::npy;
};

int runConvert(const ConvertOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tarvolin::cli
