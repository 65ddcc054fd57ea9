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

// Nothing carries over from the previous call: after a 200-bit call, every
// value of a 60-bit call reaches the quantizers at 60 bits, as in a call made
// first.
TEST(WorkingPrecision, NothingCarriesOverFromThePreviousCall) {
    auto first = std::make_shared<QuantizeLog>();
    callWithPrecisions({60, 60, 60, 60, 60, 60}, first).run(1);
    callWithPrecisions({200, 53, 53, 53, 53, 53}).run(1);
    auto log = std::make_shared<QuantizeLog>();
    callWithPrecisions({60, 60, 60, 60, 60, 60}, log).run(1);
    EXPECT_EQ(*log, *first);
    EXPECT_EQ(log->size(), 6u);
    for (const QuantizeEvent& event : *log) EXPECT_EQ(event.precision, 60u) << event.role;
}

// The values arrive after the precision is installed, and are rounded to it: a
// double input keeps all its bits in a 200-bit working value, and a working
// value below 53 bits holds the double rounded to its precision.
TEST(WorkingPrecision, InputValuesArriveAtTheWorkingPrecision) {
    const double fine = 1.0 + std::ldexp(1.0, -52);
    const double coarse = 1.0 + std::ldexp(3.0, -24) + std::ldexp(1.0, -40);  // above a tie
    for (std::uint32_t precision : {24u, 53u, 200u}) {
        QuantizerSet quantizers = passThroughQuantizers(precision);
        const auto outputs =
            makeCall(realData({0, 1}, {}), column({fine, coarse}), column({0.0}), quantizers)
                .run(2);
        const Data expected =
            precision < 53 ? column({1.0, 1.0 + std::ldexp(1.0, -22)}) : column({fine, coarse});
        EXPECT_EQ(fromHost(outputs[0].get()), expected) << precision;
    }
}

}  // namespace
}  // namespace plugintest
