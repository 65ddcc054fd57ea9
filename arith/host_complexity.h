// Whether a host array holds imaginary parts the plug-in may read.
#pragma once

#include "tarvolin/platform/host_array.h"

namespace tarvolin {

// The complex bit alone is not enough: without imaginary data the array is real.
inline bool isComplexArray(const HostArray* array) {
    return (array->flags & haComplexFlag) != 0 && array->imagData != nullptr;
}

}  // namespace tarvolin
