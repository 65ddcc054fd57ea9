// plgFunction's inline kernels against its general path: the same call once
// with the host's quantizers, which give their formats so that a kernel
// may take it, and once with the same formats behind quantizers that do not,
// which leaves every value to quantize(). Both end with the same message, or
// give the same outputs (Y, the final states or the state history, the
// per-sample counter rises) bit for bit, NaNs included; and every quantizer
// ends with the same counter and statistics (calls, overflows, underflows,
// whether it saw a value, min and max with the sign of a zero).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_call.h"
#include "fuzz_support.h"

namespace {

using namespace tarvolin::fuzz;

[[noreturn]] void differ(const std::string& what) {
    finding(("the inline kernel and the general path differ: " + what).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzCall withFormats = decodeCall(data, size, Path::asMade);
    const FuzzCall general = decodeCall(data, size, Path::formatless);
    const CallResult fast = runChecked(loadedPlugin(), withFormats);
    const CallResult slow = runChecked(loadedPlugin(), general);
    if (fast.error != slow.error)
        differ("messages \"" + fast.error + "\" vs \"" + slow.error + "\"");
    if (fast.outputs.size() != slow.outputs.size()) differ("output counts");
    for (std::size_t i = 0; i < fast.outputs.size(); ++i) {
        const std::string output = "output " + std::to_string(i + 1);
        if (!fast.outputs[i] || !slow.outputs[i]) {
            if (fast.outputs[i] || slow.outputs[i]) differ(output + " is missing on one path");
            continue;
        }
        const std::string difference = arrayDifference(*fast.outputs[i], *slow.outputs[i], false);
        if (!difference.empty()) differ(output + ", " + difference);
    }
    for (std::size_t q = 0; q < withFormats.quantizers.size(); ++q) {
        if (!withFormats.quantizers[q]) continue;
        const std::string difference =
            recordDifference(*withFormats.quantizers[q], *general.quantizers[q]);
        if (!difference.empty()) differ("input " + std::to_string(q + 4) + "'s " + difference);
    }
    return 0;
}
