// One call of the lattice with X's channels split across worker processes.
//
// Each worker filters a contiguous block of channels in one call of its own,
// from copies of the caller's quantizers with their statistics cleared; the
// blocks come back in channel order. The plug-in filters channel after channel,
// so Y, the final states, every quantizer's statistics (sums, and min and max
// where the first of two equal values stays) and every counter (a rise modulo
// 2^32) are what one call on all the channels gives.
#pragma once

#include <vector>

#include "tarvolin/host/arrays.h"
#include "tarvolin/host/lattice_call.h"
#include "tarvolin/host/loader.h"

namespace tarvolin::sweep {

// callLattice with outputs 0 to 2 across `jobs` workers (0: every core); the
// caller's quantizers get each block's statistics added in channel order. With
// three outputs, one job, one channel, or a ZI whose columns are not X's
// channels, it is one call here (so the plug-in judges the inputs). Throws
// PluginCallError with the plug-in's message.
TARVOLIN_API std::vector<HostArrayPtr> callAcrossChannels(
    Plugin& plugin, int outputCount, const HostArray* coefficients, const HostArray* data,
    const HostArray* states, const QuantizerInputs& quantizers, unsigned jobs);

}  // namespace tarvolin::sweep
