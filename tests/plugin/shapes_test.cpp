// Shapes: Y takes X's dimensions, X of more than two dimensions is channels by
// its trailing dimensions, and only the coefficients' element count matters.
#include <gtest/gtest.h>

#include <random>

#include "variant_cases.h"

namespace plugintest {
namespace {

// Changes only the dimensions of its copy; the values keep their order, so the new dimensions must
// have the same product.
Data reshaped(Data data, std::vector<std::size_t> dims) {
    data.dims = std::move(dims);
    return data;
}

// The 2 by 12 data is read as 2 by 3 by 4: 2 samples in 3 * 4 = 12 channels. Y keeps the three
// dimensions, while the states stay a matrix of 2 states by 12 channels.
TEST(Shapes, ThreeDimensionalDataIsChannelsOfItsTrailingDimensions) {
    for (const VariantCase& variant : variantCases()) {
        SCOPED_TRACE(variant.name);
        std::mt19937 rng(51);
        const LatticeInputs in = randomLattice(rng, variant, 1, 2, 12);
        const Data x = reshaped(in.data, {2, 3, 4});
        const auto cube =
            makeCall(in.coefficients, x, in.states, fixedQuantizers(testFormats)).run(2);
        const auto flat =
            makeCall(in.coefficients, in.data, in.states, fixedQuantizers(testFormats)).run(2);
        EXPECT_EQ(fromHost(cube[0].get()), reshaped(fromHost(flat[0].get()), {2, 3, 4}));
        EXPECT_EQ(fromHost(cube[1].get()), fromHost(flat[1].get()));
        EXPECT_EQ(dimsOf(cube[1].get()), (std::vector<std::size_t>{2, 12}));
    }
}

TEST(Shapes, DimensionListOnlyThroughTheService) {
    std::mt19937 rng(52);
    const VariantCase& variant = variantCases().front();
    const LatticeInputs in = randomLattice(rng, variant, 2, 2, 6);
    const auto direct = makeCall(in.coefficients, reshaped(in.data, {2, 2, 3}), in.states,
                                 fixedQuantizers(testFormats));
    // A second call from the same inputs, so that only its arrays are altered and the first serves
    // as the reference.
    CallInputs hidden = makeCall(in.coefficients, reshaped(in.data, {2, 2, 3}), in.states,
                                 fixedQuantizers(testFormats));
    // Arrays 1 and 2 are the data and the initial states; the coefficients in array 0 are left as
    // they are.
    haHideDimensionStorage(hidden.arrays[1].get());
    haHideDimensionStorage(hidden.arrays[2].get());
    const auto a = direct.run(2);
    const auto b = hidden.run(2);
    EXPECT_EQ(fromHost(a[0].get()), fromHost(b[0].get()));
    EXPECT_EQ(fromHost(a[1].get()), fromHost(b[1].get()));
}

// With no samples or no channels nothing is filtered, so the final states must equal the initial
// ones.
TEST(Shapes, EmptyDataGivesEmptyOutputOfItsShape) {
    const struct {
        std::vector<std::size_t> xDims;
        std::vector<std::size_t> ziDims;
    } cases[] = {
        {{0, 3}, {2, 3}},
        {{0, 0}, {2, 0}},
        {{4, 0}, {2, 0}},
        {{0, 2, 3}, {2, 6}},
        // Without channels no kernel runs, so a wrong state count is not reported.
        {{4, 0}, {3, 0}},
    };
    for (const auto& c : cases) {
        std::size_t states = 1;
        // The values must fill the dimensions: {2, 6} needs 12 states, two for each of the 2 * 3
        // channels of {0, 2, 3}, and a zero dimension leaves none.
        for (std::size_t d : c.ziDims) states *= d;
        const Data zi = realData(c.ziDims, std::vector<double>(states, 0.5));
        const auto outputs =
            makeCall(column({0.25}), realData(c.xDims, {}), zi, passThroughQuantizers()).run(2);
        EXPECT_EQ(fromHost(outputs[0].get()), realData(c.xDims, {}));
        EXPECT_EQ(fromHost(outputs[1].get()), zi);
    }
}

// The same four coefficients are passed as 1 by 4, 2 by 2 and 1 by 2 by 2. Their stored order does
// not change, so each result must equal the column's exactly.
TEST(Shapes, CoefficientsAsRowColumnOrMatrix) {
    std::mt19937 rng(53);
    const VariantCase& variant = variantCases().front();
    const LatticeInputs in = randomLattice(rng, variant, 4, 5, 2);
    const auto asColumn =
        makeCall(in.coefficients, in.data, in.states, fixedQuantizers(testFormats)).run(2);
    for (const std::vector<std::size_t>& dims :
         {std::vector<std::size_t>{1, 4}, std::vector<std::size_t>{2, 2},
          std::vector<std::size_t>{1, 2, 2}}) {
        const auto other = makeCall(reshaped(in.coefficients, dims), in.data, in.states,
                                    fixedQuantizers(testFormats))
                               .run(2);
        EXPECT_EQ(fromHost(other[0].get()), fromHost(asColumn[0].get()));
        EXPECT_EQ(fromHost(other[1].get()), fromHost(asColumn[1].get()));
    }
}

// Asking for 0 outputs must still return one array. With k = 0.5 and zero states, the first output
// is 1 and leaves 1 in the state, so the second is 2 + 0.5 * 1 = 2.5.
TEST(Shapes, NoOutputsRequestedStillGivesY) {
    const auto outputs =
        makeCall(column({0.5}), column({1.0, 2.0}), column({0.0, 0.0}), passThroughQuantizers())
            .run(0);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(fromHost(outputs[0].get()), column({1.0, 2.5}));
}

}  // namespace
}  // namespace plugintest
