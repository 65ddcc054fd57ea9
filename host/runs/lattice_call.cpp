/*
 * Unpacks a LatticeInputs into the argument list another callLattice overload takes; the arrays
 * are passed as plain pointers, so inputs must outlive the call.
 */
#include "tarvolin/host/lattice_call.h"

namespace tarvolin {

std::vector<HostArrayPtr> callLattice(Plugin& plugin, int outputCount, const LatticeInputs& inputs,
                                      const QuantizerInputs& quantizers) {
    return callLattice(plugin, outputCount,
                       latticeArguments(inputs.coefficients.get(), inputs.data.get(),
                                        inputs.states.get(), quantizers));
}

}  // namespace tarvolin
