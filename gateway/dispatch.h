// The rest of a call once the quantizers are bound: the choice of variant, the
// conversions, the driver, the first output and the release of the working
// arrays.
#pragma once

#include "gateway/call_shape.h"
#include "tarvolin/platform/host_array.h"

namespace tarvolin {

void dispatchVariant(const CallShape& shape, HostArray* outputs[], const HostArray* const inputs[]);

}  // namespace tarvolin
