// Plug-in calls decoded from a fuzzer's bytes: arbitrary shapes, classes,
// complexity and values for the three numeric inputs, and for inputs 4 to 9
// quantizers of every kind and format (one object may fill several inputs), or
// arrays that are none.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tarvolin/host/arrays.h"
#include "tarvolin/host/loader.h"
#include "tarvolin/platform/quantizer.h"

namespace tarvolin::fuzz {

struct FuzzCall {
    int outputCount = 2;
    std::vector<HostArrayPtr> owned;
    std::vector<const HostArray*> inputs;
    // The quantizers as made, which record the statistics and the counters
    // also when the call gets them behind another quantizer; null for inputs
    // that are none.
    std::array<std::shared_ptr<Quantizer>, 6> quantizers;
    // number's default precision when the call begins: the largest precision
    // of its quantizers (53 without any), so that the first conversion of a
    // call does not depend on the calls before it.
    std::uint32_t startPrecision = 53;
};

// How a decoded call's quantizers run: as made; or each value they return moved
// onto the multiple-precision path (forced) at its precision, so that every
// later operation runs there too; or behind quantizers that give no format,
// so that no inline kernel may take the call.
enum class Path { asMade, forcedMultiplePrecision, formatless };

FuzzCall decodeCall(const std::uint8_t* data, std::size_t size, Path path);

// What a call gave: its message, or its outputs.
struct CallResult {
    std::string error;  // empty when the call completed
    std::vector<HostArrayPtr> outputs;
};

// Makes the call from its start precision, and checks that it leaves no host
// array and no interface behind beyond the outputs it returns.
CallResult runChecked(Plugin& plugin, const FuzzCall& call);

Plugin& loadedPlugin();

}  // namespace tarvolin::fuzz
