// A call that ends in an error leaves nothing behind: no host array, no object
// interface, and (under the leak checker) no working array or number.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "recording_quantizer.h"
#include "variant_cases.h"

namespace plugintest {
namespace {

// Runs a call that is damaged in at most one way and checks that the numbers of live host arrays
// and object interfaces return to what they were just before it. The cases fail at different
// depths, on a quantizer or on the length of the states, and the last one completes for
// comparison. Each case is repeated for every variant.
class PlainObject : public HostObject {
  public:
    PlainObject() : HostObject("brume.xrounder") {}
};

struct ReleaseCase {
    std::string name;
    std::function<void(CallInputs&)> change;
    int outputCount;
};

const std::vector<ReleaseCase>& releaseCases() {
    // The test's two stages need three state rows, so four are wrong. The two columns match its
    // two channels, which lets the call get past the column check.
    const auto wrongLength = [](CallInputs& call) {
        call.arrays[2] = toHost(realData({4, 2}, std::vector<double>(8, 0.5)));
    };
    static const std::vector<ReleaseCase> cases = {
        {"LengthErrorAfterTheWorkingArrays", wrongLength, 2},
        {"LengthErrorAfterTheThirdOutput", wrongLength, 3},
        {"LastQuantizerMissing", [](CallInputs& call) { call.arrays[8] = toHost(column({1.0})); },
         1},
        {"ObjectArrayWithoutObject",
         [](CallInputs& call) { call.arrays[7] = quantizerArray(nullptr, "brume.rounder"); }, 1},
        {"NativeObjectNotAQuantizer",
         [](CallInputs& call) { call.arrays[6] = quantizerArray(std::make_shared<PlainObject>()); },
         1},
        {"Completes", [](CallInputs&) {}, 3},
    };
    return cases;
}

void PrintTo(const ReleaseCase& c, std::ostream* out) {
    *out << c.name;
}

class ErrorReleaseTest : public testing::TestWithParam<ReleaseCase> {};

TEST_P(ErrorReleaseTest, NothingOutlivesTheCall) {
    for (const VariantCase& variant : variantCases()) {
        SCOPED_TRACE(variant.name);
        // The fixed seed gives each case the same data for a given variant.
        std::mt19937 rng(71);
        const LatticeInputs in = randomLattice(rng, variant, 2, 4, 2);
        // Working values above 53 bits live on the heap, where a leak would show.
        CallInputs call = makeCall(in.coefficients, in.data, in.states, passThroughQuantizers(120));
        GetParam().change(call);
        // Counted after the change, because the change itself replaces an input array that stays
        // alive through the call.
        const std::size_t arrays = haLiveArrayCount();
        const std::size_t interfaces = obLiveInterfaceCount();
        // The message is ignored here. In the case that completes, the three outputs must also be
        // released by the time this returns.
        call.errorOf(GetParam().outputCount);
        EXPECT_EQ(haLiveArrayCount(), arrays);
        EXPECT_EQ(obLiveInterfaceCount(), interfaces);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ErrorReleaseTest, testing::ValuesIn(releaseCases()),
                         caseName<ReleaseCase>);

}  // namespace
}  // namespace plugintest
