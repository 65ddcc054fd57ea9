/*
 * Thin helpers over the host's array functions that copy out an array's shape, classify it, print
 * it and create new arrays.
 */
#include "array_view.h"

namespace tarvolin::cli {

std::vector<std::size_t> dimensionsOf(const HostArray& array) {
    const std::size_t* dims = haGetDimensions(&array);
    return std::vector<std::size_t>(dims, dims + array.dimCount);
}

std::size_t elementCount(const HostArray& array) {
    return haGetNumberOfElements(&array);
}

bool isComplex(const HostArray& array) {
    return haIsComplex(&array);
}

bool isVector(const HostArray& array) {
    std::size_t longer = 0;
    // Only sizes above 1 count, so an empty 0x5 array passes as a vector, while 2x5 does not.
    for (std::size_t size : dimensionsOf(array)) longer += size > 1 ? 1 : 0;
    return longer <= 1;
}

std::string dimensionsText(const HostArray& array) {
    std::string text;
    for (std::size_t size : dimensionsOf(array)) {
        if (!text.empty()) text += 'x';
        text += std::to_string(size);
    }
    return text;
}

HostArrayPtr makeArray(std::vector<std::size_t> dims, bool complex) {
    // The host pads the dimension list to two entries.
    return makeDoubleArray(dims, complex);
}

}  // namespace tarvolin::cli
