// The walk of a stage's steps at compile time: each step of the table, in its
// order, handed to an arithmetic's step() as a template argument, so that the
// general path and the inline kernels quantize in the table's order and each
// compiles a stage into straight code with nothing of the table left.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "tarvolin/platform/stage_steps.h"

namespace tarvolin::steps {

// Which of a path's steps a walk takes: those that form its product, those
// that add it to the addend, or both.
enum class PathSteps { product, sum, all };

constexpr bool takes(PathSteps which, const StageStep& s) {
    const bool sum =
        s.code.operation == Operation::pathSum || s.code.operation == Operation::pathDifference;
    return which == PathSteps::all || (which == PathSteps::sum) == sum;
}

// The codes of the steps a walk takes, in the table's order.
template <StageKind Kind, bool Forward, PathSteps Which, Structure S = Structure::analysis>
constexpr auto pathCodes() {
    constexpr auto& table = stageSteps<Kind, S>();
    constexpr std::size_t count = [&] {
        std::size_t n = 0;
        for (const StageStep& s : table) n += s.forward == Forward && takes(Which, s) ? 1 : 0;
        return n;
    }();
    std::array<StepCode, count> codes{};
    std::size_t at = 0;
    for (const StageStep& s : table) {
        if (s.forward == Forward && takes(Which, s)) codes[at++] = s.code;
    }
    return codes;
}

template <auto Codes, class Ops, std::size_t... I>
[[gnu::always_inline]] inline void walkCodes(Ops& ops, std::index_sequence<I...>) {
    (ops.template step<Codes[I]>(), ...);
}

// ops.step<code>() for each step of the path that `Which` takes, in order.
template <StageKind Kind, bool Forward, PathSteps Which, Structure S = Structure::analysis,
          class Ops>
[[gnu::always_inline]] inline void walkPath(Ops& ops) {
    static constexpr auto codes = pathCodes<Kind, Forward, Which, S>();
    walkCodes<codes>(ops, std::make_index_sequence<codes.size()>{});
}

}  // namespace tarvolin::steps
