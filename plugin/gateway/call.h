// What the entry point learns from its arguments before any quantizer is bound,
// and the rest of the call, which runs the variant that the shape chooses.
#pragma once

#include <cstdint>
#include <vector>

#include "tarvolin/platform/host_array.h"

namespace tarvolin {

struct CallShape {
    std::int32_t coefficientCount = 0;
    std::int32_t dataRows = 0;
    std::int32_t dataColumns = 0;
    std::int32_t dataDimCount = 0;
    std::vector<std::int32_t> dataDims;  // X's dimension list, to shape Y
    std::int32_t stateRows = 0;
    std::int32_t threeOutputMode = 0;
    bool coefficientsComplex = false;
    bool dataComplex = false;
    bool statesComplex = false;
};

// Once the quantizers are bound: chooses the variant, converts the inputs at the
// working precision, runs the variant's driver, which stores every output, and
// releases the working arrays.
void dispatchVariant(const CallShape& shape, std::uint32_t workingPrecision, HostArray* outputs[],
                     const HostArray* const inputs[]);

}  // namespace tarvolin
