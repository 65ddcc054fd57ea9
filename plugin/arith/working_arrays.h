// Working arrays and their conversions from and to host double arrays.
//
// A working array is a contiguous, column-major block of number or complexNumber
// elements, each made as a zero at the defaults in force when the array is made,
// their value blocks in one allocation (NumberRegion) rather than one each.
// Element k is element k of the host array it came from or goes to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "arith/elements.h"
#include "tarvolin/platform/host_array.h"
#include "tarvolin/platform/number.h"

namespace tarvolin {

// The owner releases it on every path: explicitly with release() where the order
// of releases matters, and otherwise when it goes out of scope, also when an
// error unwinds the call.
template <class Element>
class WorkingArray {
  public:
    // A count below 1 gives an array without elements.
    // The elements' value blocks, where they take any, come from one region,
    // which the elements keep until the last of them lets go of its block.
    explicit WorkingArray(std::int64_t count) {
        if (count <= 0) return;
        const auto size = static_cast<std::size_t>(count);
        NumberRegion region(size * ElementTraits<Element>::parts);
        elements_.reserve(size);
        for (std::size_t k = 0; k < size; ++k) {
            elements_.push_back(ElementTraits<Element>::zero(region));
        }
    }
    ~WorkingArray() { release(); }
    WorkingArray(WorkingArray&&) noexcept = default;
    WorkingArray& operator=(WorkingArray&&) = delete;
    WorkingArray(const WorkingArray&) = delete;
    WorkingArray& operator=(const WorkingArray&) = delete;

    Element* data() { return elements_.data(); }
    const Element* data() const { return elements_.data(); }
    std::size_t size() const { return elements_.size(); }
    Element& operator[](std::size_t k) { return elements_[k]; }

    // Destroys the elements, last first, and frees the storage.
    void release() noexcept {
        while (!elements_.empty()) elements_.pop_back();
        elements_.shrink_to_fit();
    }

  private:
    std::vector<Element> elements_;
};

// m x n elements from the source's data in its own order: a complex element from
// the real and imaginary data (zero imaginary parts for a source that counts as
// real), a real element from the real data alone.
//
// The elements are made first, so the first array a call converts carries the
// default precision left by whatever ran before; then the working precision is
// installed as number's default, where it stays after the call; then the values
// are assigned.
template <class Element>
WorkingArray<Element> toWorkingArray(const HostArray* source, std::int32_t m, std::int32_t n,
                                     std::uint32_t workingPrecision) {
    WorkingArray<Element> elements(static_cast<std::int64_t>(m) * n);
    const double* imag = ElementTraits<Element>::imaginaryParts(source);
    number::setDefaultPrecision(workingPrecision, false);
    for (std::size_t k = 0; k < elements.size(); ++k) {
        ElementTraits<Element>::load(elements[k], source->realData, imag, k);
    }
    return elements;
}

namespace detail {

template <class Element>
HostArray* fill(HostArray* target, const Element* elements, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) ElementTraits<Element>::store(elements[k], target, k);
    return target;
}

}  // namespace detail

// A new m x n host matrix, owned by the caller until stored in an output slot;
// complex for complex elements even when every imaginary part is zero.
template <class Element>
HostArray* toHostMatrix(const Element* elements, std::int32_t m, std::int32_t n) {
    HostArray* matrix =
        haCreateDoubleMatrix(static_cast<std::size_t>(m), static_cast<std::size_t>(n),
                             ElementTraits<Element>::hostComplexity);
    return detail::fill(matrix, elements,
                        static_cast<std::size_t>(m) * static_cast<std::size_t>(n));
}

// The four conversions by name: each is the generic one for its element type.
inline constexpr auto& toComplexNumbers = toWorkingArray<complexNumber>;
inline constexpr auto& toNumbers = toWorkingArray<number>;
inline constexpr auto& complexNumbersToMatrix = toHostMatrix<complexNumber>;
inline constexpr auto& numbersToMatrix = toHostMatrix<number>;

}  // namespace tarvolin
