// Working arrays into new host double arrays, owned by the caller until stored
// in an output slot.
#pragma once

#include <cstdint>

#include "arith/complex_number.h"
#include "tarvolin/platform/host_array.h"

namespace tarvolin {

// An m x n matrix, complex even when every imaginary part is zero.
HostArray* complexNumbersToMatrix(const complexNumber* elements, std::int32_t m, std::int32_t n);
HostArray* numbersToMatrix(const number* elements, std::int32_t m, std::int32_t n);

// An array of the given shape, filled with as many elements as it holds.
HostArray* complexNumbersToArray(const complexNumber* elements, std::int32_t dimCount,
                                 const std::int32_t* dims);
HostArray* numbersToArray(const number* elements, std::int32_t dimCount, const std::int32_t* dims);

// The same conversions chosen by element type, for the generic drivers.
inline HostArray* elementsToMatrix(const complexNumber* elements, std::int32_t m, std::int32_t n) {
    return complexNumbersToMatrix(elements, m, n);
}
inline HostArray* elementsToMatrix(const number* elements, std::int32_t m, std::int32_t n) {
    return numbersToMatrix(elements, m, n);
}
inline HostArray* elementsToArray(const complexNumber* elements, std::int32_t dimCount,
                                  const std::int32_t* dims) {
    return complexNumbersToArray(elements, dimCount, dims);
}
inline HostArray* elementsToArray(const number* elements, std::int32_t dimCount,
                                  const std::int32_t* dims) {
    return numbersToArray(elements, dimCount, dims);
}

}  // namespace tarvolin
