// The --stats table: what each of the six quantizers saw during the run.
#pragma once

#include <string>

#include "tarvolin/host/quantizer_set.h"

namespace tarvolin::cli {

// One line per role: role, describe(), calls, overflows, underflows, min, max.
// A role given as same:ROLE says so and shows the shared object's totals. A
// coefficient format's quantizer, when given, is the last line ("coefficient").
std::string formatStats(const QuantizerSet& set, const Quantizer* coefficients = nullptr);

}  // namespace tarvolin::cli
