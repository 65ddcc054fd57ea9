// The hardware cost against its formula written out by hand, the front of SNR
// against cost on a hand-made set and against brute force, and the coefficient
// format's rounding against the format's own definition.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tarvolin/host/coefficient_format.h"
#include "tarvolin/host/hardware_cost.h"
#include "tarvolin/host/pareto_front.h"
#include "tarvolin/host/quantizer_spec.h"

namespace tarvolin {
namespace {

using steps::StageKind;

struct CostCase {
    StageKind kind;
    std::size_t stages;
    DatapathWords words;  // multiplicand, coefficient, sum
    HardwareCost expected;
};

TEST(HardwareCost, IsTheModelsFormulaForEachKindOfStage) {
    // A real stage: 2 products (k*s, h*f), 2 sums (f + k*s, s + h*f), one
    // state. A complex stage, or a real coefficient in one: 8 partial
    // products, 4 sums of partial products and 4 path sums, a state of two
    // parts. Multipliers: stages x products x multiplicand x coefficient;
    // adders: stages x sums x sum word; registers: stages x parts x sum word.
    const CostCase cases[] = {
        {StageKind::real, 3, {16, 12, 32}, {3 * 2 * 16 * 12, 3 * 2 * 32, 3 * 1 * 32}},
        {StageKind::real, 12, {16, 16, 32}, {12 * 2 * 16 * 16, 12 * 2 * 32, 12 * 1 * 32}},
        {StageKind::complex, 2, {16, 10, 24}, {2 * 8 * 16 * 10, 2 * 8 * 24, 2 * 2 * 24}},
        {StageKind::realCoefficient, 5, {8, 9, 20}, {5 * 8 * 8 * 9, 5 * 8 * 20, 5 * 2 * 20}},
        // An exact role counts 0 bits, as in total bits.
        {StageKind::real, 4, {0, 12, 32}, {0, 4 * 2 * 32, 4 * 1 * 32}},
        {StageKind::real, 0, {16, 12, 32}, {0, 0, 0}},
    };
    for (const CostCase& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " x " + std::to_string(c.stages));
        const HardwareCost cost = hardwareCost(c.words, {c.kind, c.stages});
        EXPECT_EQ(cost, c.expected);
        EXPECT_EQ(cost.total(), c.expected.multipliers + c.expected.adders + c.expected.registers);
    }
}

TEST(HardwareCost, TakesTheKindOfStageFromTheInputs) {
    HostArrayPtr realK = makeDoubleArray({3, 1}, false);
    HostArrayPtr complexK = makeDoubleArray({3, 1}, true);
    HostArrayPtr realX = makeDoubleArray({5, 1}, false);
    HostArrayPtr complexX = makeDoubleArray({5, 1}, true);
    HostArrayPtr realZ = makeDoubleArray({4, 1}, false);
    HostArrayPtr complexZ = makeDoubleArray({4, 1}, true);
    struct Case {
        const HostArray* k;
        const HostArray* x;
        const HostArray* z;
        StageKind kind;
    } cases[] = {
        {realK.get(), realX.get(), realZ.get(), StageKind::real},
        {complexK.get(), realX.get(), realZ.get(), StageKind::complex},
        {complexK.get(), complexX.get(), realZ.get(), StageKind::complex},
        {realK.get(), complexX.get(), realZ.get(), StageKind::realCoefficient},
        {realK.get(), realX.get(), complexZ.get(), StageKind::realCoefficient},
    };
    for (const Case& c : cases) {
        const LatticeShape shape = latticeShape(*c.k, *c.x, *c.z);
        EXPECT_EQ(shape.kind, c.kind);
        EXPECT_EQ(shape.stages, 3u);
    }
}

TEST(ParetoFront, FlagsTheHandMadeSet) {
    // cost, SNR; the front by eye: the cheapest two (equal, both kept), the
    // best at 200, and the best of all at 300.
    const std::vector<CostAndQuality> points = {
        {100, 20},  // on: nothing is cheaper
        {200, 30},  // on: better than everything cheaper
        {200, 25},  // off: as cheap as (200, 30), worse
        {150, 15},  // off: (100, 20) is cheaper and better
        {300, 30},  // off: (200, 30) is cheaper and as good
        {300, 40},  // on
        {100, 20},  // on: equal to the first
        {50, -5},   // on: the cheapest of all
    };
    EXPECT_EQ(paretoFront(points),
              (std::vector<bool>{true, true, false, false, false, true, true, true}));
    EXPECT_TRUE(paretoFront({}).empty());
    EXPECT_EQ(paretoFront({{7, 1}}), std::vector<bool>{true});
}

TEST(ParetoFront, AgreesWithTheDefinitionOnRandomSets) {
    std::mt19937 random(26);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<CostAndQuality> points(1 + random() % 30);
        // Few distinct values, so that ties are common.
        for (CostAndQuality& p : points) {
            p = {static_cast<double>(random() % 8), static_cast<double>(random() % 8)};
        }
        const std::vector<bool> front = paretoFront(points);
        for (std::size_t i = 0; i < points.size(); ++i) {
            bool dominated = false;
            for (const CostAndQuality& other : points) {
                dominated |= other.cost <= points[i].cost && other.quality >= points[i].quality &&
                             (other.cost < points[i].cost || other.quality > points[i].quality);
            }
            EXPECT_EQ(front[i], !dominated) << "trial " << trial << ", point " << i;
        }
    }
}

