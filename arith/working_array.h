// A working array: a contiguous, column-major block of number or complexNumber
// elements, each made as a zero at the defaults in force when the array is made.
//
// The owner releases it on every path: explicitly with release() where the order
// of releases matters, and otherwise when it goes out of scope, also when an
// error unwinds the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "arith/element_zero.h"

namespace tarvolin {

template <class Element>
class WorkingArray {
  public:
    // A count below 1 gives an array without elements.
    explicit WorkingArray(std::int64_t count) {
        if (count <= 0) return;
        elements_.reserve(static_cast<std::size_t>(count));
        for (std::int64_t k = 0; k < count; ++k) elements_.push_back(zeroElement<Element>());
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

}  // namespace tarvolin
