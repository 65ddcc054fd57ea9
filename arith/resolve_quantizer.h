// Turning quantizer arguments into quantizer objects.
#pragma once

#include "tarvolin/platform/host_array.h"
#include "tarvolin/platform/quantizer.h"

namespace tarvolin {

// The quantizer that the argument carries. Ends the call with "This parameter
// must be a quantizer." when the argument is of none of the accepted classes or
// carries no quantizer.
Quantizer* resolveQuantizer(const HostArray* argument);

// Resolves the six quantizer arguments in order, storing each in its slot before
// the next is examined; the first that is no quantizer ends the call.
void bindQuantizers(const HostArray* const quantizerArguments[6]);

}  // namespace tarvolin
