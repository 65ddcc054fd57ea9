/*
 * Turns a caller's dimension list into the one an array stores, and multiplies such lists out. The
 * size limit is enforced once, at creation, which is why productOf can multiply without checking.
 */
#include "array_shape.h"

#include <string>

#include "tarvolin/host/arrays.h"
#include "tarvolin/host/error.h"

namespace {

[[noreturn]] void throwTooLarge(const std::vector<std::size_t>& dims) {
    std::string text = "array of ";
    for (std::size_t i = 0; i < dims.size(); ++i) {
        if (i != 0) text += " x ";
        text += std::to_string(dims[i]);
    }
    throw HostError(text + " elements is too large");
}

// The limit applies to the product of the nonzero dimensions, so that every
// partial product (haGetN among them) fits as well, even for an empty array.
void checkElementCount(const std::vector<std::size_t>& dims) {
    std::size_t count = 1;
    for (std::size_t size : dims) {
        if (size == 0) continue;
        // Dividing the limit avoids the overflow that multiplying first could cause. count starts
        // at 1 and skips zeros, so it is never a zero divisor.
        if (size > haMaxElements / count) throwTooLarge(dims);
        count *= size;
    }
}

}  // namespace

std::vector<std::size_t> normalizedDimensions(std::int32_t dimCount, const std::size_t* dims) {
    if (dimCount < 0) {
        throw HostError("a dimension count of " + std::to_string(dimCount) + " is negative");
    }
    if (dimCount > 0 && dims == nullptr) throw HostError("the dimension list is missing");
    std::vector<std::size_t> result(dims, dims + dimCount);
    // A single 5 becomes 5 x 1, and an empty list becomes 1 x 1.
    if (result.size() < 2) result.resize(2, 1);
    checkElementCount(result);
    return result;
}

std::size_t productOf(const std::size_t* first, const std::size_t* last) {
    // An empty range gives 1.
    std::size_t product = 1;
    for (; first != last; ++first) product *= *first;
    return product;
}

std::vector<std::size_t> haCheckedDimensions(const std::vector<std::size_t>& dims) {
    return normalizedDimensions(static_cast<std::int32_t>(dims.size()), dims.data());
}
