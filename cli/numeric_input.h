// A numeric input as the user gives it: a .npy file, a .csv or .txt table, or
// an inline comma-separated list (a column).
#pragma once

#include <string>

#include "tarvolin/host/arrays.h"

namespace tarvolin::cli {

// Reads `value`, given to `option`; a UsageError names the option.
HostArrayPtr loadNumericInput(const std::string& option, const std::string& value);

}  // namespace tarvolin::cli
