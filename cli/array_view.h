// Reading the shape and complexity of a host array, as the front end sees it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tarvolin/host/arrays.h"

namespace tarvolin::cli {

std::vector<std::size_t> dimensionsOf(const HostArray& array);
std::size_t elementCount(const HostArray& array);
bool isComplex(const HostArray& array);

// At most one dimension longer than 1: a row, a column, or one element.
bool isVector(const HostArray& array);

// The dimensions alone, as messages show them: "310x12".
std::string dimensionsText(const HostArray& array);

// A new real or complex double array of that shape (at least two dimensions;
// fewer are padded with 1).
HostArrayPtr makeArray(std::vector<std::size_t> dims, bool complex);

}  // namespace tarvolin::cli
