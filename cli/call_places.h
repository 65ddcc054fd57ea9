// Where in the lattice each quantize call happens.
//
// The plug-in's order of quantize calls is fixed by its contract: channel by
// channel, sample by sample, stage by stage, and within a stage the forward
// multiply k*s, the forward add f + k*s, the backward multiply h*f and the
// backward add s + h*f (h is k, or its conjugate when the coefficients are
// complex), each making its quantize calls in a fixed order. So the n-th call
// that one quantizer object receives tells its place without the plug-in's help.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "roles.h"

namespace tarvolin::cli {

struct CallStep {
    Role role;
    bool forward;  // forward path (f) or backward path (g)
    std::string_view operation;
};

// The quantize calls of one stage, in order: 6 in the real kernel, 20 in the
// complex ones.
std::span<const CallStep> stageCalls(bool complexKernel);

struct CallPlace {
    std::size_t sample = 0;
    std::size_t channel = 0;
    std::size_t stage = 0;
    CallStep step;
};

// The places of the calls that an object serving some roles receives, in a
// plug-in call that filters `samples` samples of each of `channels` channels
// (three outputs: one channel) through `stages` stages.
class CallMap {
  public:
    CallMap(bool complexKernel, std::size_t stages, std::size_t samples,
            const std::array<bool, roleCount>& serves);
    // The place of call `index` (0-based) of that object.
    std::optional<CallPlace> place(std::size_t index) const;

  private:
    std::span<const CallStep> steps_;
    std::array<std::size_t, 20> mine_{};  // positions in `steps_` of the object's calls
    std::size_t perStage_ = 0;
    std::size_t stages_;
    std::size_t samples_;
};

}  // namespace tarvolin::cli
