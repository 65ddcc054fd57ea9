// Outputs shown on the terminal when no --out directory is given.
#pragma once

#include <cstddef>
#include <string>

#include "tarvolin/host/arrays.h"

namespace tarvolin::cli {

// Arrays of at most this many elements are printed in full.
inline constexpr std::size_t printLimit = 64;

// "name: 3x2 real" then, when small, one line per row (rows are the first
// dimension, columns all the others), each value in its shortest exact text.
std::string formatOutput(const std::string& name, const HostArray& array);

std::string shapeText(const HostArray& array);

}  // namespace tarvolin::cli
