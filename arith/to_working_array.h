// Host double arrays into working arrays.
//
// Each conversion makes its elements first, then installs the working precision
// as the default precision of number (so the elements of the first array
// converted in a call carry the default left by whatever ran before), then
// assigns the values. The default stays installed after the call.
#pragma once

#include <cstdint>
#include <type_traits>

#include "arith/complex_number.h"
#include "arith/working_array.h"
#include "tarvolin/platform/host_array.h"

namespace tarvolin {

// m x n elements from the source's data in its own (column-major) order; a real
// source gets zero imaginary parts.
WorkingArray<complexNumber> toComplexNumbers(const HostArray* source, std::int32_t m,
                                             std::int32_t n);
// m x n elements from the source's real data; any imaginary data is ignored.
WorkingArray<number> toNumbers(const HostArray* source, std::int32_t m, std::int32_t n);

template <class Element>
WorkingArray<Element> toWorkingArray(const HostArray* source, std::int32_t m, std::int32_t n) {
    if constexpr (std::is_same_v<Element, complexNumber>) {
        return toComplexNumbers(source, m, n);
    } else {
        return toNumbers(source, m, n);
    }
}

}  // namespace tarvolin
