// The host's side of host arrays: making arrays of every class, releasing them,
// and owning them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tarvolin/platform/api.h"
#include "tarvolin/platform/host_array.h"
#include "tarvolin/platform/object_system.h"

// Largest element count of an array (the product of its nonzero dimensions);
// creating a larger one is a HostError naming the dimensions.
inline constexpr std::size_t haMaxElements = std::size_t{1} << 40;

// Releases an array and everything it holds; null is allowed.
TARVOLIN_API void haDestroyArray(HostArray* array) noexcept;

struct HostArrayDeleter {
    void operator()(HostArray* array) const noexcept { haDestroyArray(array); }
};
using HostArrayPtr = std::unique_ptr<HostArray, HostArrayDeleter>;

// A new int32 array with zeroed storage (real only); its data is int32, not double.
TARVOLIN_API HostArray* haCreateInt32Array(std::int32_t dimCount, const std::size_t* dims);
TARVOLIN_API std::int32_t* haGetInt32Data(HostArray* array);

// A 1-by-1 object array carrying `object` under `className`; the array shares
// ownership of the object. A null object gives an array that carries none; a null
// className takes the object's own class name.
TARVOLIN_API HostArray* haCreateObjectArray(std::shared_ptr<HostObject> object,
                                            const char* className);
// The object an object array carries, or null.
TARVOLIN_API std::shared_ptr<HostObject> haGetObject(const HostArray* array);

// True when the array counts as complex: haComplexFlag set and imagData not null.
TARVOLIN_API bool haIsComplex(const HostArray* array);

// The dimension list an array of these dimensions keeps: at least two entries,
// fewer padded with trailing 1s. HostError "array of A x B elements is too
// large" when the product of the nonzero dimensions exceeds haMaxElements; a
// front end can ask before it copies anything.
TARVOLIN_API std::vector<std::size_t> haCheckedDimensions(const std::vector<std::size_t>& dims);

// A double array whose elements lie at `real` (and `imag`; null for a real
// array), memory the array does not allocate or zero: the array holds `keeper`
// for as long as it lives (null: the caller keeps the memory alive longer than
// the array). Both must hold the element count of `dims`, at least one.
TARVOLIN_API HostArray* haCreateDoubleArrayOver(const std::vector<std::size_t>& dims, double* real,
                                                double* imag, std::shared_ptr<void> keeper);

// Sets haDimsByServiceFlag and clears dimStorage, so that the dimension list can
// only be reached through haGetDimensions.
TARVOLIN_API void haHideDimensionStorage(HostArray* array);

// Diagnostics for tests: arrays created and not yet destroyed, and interfaces
// made by ObInterface::operator new and not yet freed.
TARVOLIN_API std::size_t haLiveArrayCount();
TARVOLIN_API std::size_t obLiveInterfaceCount();
// Interfaces made since the process started; shows how many objects a plug-in
// looked up.
TARVOLIN_API std::size_t obInterfacesMadeCount();

// Convenience owners for front ends and tests.
inline HostArrayPtr makeDoubleArray(const std::vector<std::size_t>& dims, bool complex) {
    return HostArrayPtr(haCreateNumericArray(static_cast<std::int32_t>(dims.size()), dims.data(),
                                             haDoubleClass, complex ? haComplex : haReal));
}
