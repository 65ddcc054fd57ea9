// The five arithmetic variants as the tests drive them, and random fixed-point
// test data.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "plugin_support.h"
#include "rational_lattice.h"
#include "tarvolin/host/quantizers.h"

namespace plugintest {

struct VariantCase {
    std::string name;
    bool coefficientsComplex;
    bool dataComplex;
    bool statesComplex;
    KernelKind kind;
    int quantizationsPerStage;
};

// Every variant, with real and complex states where the variant allows both.
inline const std::vector<VariantCase>& variantCases() {
    static const std::vector<VariantCase> cases = {
        {"A", true, true, true, {true, true}, 20},
        {"A_realStates", true, true, false, {true, true}, 20},
        {"B", true, false, false, {true, true}, 20},
        {"B_complexStates", true, false, true, {true, true}, 20},
        {"C", false, true, false, {true, false}, 20},
        {"C_complexStates", false, true, true, {true, false}, 20},
        {"D", false, false, true, {true, false}, 20},
        {"E", false, false, false, {false, false}, 6},
    };
    return cases;
}

// Test cases print as their names, in test names and in failure messages.
inline void PrintTo(const VariantCase& variant, std::ostream* out) {
    *out << variant.name;
}

// Names parameterised tests after their case.
template <class Case>
std::string caseName(const testing::TestParamInfo<Case>& param) {
    return param.param.name;
}

// Values code / 2^fractionBits with |code| <= maxCode: small dyadic numbers, so
// that every sum and product before a quantization is exact in a double.
inline std::vector<double> randomValues(std::mt19937& rng, std::size_t count, int fractionBits,
                                        int maxCode) {
    std::uniform_int_distribution<int> code(-maxCode, maxCode);
    std::vector<double> values(count);
    for (double& value : values) value = std::ldexp(code(rng), -fractionBits);
    return values;
}

inline Data randomData(std::mt19937& rng, std::vector<std::size_t> dims, bool complex,
                       int fractionBits, int maxCode) {
    std::size_t count = 1;
    for (std::size_t d : dims) count *= d;
    std::vector<double> real = randomValues(rng, count, fractionBits, maxCode);
    if (!complex) return realData(std::move(dims), std::move(real));
    std::vector<double> imag = randomValues(rng, count, fractionBits, maxCode);
    return complexData(std::move(dims), std::move(real), std::move(imag));
}

// The host's fixed-point quantizer of that format, rounding to nearest (ties
// away from zero) and saturating, as quantizeFixed defines it.
inline std::shared_ptr<Quantizer> fixedQuantizer(FixedPoint format) {
    FixedFormat fixed;
    fixed.word = format.word;
    fixed.fraction = format.fraction;
    fixed.isSigned = true;
    fixed.rounding = RoundingMode::nearestAway;
    fixed.overflow = FixedOverflow::saturate;
    return makeFixedQuantizer(fixed);
}

// Formats of different widths in the three roles, so that a value handed to the
// wrong quantizer changes the result.
inline const ArithmeticFormats testFormats = {{12, 10}, {16, 12}, {14, 11}};

inline QuantizerSet fixedQuantizers(const ArithmeticFormats& formats) {
    return {fixedQuantizer({8, 4}),          fixedQuantizer({8, 4}),
            fixedQuantizer({8, 4}),          fixedQuantizer(formats.multiplicand),
            fixedQuantizer(formats.product), fixedQuantizer(formats.sum)};
}

// Coefficients, data and states of one variant, with values in the ranges where
// the formats above round and, now and then, saturate.
struct LatticeInputs {
    Data coefficients;
    Data data;
    Data states;
};

inline LatticeInputs randomLattice(std::mt19937& rng, const VariantCase& variant,
                                   std::size_t stages, std::size_t samples, std::size_t channels) {
    return {randomData(rng, {stages, 1}, variant.coefficientsComplex, 8, 250),
            randomData(rng, {samples, channels}, variant.dataComplex, 9, 1800),
            randomData(rng, {stages + 1, channels}, variant.statesComplex, 11, 2048)};
}

}  // namespace plugintest
