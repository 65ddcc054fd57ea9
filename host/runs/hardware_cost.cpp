/*
 * Estimates lattice hardware from word lengths: latticeShape derives the stage count and kind from
 * the arrays, and hardwareCost multiplies that kind's per-stage counts by the word widths.
 */
#include "tarvolin/host/hardware_cost.h"

#include "tarvolin/host/call_places.h"

namespace tarvolin {

namespace {

struct StageCounts {
    std::uint64_t products;
    std::uint64_t sums;
    std::uint64_t stateParts;
};

template <steps::StageKind Kind>
constexpr StageCounts countsOf() {
    // Every kind but real keeps its state as two parts, real and imaginary.
    return {steps::quantizationsPerStage<Kind>(Role::product),
            steps::quantizationsPerStage<Kind>(Role::sum),
            Kind == steps::StageKind::real ? 1u : 2u};
}

StageCounts stageCounts(steps::StageKind kind) {
    switch (kind) {
        case steps::StageKind::real:
            return countsOf<steps::StageKind::real>();
        case steps::StageKind::complex:
            return countsOf<steps::StageKind::complex>();
        case steps::StageKind::realCoefficient:
            break;
    }
    return countsOf<steps::StageKind::realCoefficient>();
}

}  // namespace

LatticeShape latticeShape(const HostArray& coefficients, const HostArray& data,
                          const HostArray& states, bool framewise) {
    LatticeShape shape;
    // A framewise matrix has its stages along the columns: 100 by 8 means 8 stages, not 800.
    shape.stages = framewise && coefficients.dimCount == 2 ? haGetN(&coefficients)
                                                           : haGetNumberOfElements(&coefficients);
    shape.variant = variantOf(haIsComplex(&coefficients), haIsComplex(&data), haIsComplex(&states));
    if (haIsComplex(&coefficients)) {
        shape.kind = steps::StageKind::complex;
    } else if (usesComplexKernel(coefficients, data, states)) {
        // Complex coefficients are settled first, so this kind means real ones run by the complex
        // kernel.
        shape.kind = steps::StageKind::realCoefficient;
    }
    return shape;
}

HardwareCost hardwareCost(const DatapathWords& words, const LatticeShape& shape) {
    const StageCounts counts = stageCounts(shape.kind);
    const std::uint64_t stages = shape.stages;
    HardwareCost cost;
    // A multiplier costs the product of its two word lengths: 10 stages of 2 products at 16 by 12
    // bits give 3840. Starting from the 64-bit stages keeps the whole multiplication in 64 bits.
    cost.multipliers = stages * counts.products * words.multiplicand * words.coefficient;
    cost.adders = stages * counts.sums * words.sum;
    cost.registers = stages * counts.stateParts * words.sum;
    return cost;
}

}  // namespace tarvolin
