// The host's private part of a host array.
//
// The storage owns the header as well as everything the header points to, so a
// header whose public fields were changed (flags, imagData, dimStorage) is still
// released completely: release goes through `storage`, never through the fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tarvolin/platform/host_array.h"
#include "tarvolin/platform/object_system.h"

struct HostArrayStorage {
    HostArray header{};
    std::int32_t classId = 0;
    // Always dimCount entries, rows first; what haGetDimensions hands out.
    std::vector<std::size_t> dims;
    std::unique_ptr<double[]> real;
    std::unique_ptr<double[]> imag;
    std::unique_ptr<std::int32_t[]> int32s;
    // Whatever keeps data the array does not own alive (haCreateDoubleArrayOver).
    std::shared_ptr<void> dataKeeper;
    std::shared_ptr<HostObject> object;
    std::string className;
};

// The storage behind an array made by this host.
inline HostArrayStorage& storageOf(const HostArray* array) {
    return *array->storage;
}
