// Making and releasing host arrays of every class.
#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "anonymous_pages.h"
#include "array_shape.h"
#include "array_storage.h"
#include "tarvolin/host/arrays.h"
#include "tarvolin/host/error.h"

namespace {

using tarvolin::AnonymousPages;
using tarvolin::anonymousPagesFrom;
using tarvolin::pagesForDoubles;

std::atomic<std::size_t> liveArrays{0};

// A storage with its header wired to its dimension list; dimStorage follows the
// dimCount rule, data pointers are left to the caller.
std::unique_ptr<HostArrayStorage> newStorage(std::int32_t classId, std::vector<std::size_t> dims) {
    auto storage = std::make_unique<HostArrayStorage>();
    storage->classId = classId;
    storage->dims = std::move(dims);
    HostArray& header = storage->header;
    header.storage = storage.get();
    header.dimCount = static_cast<std::int32_t>(storage->dims.size());
    if (header.dimCount <= 2) {
        header.dimStorage.counts[0] = storage->dims[0];
        header.dimStorage.counts[1] = storage->dims[1];
    } else {
        header.dimStorage.list = storage->dims.data();
    }
    return storage;
}

// Hands the header to the caller; from here on haDestroyArray releases it.
HostArray* publish(std::unique_ptr<HostArrayStorage> storage) {
    ++liveArrays;
    return &storage.release()->header;
}

// At least one element, so that realData and imagData are never null: an empty
// complex array must still count as complex.
std::size_t allocationCount(const std::vector<std::size_t>& dims) {
    std::size_t count = productOf(dims.data(), dims.data() + dims.size());
    return count == 0 ? 1 : count;
}

}  // namespace

HostArray* haCreateNumericArray(std::int32_t dimCount, const std::size_t* dims,
                                std::int32_t classId, int complexity) {
    if (complexity != haReal && complexity != haComplex) {
        throw HostError("complexity must be 0 (real) or 1 (complex), not " +
                        std::to_string(complexity));
    }
    if (classId == haInt32Class) {
        if (complexity == haComplex) throw HostError("int32 arrays cannot be complex");
        return haCreateInt32Array(dimCount, dims);
    }
    if (classId != haDoubleClass) {
        throw HostError("class " + std::to_string(classId) + " is not a numeric class");
    }
    auto storage = newStorage(haDoubleClass, normalizedDimensions(dimCount, dims));
    const std::size_t count = allocationCount(storage->dims);
    const bool complex = complexity == haComplex;
    if (count * sizeof(double) >= anonymousPagesFrom) {
        // Zeros already, and cheap to fork: one mapping for both parts.
        auto pages =
            pagesForDoubles(complex ? 2 * count : count, AnonymousPages::Sharing::thisProcess);
        storage->header.realData = pages->doubles();
        if (complex) storage->header.imagData = pages->doubles() + count;
        storage->dataKeeper = std::move(pages);
    } else {
        storage->real = std::make_unique<double[]>(count);
        storage->header.realData = storage->real.get();
        if (complex) {
            storage->imag = std::make_unique<double[]>(count);
            storage->header.imagData = storage->imag.get();
        }
    }
    if (complex) storage->header.flags |= haComplexFlag;
    return publish(std::move(storage));
}

HostArray* haCreateDoubleArrayOver(const std::vector<std::size_t>& dims, double* real, double* imag,
                                   std::shared_ptr<void> keeper) {
    auto storage = newStorage(haDoubleClass, haCheckedDimensions(dims));
    storage->dataKeeper = std::move(keeper);
    storage->header.realData = real;
    if (imag != nullptr) {
        storage->header.imagData = imag;
        storage->header.flags |= haComplexFlag;
    }
    return publish(std::move(storage));
}

HostArray* haCreateDoubleMatrix(std::size_t rows, std::size_t columns, int complexity) {
    const std::size_t dims[2] = {rows, columns};
    return haCreateNumericArray(2, dims, haDoubleClass, complexity);
}

HostArray* haCreateInt32Array(std::int32_t dimCount, const std::size_t* dims) {
    auto storage = newStorage(haInt32Class, normalizedDimensions(dimCount, dims));
    storage->int32s = std::make_unique<std::int32_t[]>(allocationCount(storage->dims));
    // realData is typed double* in the header; for this class it only marks where
    // the int32 data lies and is never read as doubles.
    storage->header.realData = reinterpret_cast<double*>(storage->int32s.get());
    return publish(std::move(storage));
}

HostArray* haCreateObjectArray(std::shared_ptr<HostObject> object, const char* className) {
    auto storage = newStorage(haObjectClass, {1, 1});
    if (className != nullptr) {
        storage->className = className;
    } else if (object) {
        storage->className = object->className();
    }
    storage->object = std::move(object);
    return publish(std::move(storage));
}

void haDestroyArray(HostArray* array) noexcept {
    if (array == nullptr) return;
    delete array->storage;
    --liveArrays;
}

std::size_t haLiveArrayCount() {
    return liveArrays.load();
}
