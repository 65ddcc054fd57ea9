// What the entry point learns from its arguments before any quantizer is bound.
#pragma once

#include <cstdint>
#include <vector>

#include "tarvolin/platform/host_array.h"

namespace tarvolin {

inline constexpr int inputCountRequired = 9;
inline constexpr int maxOutputCount = 3;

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

// Makes the checks of a call in their order and derives its shape. Every check
// that fails ends the call through plgErrMsgTxt; in particular no input is read
// unless there are nine of them, and no data is read from an input that is not
// a double array.
CallShape checkCall(int outputCount, int inputCount, const HostArray* const inputs[]);

}  // namespace tarvolin