TEST(CoefficientFormat, RoundsEachPartAsTheFormatDefinesIt) {
    // fixed:8:7 rounds to the nearest multiple of 2^-7 and saturates at
    // -1 and 1 - 2^-7; no value here is a tie.
    const std::vector<double> re = {0.3, -0.71, 0.999, 1.2, -1.5};
    const std::vector<double> im = {0.1, 0.45, -0.2, 0.0, 0.6};
    HostArrayPtr k = makeDoubleArray({re.size(), 1}, true);
    std::copy(re.begin(), re.end(), k->realData);
    std::copy(im.begin(), im.end(), k->imagData);
    auto definition = [](double v) {
        return std::clamp(std::round(v * 128.0) / 128.0, -1.0, 127.0 / 128.0);
    };
    auto quantizer = makeQuantizer("fixed:8:7,rounding=nearest,overflow=saturate");
    const RoundedCoefficients rounded = roundCoefficients(*k, *quantizer);
    ASSERT_TRUE(haIsComplex(rounded.coefficients.get()));
    double largest = 0.0;
    for (std::size_t i = 0; i < re.size(); ++i) {
        EXPECT_EQ(rounded.coefficients->realData[i], definition(re[i])) << i;
        EXPECT_EQ(rounded.coefficients->imagData[i], definition(im[i])) << i;
        largest = std::max(
            {largest, std::abs(definition(re[i]) - re[i]), std::abs(definition(im[i]) - im[i])});
    }
    EXPECT_EQ(rounded.largestChange, largest);
    // -1.5 saturates to -1: |-1 + 0.6i| > 1.
    EXPECT_FALSE(rounded.stable);
    // Real parts, then imaginary parts: ten calls; 0.999 (which rounds to 1),
    // 1.2 and -1.5 overflow.
    EXPECT_EQ(quantizer->stats().calls, 10u);
    EXPECT_EQ(quantizer->stats().overflows, 3u);
}

TEST(CoefficientFormat, CallsASetStableWhenEveryRoundedModulusIsBelowOne) {
    struct Case {
        std::vector<double> k;
        const char* spec;
        bool stable;
    } cases[] = {
        {{0.5, -0.9, 0.99}, "fixed:8:7", true},
        // 0.999 rounds up to 1 in 4 fraction bits with room for it.
        {{0.5, 0.999}, "fixed:8:4", false},
        {{0.5, -1.0}, "fixed:16:15", false},
        {{0.9999}, "float:5:3", false},
        {{0.9}, "exact", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        HostArrayPtr k = makeDoubleArray({c.k.size(), 1}, false);
        std::copy(c.k.begin(), c.k.end(), k->realData);
        auto quantizer = makeQuantizer(c.spec);
        EXPECT_EQ(roundCoefficients(*k, *quantizer).stable, c.stable);
    }
}

}  // namespace
}  // namespace tarvolin
