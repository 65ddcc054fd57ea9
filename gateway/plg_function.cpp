// The plug-in's one entry point.
#include <type_traits>

#include "arith/resolve_quantizer.h"
#include "gateway/call_shape.h"
#include "gateway/dispatch.h"
#include "tarvolin/platform/plugin.h"

extern "C" TARVOLIN_API void plgFunction(int outputCount, HostArray* outputs[], int inputCount,
                                         const HostArray* inputs[]) {
    const tarvolin::CallShape shape = tarvolin::checkCall(outputCount, inputCount, inputs);
    // checkCall has already ended any call without nine inputs, so inputs 4 to 9 exist here.
    tarvolin::bindQuantizers(inputs + 3);
    tarvolin::dispatchVariant(shape, outputs, inputs);
}

// Stops the build if the entry point's signature drifts from the platform's type.
static_assert(std::is_same_v<decltype(&plgFunction), plgFunctionType>);
