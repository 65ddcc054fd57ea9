/*
 * Copies working elements into newly created host double arrays, converting each part to a double.
 * The element type fixes at compile time both the complexity requested from the host and the
 * storeToHost overload that fill uses. The matrix and N-dimensional forms differ only in how they
 * create the array and learn its element count.
 */
#include "arith/to_host_array.h"

#include <cstddef>
#include <type_traits>
#include <vector>

namespace tarvolin {
namespace {

void storeToHost(const number& element, HostArray* target, std::size_t k) {
    target->realData[k] = element.todouble();
}

void storeToHost(const complexNumber& element, HostArray* target, std::size_t k) {
    // Writes through imagData, so the target must be complex; complexityOf ensures that by
    // requesting a complex array for this element type.
    target->realData[k] = element.real.todouble();
    target->imagData[k] = element.imag.todouble();
}

template <class Element>
constexpr int complexityOf() {
    return std::is_same_v<Element, complexNumber> ? haComplex : haReal;
}

template <class Element>
HostArray* fill(HostArray* target, const Element* elements, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) storeToHost(elements[k], target, k);
    return target;
}

template <class Element>
HostArray* toMatrix(const Element* elements, std::int32_t m, std::int32_t n) {
    HostArray* matrix = haCreateDoubleMatrix(static_cast<std::size_t>(m),
                                             static_cast<std::size_t>(n), complexityOf<Element>());
    // Both factors are widened before the multiplication, so with a 64-bit size_t 70000 x 70000
    // gives 4900000000 instead of overflowing 32 bits.
    return fill(matrix, elements, static_cast<std::size_t>(m) * static_cast<std::size_t>(n));
}

template <class Element>
HostArray* toArray(const Element* elements, std::int32_t dimCount, const std::int32_t* dims) {
    // dims must hold dimCount entries, none negative: widening a negative one would give a huge
    // extent.
    const std::vector<std::size_t> hostDims(dims, dims + dimCount);
    HostArray* array =
        haCreateNumericArray(dimCount, hostDims.data(), haDoubleClass, complexityOf<Element>());
    // The new array says how many elements it holds, not the caller.
    return fill(array, elements, haGetNumberOfElements(array));
}

}  // namespace

HostArray* complexNumbersToMatrix(const complexNumber* elements, std::int32_t m, std::int32_t n) {
    return toMatrix(elements, m, n);
}

HostArray* numbersToMatrix(const number* elements, std::int32_t m, std::int32_t n) {
    return toMatrix(elements, m, n);
}

HostArray* complexNumbersToArray(const complexNumber* elements, std::int32_t dimCount,
                                 const std::int32_t* dims) {
    return toArray(elements, dimCount, dims);
}

HostArray* numbersToArray(const number* elements, std::int32_t dimCount, const std::int32_t* dims) {
    return toArray(elements, dimCount, dims);
}

}  // namespace tarvolin
