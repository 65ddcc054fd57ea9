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
    return (array.flags & haComplexFlag) != 0 && array.imagData != nullptr;
}

HostArrayPtr makeArray(std::vector<std::size_t> dims, bool complex) {
    while (dims.size() < 2) dims.push_back(1);
    return makeDoubleArray(dims, complex);
}

}  // namespace tarvolin::cli
