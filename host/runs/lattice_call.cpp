#include "tarvolin/host/lattice_call.h"

namespace tarvolin {

std::vector<HostArrayPtr> callLattice(Plugin& plugin, int outputCount, const LatticeInputs& inputs,
                                      const QuantizerInputs& quantizers) {
    std::vector<const HostArray*> arguments = {inputs.coefficients.get(), inputs.data.get(),
                                               inputs.states.get()};
    arguments.insert(arguments.end(), quantizers.begin(), quantizers.end());
    return plugin.call(outputCount, arguments);
}

}  // namespace tarvolin
