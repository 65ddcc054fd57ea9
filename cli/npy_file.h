// .npy files of float64 or complex128, any number of dimensions.
//
// Reading accepts little- and big-endian data in C or Fortran order and gives a
// host array in the host's column-major order; a 1-D array becomes a column and
// a 0-D one a 1-by-1 array. Writing gives little-endian Fortran-order data with
// the host array's shape. Errors are UsageError naming the file.
#pragma once

#include <string>

#include "tarvolin/host/arrays.h"

namespace tarvolin::cli {

HostArrayPtr readNpy(const std::string& path);
void writeNpy(const std::string& path, const HostArray& array);

}  // namespace tarvolin::cli
