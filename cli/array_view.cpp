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

HostArrayPtr makeArray(std::vector<std::size_t> dims, bool complex) {
    // The host pads the dimension list to two entries.
    return makeDoubleArray(dims, complex);
}

}  // namespace tarvolin::cli
