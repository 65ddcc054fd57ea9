// The plug-in entry point, called by the host once per use.
//
// outputCount: the outputs the caller asked for; outputs: room for three arrays,
// null on entry, filled by the plug-in (the host owns what is stored there);
// inputCount and inputs: the host's arrays, read only.
#pragma once

#include "tarvolin/platform/host_array.h"

extern "C" {
using plgFunctionType = void (*)(int outputCount, HostArray* outputs[], int inputCount,
                                 const HostArray* inputs[]);
}

// Room the host offers in the output list.
inline constexpr int plgOutputSlots = 3;
