// One call of the lattice plug-in, as the front ends and the sweep workers make
// it: on inputs they own, or on arrays that others own.
#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include "tarvolin/host/arrays.h"
#include "tarvolin/host/loader.h"
#include "tarvolin/host/roles.h"

namespace tarvolin {

// Inputs 1 to 3: the coefficients, X and ZI.
struct LatticeInputs {
    HostArrayPtr coefficients;
    HostArrayPtr data;
    HostArrayPtr states;
};

// Inputs 4 to 9: the object arrays of the six quantizers, in the plug-in's order.
using QuantizerInputs = std::array<const HostArray*, roleCount>;

// Inputs 1 to 9 in the plug-in's order, on arrays that others own (a block of
// X, the states carried between calls, arguments a front end converted).
using LatticeArguments = std::array<const HostArray*, 9>;

inline LatticeArguments latticeArguments(const HostArray* coefficients, const HostArray* data,
                                         const HostArray* states,
                                         const QuantizerInputs& quantizers) {
    LatticeArguments arguments{coefficients, data, states};
    std::copy(quantizers.begin(), quantizers.end(), arguments.begin() + 3);
    return arguments;
}

// Plugin::call with the nine inputs; throws PluginCallError.
inline std::vector<HostArrayPtr> callLattice(Plugin& plugin, int outputCount,
                                             const LatticeArguments& arguments) {
    return plugin.call(outputCount, arguments);
}

// The same call on owned inputs 1 to 3.
TARVOLIN_API std::vector<HostArrayPtr> callLattice(Plugin& plugin, int outputCount,
                                                   const LatticeInputs& inputs,
                                                   const QuantizerInputs& quantizers);

}  // namespace tarvolin
