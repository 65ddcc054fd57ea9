// plgFunction on arbitrary calls. Every call completes or ends with a message,
// and leaves no host array or interface behind. The same call with every
// quantized value moved onto the multiple-precision path at its precision
// gives the same message or the same outputs, bit for bit (any NaN as NaN).
#include <cstddef>
#include <cstdint>

#include "fuzz_call.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvolin::fuzz;
    const CallResult asMade = runChecked(loadedPlugin(), decodeCall(data, size, Path::asMade));
    const CallResult forced =
        runChecked(loadedPlugin(), decodeCall(data, size, Path::forcedMultiplePrecision));
    require(asMade.error == forced.error, "the paths end with different messages");
    require(asMade.outputs.size() == forced.outputs.size(), "the paths give different outputs");
    for (std::size_t i = 0; i < asMade.outputs.size(); ++i) {
        const bool bothNull = !asMade.outputs[i] && !forced.outputs[i];
        require(bothNull || (asMade.outputs[i] && forced.outputs[i] &&
                             sameArray(*asMade.outputs[i], *forced.outputs[i], true)),
                "the double path and the multiple-precision path differ");
    }
    return 0;
}
