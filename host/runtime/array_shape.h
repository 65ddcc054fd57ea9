// Normalising and checking the dimension list of a new host array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The dimension list an array of these dimensions keeps: at least two entries,
// fewer padded with trailing 1s, more kept as given. Throws HostError for a
// negative count, a missing list, or more elements than haMaxElements.
std::vector<std::size_t> normalizedDimensions(std::int32_t dimCount, const std::size_t* dims);

// Product of the dimensions in [first, last); the caller guarantees that it fits.
std::size_t productOf(const std::size_t* first, const std::size_t* last);
