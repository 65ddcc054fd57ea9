// plgFunction on arbitrary calls in the ordinary mode and in the three-output
// mode. Whenever both complete, the three-output mode's Y is the ordinary Y's
// first channel, and its state history ends with the ordinary final states of
// that channel, bit for bit (any NaN as NaN); neither leaves a host array or an
// interface behind.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fuzz_call.h"
#include "fuzz_support.h"

namespace {

bool same(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) ||
           std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool sameElement(const HostArray& a, std::size_t i, const HostArray& b, std::size_t j) {
    const double aImag = haIsComplex(&a) ? a.imagData[i] : 0.0;
    const double bImag = haIsComplex(&b) ? b.imagData[j] : 0.0;
    return same(a.realData[i], b.realData[j]) && same(aImag, bImag);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvolin::fuzz;
    FuzzCall ordinaryCall = decodeCall(data, size, Path::asMade);
    FuzzCall historyCall = decodeCall(data, size, Path::asMade);
    ordinaryCall.outputCount = 2;
    historyCall.outputCount = 3;
    const CallResult ordinary = runChecked(loadedPlugin(), ordinaryCall);
    const CallResult history = runChecked(loadedPlugin(), historyCall);
    if (!ordinary.error.empty() || !history.error.empty()) return 0;
    const HostArray& y = *ordinary.outputs[0];
    const HostArray& states = *ordinary.outputs[1];
    const HostArray& y3 = *history.outputs[0];
    const HostArray& states3 = *history.outputs[1];
    require(haIsComplex(&y) == haIsComplex(&y3), "the modes give Y of different complexity");
    const std::size_t rows = haGetDimensions(&y)[0];
    require(haGetNumberOfElements(&y3) >= rows, "the three-output Y misses samples");
    for (std::size_t r = 0; r < rows; ++r) {
        require(sameElement(y, r, y3, r), "the three-output Y differs from the first channel's");
    }
    const std::size_t stateRows = haGetDimensions(&states)[0];
    const std::size_t steps = haGetN(&states3);
    require(haGetDimensions(&states3)[0] == stateRows && steps == rows + 1,
            "the state history has the wrong shape");
    for (std::size_t s = 0; s < stateRows; ++s) {
        require(sameElement(states, s, states3, s + (steps - 1) * stateRows),
                "the state history ends elsewhere than the final states");
    }
    return 0;
}
