// The services that read a host array. They answer from the host's own storage,
// not from the public header fields, so they hold whatever a caller did to those.
#include <cstring>

#include "array_shape.h"
#include "array_storage.h"
#include "tarvolin/host/arrays.h"

// Double and int32 arrays answer to their fixed names. An array of another class is compared with
// the name stored when it was made.
bool haIsClass(const HostArray* array, const char* className) {
    if (array == nullptr || className == nullptr) return false;
    const HostArrayStorage& storage = storageOf(array);
    switch (storage.classId) {
        case haDoubleClass:
            return std::strcmp(className, "double") == 0;
        case haInt32Class:
            return std::strcmp(className, "int32") == 0;
        default:
            return storage.className == className;
    }
}

std::int32_t haGetClassID(const HostArray* array) {
    return array == nullptr ? 0 : storageOf(array).classId;
}

std::size_t haGetNumberOfElements(const HostArray* array) {
    if (array == nullptr) return 0;
    const auto& dims = storageOf(array).dims;
    return productOf(dims.data(), dims.data() + dims.size());
}

// Counts all dimensions after the first as columns, so a 2 x 3 x 4 array gives 12. Starting at the
// second entry relies on dims having at least two.
std::size_t haGetN(const HostArray* array) {
    if (array == nullptr) return 0;
    const auto& dims = storageOf(array).dims;
    return productOf(dims.data() + 1, dims.data() + dims.size());
}

// The list belongs to the array and goes away with it.
const std::size_t* haGetDimensions(const HostArray* array) {
    return array == nullptr ? nullptr : storageOf(array).dims.data();
}

// Looks at the header's own flag and pointer, and needs both.
bool haIsComplex(const HostArray* array) {
    return array != nullptr && (array->flags & haComplexFlag) != 0 && array->imagData != nullptr;
}

// Clears only the header's copy; haGetDimensions still returns the stored list.
void haHideDimensionStorage(HostArray* array) {
    if (array == nullptr) return;
    array->flags |= haDimsByServiceFlag;
    array->dimStorage.counts[0] = 0;
    array->dimStorage.counts[1] = 0;
}

std::int32_t* haGetInt32Data(HostArray* array) {
    return array == nullptr ? nullptr : storageOf(array).int32s.get();
}

// The caller gets shared ownership, so the object can outlive the array.
std::shared_ptr<HostObject> haGetObject(const HostArray* array) {
    return array == nullptr ? nullptr : storageOf(array).object;
}
