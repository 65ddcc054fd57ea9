// .npy files of every NumPy numeric type, any number of dimensions.
//
// Reading accepts bool, int8 to int64, uint8 to uint64, float16, float32,
// float64, complex64 and complex128, little- or big-endian, in C or Fortran
// order, header versions 1.0 to 3.0, and gives a host array of doubles in the
// host's column-major order; a 1-D array becomes a column and a 0-D one a 1-by-1
// array. Every value is converted exactly: integers are read as their integer
// values, and an integer that a double cannot hold (beyond 2^53 in magnitude and
// not a multiple of the spacing there) is an error naming its element, never a
// rounded value. Writing gives little-endian Fortran-order float64 or
// complex128 with the host array's shape, in a version 1.0 header when it fits
// in 1.0's 16-bit header length and a version 2.0 header otherwise. Errors are
// UsageError naming the file.
#pragma once

#include <string>
#include <string_view>

#include "tarvolin/host/arrays.h"

namespace tarvolin::cli {

HostArrayPtr readNpy(const std::string& path);
// The bytes of a .npy file that came from `name` (a path, or standard input).
HostArrayPtr parseNpy(std::string_view bytes, const std::string& name);

void writeNpy(const std::string& path, const HostArray& array);
std::string formatNpy(const HostArray& array);

// Whether `bytes` start with the .npy magic string.
bool looksLikeNpy(std::string_view bytes);

}  // namespace tarvolin::cli
