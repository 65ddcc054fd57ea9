// One run of the lattice over the user's inputs: one call (callLattice), or
// blocks of samples with the states carried from block to block, frames with
// their own coefficients, or X's channels split across worker processes.
//
// The lattice filters each sample from the states the sample before left, so
// running the samples in consecutive calls gives the same outputs, states,
// quantize calls and counter rises as one call, provided the states survive
// the trip through a host array of doubles between calls: blocks are offered
// only when every state is a value the sum quantizer made and that format's
// values are all doubles (blockSafe). `tarvolin filter` runs the lattice
// through runLattice; `tarvolin sweep` makes one callLattice per point.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "tarvolin/host/arrays.h"
#include "tarvolin/host/lattice_call.h"
#include "tarvolin/host/loader.h"
#include "tarvolin/host/quantizer_set.h"
#include "tarvolin/host/roles.h"
#include "tarvolin/platform/quantizer.h"

namespace tarvolin {
class CallObserver;
}

namespace tarvolin::cli {

struct RunSettings {
    explicit RunSettings(int outputCount = 2) : outputs(outputCount) {}

    int outputs;
    // 0: one call. Otherwise at most this many samples per call; with
    // `adaptive`, the size after the first block aims at blocks of about
    // a quarter of a second.
    std::size_t blockSamples = 0;
    bool adaptive = false;
    CallObserver* observer = nullptr;
    // Frame by frame (filter --frame): the coefficients hold one row per frame
    // of this many samples; never in blocks, never observed.
    std::optional<std::size_t> frame;
    // Not 1: X's channels split across this many worker processes (0: one per
    // core), equal to one call (channel_split.h); only for one call, without
    // blocks, frames or an observer, which need every call here.
    unsigned jobs = 1;
    // Called after each block with the samples done so far and in all.
    std::function<void(std::size_t done, std::size_t total)> progress;
};

// The outputs as one call on the whole inputs gives them. PluginCallError
// passes through; a frame length that does not fit the coefficients is a
// UsageError.
std::vector<HostArrayPtr> runLattice(Plugin& plugin, const LatticeInputs& inputs,
                                     const QuantizerInputs& quantizers,
                                     const RunSettings& settings);

// Whether the states of a run with this sum quantizer are all doubles, so that
// running it in blocks changes nothing.
bool blockSafe(const Quantizer& sum);

}  // namespace tarvolin::cli
