// Sets of values (coefficients, polynomials, a signal) as the command reads and
// writes them: one vector, or a table with one set per row (one per frame).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tarvolin/host/arrays.h"

namespace tarvolin::cli {

using ValueSets = std::vector<std::vector<double>>;

// The real values of `array` given to `option`: with `perRow`, one set per row
// of a two-dimensional array; otherwise one set from a vector (a column or a
// row). A UsageError names the option.
ValueSets readValueSets(const std::string& option, const HostArray& array, bool perRow);

// The sets as a column (one set, !perRow) or as a table of one row per set;
// every set must have `width` values.
HostArrayPtr valueSetArray(const ValueSets& sets, std::size_t width, bool perRow);

}  // namespace tarvolin::cli
