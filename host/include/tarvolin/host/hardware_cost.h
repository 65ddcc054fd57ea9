// What a lattice of M stages costs in hardware, as one number to trade against
// its SNR: the cells of its multipliers, adders and registers.
//
// The unit is the full-adder cell. An array multiplier of an a-bit by a b-bit
// word is a grid of a*b cells (an AND gate feeding a full adder each), a ripple
// adder of n bits is n cells, and a register bit (a flip-flop) is about the
// area of one cell, so the three add up in one unit. The count per stage is
// the stage table's: one multiplier per product step (every partial product of
// a complex product), multiplicand word by coefficient word; one adder per sum
// step, of the sum word; and one register of the sum word per part of the
// stage's state. The multiplicand and product steps round what a multiplier
// takes and gives, which is wiring, not cells. A role that is exact counts 0
// bits, as in total bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "tarvolin/host/arrays.h"
#include "tarvolin/platform/api.h"
#include "tarvolin/platform/stage_steps.h"

namespace tarvolin {

// The word lengths the cost reads, in bits.
struct DatapathWords {
    unsigned multiplicand = 0;
    unsigned coefficient = 0;
    unsigned sum = 0;
};

// The kind of stage a call runs, and how many.
struct LatticeShape {
    steps::StageKind kind = steps::StageKind::real;
    std::size_t stages = 0;
    char variant = 'E';  // the plug-in's arithmetic variant, A to E (call_places.h)
};

struct HardwareCost {
    std::uint64_t multipliers = 0;  // full-adder cells
    std::uint64_t adders = 0;
    std::uint64_t registers = 0;
    // yosys's cell count of the generated lattice, when that is the cost
    // (lattice_area.h); it stands for the total, and the parts are 0.
    std::optional<std::uint64_t> synthesizedCells = std::nullopt;

    std::uint64_t total() const {
        return synthesizedCells ? *synthesizedCells : multipliers + adders + registers;
    }
    bool operator==(const HardwareCost&) const = default;
};

// The stage kind of a call on these inputs: complex coefficients make complex
// stages; real ones with complex data or states, real coefficients in complex
// stages; the stages are k's elements, or framewise (one row per frame) its
// columns.
TARVOLIN_API LatticeShape latticeShape(const HostArray& coefficients, const HostArray& data,
                                       const HostArray& states, bool framewise = false);

TARVOLIN_API HardwareCost hardwareCost(const DatapathWords& words, const LatticeShape& shape);

}  // namespace tarvolin
