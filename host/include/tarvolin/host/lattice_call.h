// One call of the lattice plug-in on owned inputs, as the front ends and the
// sweep workers make it.
#pragma once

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

// Plugin::call with the nine inputs; throws PluginCallError.
TARVOLIN_API std::vector<HostArrayPtr> callLattice(Plugin& plugin, int outputCount,
                                                   const LatticeInputs& inputs,
                                                   const QuantizerInputs& quantizers);

}  // namespace tarvolin
