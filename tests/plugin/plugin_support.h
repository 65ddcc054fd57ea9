// Building the nine inputs of a plug-in call and reading its outputs back.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "tarvolin/host/arrays.h"
#include "tarvolin/host/loader.h"
#include "tarvolin/host/quantizers.h"
#include "tarvolin/platform/quantizer.h"

namespace plugintest {

// The host's quantizer kinds and calls, by their plain names.
using namespace tarvolin;

// The built plug-ins, each loaded once for the whole test program: the
// analysis lattice's and the synthesis lattice's.
Plugin& plugin();
Plugin& synthesisPlugin();

// Both plug-ins by name, for the behaviours they share.
struct PluginLibrary {
    const char* name;
    Plugin& (*load)();
};
inline constexpr PluginLibrary pluginLibraries[] = {{"analysis", plugin},
                                                    {"synthesis", synthesisPlugin}};

// A double array by value: its dimensions, its data in the host's order and
// whether it is complex (`imag` is empty when it is not).
struct Data {
    std::vector<std::size_t> dims;
    std::vector<double> real;
    std::vector<double> imag;
    bool complex = false;

    bool operator==(const Data& other) const = default;
};

Data realData(std::vector<std::size_t> dims, std::vector<double> real);
Data complexData(std::vector<std::size_t> dims, std::vector<double> real, std::vector<double> imag);
// A real column or a complex column of the given values.
Data column(std::vector<double> real, std::vector<double> imag = {});

HostArrayPtr toHost(const Data& data);
Data fromHost(const HostArray* array);
std::vector<std::size_t> dimsOf(const HostArray* array);

using QuantizerSet = std::array<std::shared_ptr<Quantizer>, 6>;

// The nine inputs of one call; any of them may be replaced before the call.
struct CallInputs {
    std::array<HostArrayPtr, 9> arrays;

    std::array<const HostArray*, 9> list() const;
    std::vector<HostArrayPtr> run(int outputCount, Plugin& library = plugin()) const;
    // The message the call ended with, or "" when it completed.
    std::string errorOf(int outputCount, Plugin& library = plugin()) const;
};

HostArrayPtr quantizerArray(std::shared_ptr<HostObject> object, const char* className = nullptr);
CallInputs makeCall(const Data& coefficients, const Data& data, const Data& states,
                    const QuantizerSet& quantizers);
// Six quantizers that leave every value as it is.
QuantizerSet passThroughQuantizers(std::uint32_t precision = 53);

}  // namespace plugintest
