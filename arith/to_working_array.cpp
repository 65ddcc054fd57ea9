/*
 * Converts host double arrays into working arrays, index for index, so the column-major order is
 * kept. Both public functions run one template, where the element type selects the assignFromHost
 * overload.
 */
#include "arith/to_working_array.h"

#include <cstddef>

#include "arith/host_complexity.h"
#include "arith/quantizer_slots.h"

namespace tarvolin {
namespace {

void assignFromHost(number& element, const HostArray* source, std::size_t k, bool) {
    element = source->realData[k];
}

void assignFromHost(complexNumber& element, const HostArray* source, std::size_t k,
                    bool complexSource) {
    element.real = source->realData[k];
    // imagData is read only for a complex source, since it may be null otherwise.
    element.imag = complexSource ? source->imagData[k] : 0.0;
}

template <class Element>
WorkingArray<Element> convertFromHost(const HostArray* source, std::int32_t m, std::int32_t n) {
    // Widened before multiplying: 65536 x 65536 gives 4294967296, not an overflowed 32-bit
    // product.
    WorkingArray<Element> elements(static_cast<std::int64_t>(m) * n);
    // Only a complex conversion looks at the source's complexity at all.
    const bool complexSource = std::is_same_v<Element, complexNumber> && isComplexArray(source);
    // Reads all six quantizer slots, so they must be bound before any conversion.
    number::setDefaultPrecision(getWorkingPrecision(), false);
    for (std::size_t k = 0; k < elements.size(); ++k) {
        assignFromHost(elements[k], source, k, complexSource);
    }
    return elements;
}

}  // namespace

WorkingArray<complexNumber> toComplexNumbers(const HostArray* source, std::int32_t m,
                                             std::int32_t n) {
    return convertFromHost<complexNumber>(source, m, n);
}

WorkingArray<number> toNumbers(const HostArray* source, std::int32_t m, std::int32_t n) {
    return convertFromHost<number>(source, m, n);
}

}  // namespace tarvolin
