// Filtering frame by frame: one plug-in call per frame of samples, each with its
// own coefficients, the states carried from frame to frame.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "tarvolin/host/arrays.h"
#include "tarvolin/host/loader.h"
#include "tarvolin/platform/api.h"

namespace tarvolin {

// Inputs that do not make frames: the message says what is wrong with them.
class TARVOLIN_API FramingError : public std::invalid_argument {
  public:
    explicit FramingError(const std::string& message);
    ~FramingError() override;
};

// The number of frames of `frameLength` samples that cover `sampleCount`
// samples: ceil(sampleCount / frameLength), at least one.
TARVOLIN_API std::size_t framesCovering(std::size_t sampleCount, std::size_t frameLength);

// Throws FramingError unless `frames` holds a row of coefficients for each
// frame of `frameLength` samples of X (a double array): what callFramewise
// checks before its first call.
TARVOLIN_API void checkFrames(const HostArray& frames, const HostArray& data,
                              std::size_t frameLength);

// Runs the plug-in over X frame by frame. `inputs` are the nine inputs of a call,
// except that inputs[0] holds one row of coefficients per frame (frames x M, a
// double array of two dimensions). Frame i is samples i*frameLength ... of X
// (the last one may be shorter); it is filtered by one call with row i as the
// coefficients and the states the previous call ended with (ZI for the first).
// The outputs are those of one call over the whole signal: Y with X's shape;
// the final states, or with three outputs the first channel's state history
// (the states before the first sample and after each) and the per-sample
// counts. They are bit for bit what the chained calls give, and the quantizers
// see the same sequence of values.
//
// Throws FramingError when frameLength is 0, inputs[0] is not a double array of
// two dimensions, or its row count is not framesCovering(rows of X,
// frameLength); a plug-in error ends the run with PluginCallError.
//
// `beforeFrame`, when given, learns of each frame just before its call: its
// index, its first sample in X and its samples (a trace follows the frames so).
using FrameStart =
    std::function<void(std::size_t frame, std::size_t firstSample, std::size_t samples)>;
TARVOLIN_API std::vector<HostArrayPtr> callFramewise(Plugin& plugin, int outputCount,
                                                     std::span<const HostArray* const> inputs,
                                                     std::size_t frameLength,
                                                     const FrameStart& beforeFrame = {});

}  // namespace tarvolin
