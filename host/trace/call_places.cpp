/*
 * Works out which step, stage, sample and channel a quantizer call belongs to from its running
 * number alone. The calls of one stage are tabulated at compile time from the stage steps;
 * stageCalls() picks the table, and a CallMap keeps the entries whose roles one object serves. The
 * numbering holds only while calls run through steps fastest, then stages, then samples, then
 * channels. Small helpers classify the inputs by which of them are complex and count the calls.
 */
#include "tarvolin/host/call_places.h"

#include <array>
#include <cstddef>

#include "tarvolin/platform/stage_steps.h"

#include "tarvolin/host/call_progress.h"

namespace tarvolin {
namespace {

// The trace's view of a table of stage steps: each step's role, path and label.
template <std::size_t N>
constexpr std::array<CallStep, N> callSteps(const std::array<steps::StageStep, N>& table) {
    std::array<CallStep, N> calls{};
    for (std::size_t at = 0; at < N; ++at) {
        calls[at] = {table[at].code.role, table[at].forward, table[at].label};
    }
    return calls;
}

using steps::StageKind;
using steps::Structure;

// A real coefficient in a complex stage makes the complex stage's calls, under
// the same labels.
template <Structure S>
constexpr auto realSteps = callSteps(steps::stageSteps<StageKind::real, S>());
template <Structure S>
constexpr auto complexSteps = callSteps(steps::stageSteps<StageKind::complex, S>());

}  // namespace

// The span refers to a constant with static lifetime, so it may be kept, as CallMap does.
std::span<const CallStep> stageCalls(Structure structure, bool complexKernel) {
    if (structure == Structure::synthesis) {
        if (complexKernel) return complexSteps<Structure::synthesis>;
        return realSteps<Structure::synthesis>;
    }
    if (complexKernel) return complexSteps<Structure::analysis>;
    return realSteps<Structure::analysis>;
}

bool usesComplexKernel(const HostArray& coefficients, const HostArray& data,
                       const HostArray& states) {
    return haIsComplex(&coefficients) || haIsComplex(&data) || haIsComplex(&states);
}

// The order of the tests matters: complex states count only when coefficients and data are both
// real, so complex data with complex states gives 'C', not 'D'.
char variantOf(bool coefficientsComplex, bool dataComplex, bool statesComplex) {
    if (coefficientsComplex && dataComplex) return 'A';
    if (coefficientsComplex) return 'B';
    if (dataComplex) return 'C';
    if (statesComplex) return 'D';
    return 'E';
}

std::uint64_t generalPathCalls(bool complexKernel, std::size_t stages, std::size_t samples,
                               std::size_t channels) {
    // Either structure's stage makes as many calls.
    return static_cast<std::uint64_t>(stageCalls(Structure::analysis, complexKernel).size()) *
           stages * samples * channels;
}

CallMap::CallMap(Structure structure, bool complexKernel, std::size_t stages, std::size_t samples,
                 const std::array<bool, roleCount>& serves)
    : steps_(stageCalls(structure, complexKernel)),
      lastStageFirst_(structure == Structure::synthesis),
      stages_(stages),
      samples_(samples) {
    for (std::size_t at = 0; at < steps_.size(); ++at) {
        // Table order is kept, so an object serving two roles has their calls interleaved as the
        // stage makes them.
        if (serves[static_cast<std::size_t>(steps_[at].role)]) mine_[perStage_++] = at;
    }
}

// Peels the index like a mixed-radix number. With 3 calls per stage, 2 stages and 4 samples, index
// 31 is call 1 of stageCall 10, turn 0, sampleCall 5, hence sample 1 of channel 1; the stage is 0,
// or 1 when the last stage goes first. The channel has no upper bound here.
std::optional<CallPlace> CallMap::place(std::size_t index) const {
    // An object without a role or a call without stages or samples has no places, and the
    // divisions below would be by zero.
    if (perStage_ == 0 || stages_ == 0 || samples_ == 0) return std::nullopt;
    CallPlace place;
    place.call = mine_[index % perStage_];
    place.step = steps_[place.call];
    std::size_t stageCall = index / perStage_;
    place.turn = stageCall % stages_;
    place.stage = lastStageFirst_ ? stages_ - 1 - place.turn : place.turn;
    std::size_t sampleCall = stageCall / stages_;
    place.sample = sampleCall % samples_;
    place.channel = sampleCall / samples_;
    return place;
}

}  // namespace tarvolin
