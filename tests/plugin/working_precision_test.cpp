// The working precision: the largest precision field of the six quantizers,
// installed as number's default precision by the input conversions and left
// installed after the call.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "recording_quantizer.h"
#include "variant_cases.h"

namespace plugintest {
namespace {

CallInputs callWithPrecisions(const std::array<std::uint32_t, 6>& precisions,
                              const std::shared_ptr<QuantizeLog>& log = nullptr) {
    QuantizerSet quantizers;
    const char roles[] = {'4', '5', '6', 'm', 'p', 's'};
    for (std::size_t k = 0; k < 6; ++k) {
        quantizers[k] = std::make_shared<RecordingQuantizer>(precisions[k], roles[k], log);
    }
    return makeCall(column({0.5}), column({1.0}), column({0.25, 0.0}), quantizers);
}

TEST(WorkingPrecision, IsTheLargestOfTheSixAndStaysInstalled) {
    const struct {
        std::array<std::uint32_t, 6> precisions;
        unsigned long expected;
    } cases[] = {
        {{16, 24, 8, 32, 40, 20}, 40},   {{90, 24, 8, 32, 40, 20}, 90},
        {{16, 24, 8, 32, 40, 120}, 120}, {{64, 64, 64, 64, 64, 64}, 64},
        {{53, 53, 53, 53, 53, 53}, 53},
    };
    for (const auto& c : cases) {
        callWithPrecisions(c.precisions).run(1);
        EXPECT_EQ(number::getDefaultPrecision(), c.expected);
        EXPECT_FALSE(number::getDefaultForceMultiplePrecision());
    }
}

// A precision field of 2^31 is the largest when compared unsigned; the number
// library cannot install it, so the call fails instead of running at 60 bits.
TEST(WorkingPrecision, ComparesUnsigned) {
    callWithPrecisions({53, 53, 53, 53, 53, 53}).run(1);
    const std::size_t liveArrays = haLiveArrayCount();
    EXPECT_THROW(callWithPrecisions({60, std::uint32_t{1} << 31, 60, 60, 60, 60}).run(1),
                 PluginCallError);
    EXPECT_EQ(number::getDefaultPrecision(), 53u);
    EXPECT_EQ(haLiveArrayCount(), liveArrays);
}

// The first array converted is made before the working precision is installed,
// so it carries the default that the previous call left; everything made after
// it carries this call's working precision.
TEST(WorkingPrecision, InstalledAfterTheFirstArrayIsMade) {
    callWithPrecisions({200, 53, 53, 53, 53, 53}).run(1);
    auto log = std::make_shared<QuantizeLog>();
    callWithPrecisions({60, 60, 60, 60, 60, 60}, log).run(1);
    // One real stage: the multiplicand is the old state (60 bits), the product
    // and the sum carry the coefficient's 200; on the backward path the
    // multiplicand is the sample, whose array was made after the first
    // conversion had installed 60 bits.
    std::vector<unsigned long> precisions;
    for (const QuantizeEvent& event : *log) precisions.push_back(event.precision);
    EXPECT_EQ(precisions, (std::vector<unsigned long>{60, 200, 200, 60, 200, 200}));

    log->clear();
    callWithPrecisions({60, 60, 60, 60, 60, 60}, log).run(1);
    for (const QuantizeEvent& event : *log) EXPECT_EQ(event.precision, 60u) << event.role;
}

// The values themselves arrive after the precision is installed, whatever it is:
// a double input keeps all its bits in a 200-bit working value, and a working
// value below 53 bits still takes the double exactly.
TEST(WorkingPrecision, InputValuesArriveExactly) {
    const double fine = 1.0 + std::ldexp(1.0, -52);
    for (std::uint32_t precision : {24u, 53u, 200u}) {
        QuantizerSet quantizers = passThroughQuantizers(precision);
        const auto outputs =
            makeCall(realData({0, 1}, {}), column({fine}), column({0.0}), quantizers).run(2);
        EXPECT_EQ(fromHost(outputs[0].get()), column({fine})) << precision;
    }
}

}  // namespace
}  // namespace plugintest
