// Where in the lattice each quantize call happens.
//
// The plug-in's order of quantize calls is fixed by its contract: channel by
// channel, sample by sample, stage by stage, and within a stage the steps of
// tarvolin/platform/stage_steps.h, the table the plug-in's arithmetic walks. So
// the n-th call that one quantizer object receives tells its place without the
// plug-in's help. The analysis lattice walks its stages first to last, the
// synthesis lattice last to first, each with its own structure's table.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>

#include "tarvolin/host/arrays.h"
#include "tarvolin/host/roles.h"
#include "tarvolin/platform/api.h"
#include "tarvolin/platform/stage_steps.h"

namespace tarvolin {

struct CallStep {
    Role role;
    bool forward;  // forward path (f) or backward path (g)
    std::string_view operation;
};

// The quantize calls of one stage of the structure, in order: 6 in the real
// kernel, 20 in the complex ones, as many in either structure.
TARVOLIN_API std::span<const CallStep> stageCalls(steps::Structure structure, bool complexKernel);

// Whether the plug-in takes its complex arithmetic (every variant but the
// all-real one) for these coefficients, data and initial states.
TARVOLIN_API bool usesComplexKernel(const HostArray& coefficients, const HostArray& data,
                                    const HostArray& states);

// The letter of the arithmetic variant, A to E, that the plug-in picks from
// which of its inputs are complex.
TARVOLIN_API char variantOf(bool coefficientsComplex, bool dataComplex, bool statesComplex);

struct CallPlace {
    std::size_t sample = 0;
    std::size_t channel = 0;
    std::size_t stage = 0;
    // The stage's turn within its sample: the stage itself in analysis,
    // counted from the last stage in synthesis.
    std::size_t turn = 0;
    std::size_t call = 0;  // position of `step` in stageCalls()
    CallStep step;
};

// Whether call `a` comes before call `b` in one plug-in call.
inline bool callsBefore(const CallPlace& a, const CallPlace& b) {
    return std::tie(a.channel, a.sample, a.turn, a.call) <
           std::tie(b.channel, b.sample, b.turn, b.call);
}

// The places of the calls that an object serving some roles receives, in a
// plug-in call that filters `samples` samples of each of `channels` channels
// (three outputs: one channel) through `stages` stages of the structure.
class TARVOLIN_API CallMap {
  public:
    CallMap(steps::Structure structure, bool complexKernel, std::size_t stages, std::size_t samples,
            const std::array<bool, roleCount>& serves);
    // The place of call `index` (0-based) of that object.
    std::optional<CallPlace> place(std::size_t index) const;

  private:
    std::span<const CallStep> steps_;
    // positions in `steps_` of the object's calls
    std::array<std::size_t, steps::complexStageSteps.size()> mine_{};
    std::size_t perStage_ = 0;
    bool lastStageFirst_;
    std::size_t stages_;
    std::size_t samples_;
};

}  // namespace tarvolin
