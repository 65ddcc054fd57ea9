// MPFR's exponent range in force when a call starts is the one its quantizers
// work in, also when it changed since the last call with the same quantizers,
// and each thread's calls see that thread's range.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "plugin_support.h"
#include "scoped_exponent_range.h"
#include "tarvolin/host/quantizers.h"

namespace plugintest {
namespace {

using testsupport::ScopedExponentRange;

// One stage with a zero coefficient from zero states: y is the sum quantizer's
// value of x. fixed:6:45 wraps x = 2^-38 + 2^-45 to the code 1, 2^-45, which
// MPFR's default range holds and a range with emin -40 (its smallest value
// 2^-41) rounds to zero. The quantizers hide their format, so the general path
// runs them, at 65 bits on MPFR.
const double input = std::ldexp(1.0, -38) + std::ldexp(1.0, -45);
const double wrapped = std::ldexp(1.0, -45);

QuantizerSet wrappingQuantizers() {
    FixedFormat format;
    format.word = 6;
    format.fraction = 45;
    format.overflow = FixedOverflow::wrap;
    QuantizerSet quantizers = passThroughQuantizers(65);
    for (std::size_t k = 3; k < 6; ++k) {
        quantizers[k] = makeFormatlessQuantizer(makeFixedQuantizer(format, 65));
    }
    return quantizers;
}

double firstOutput(const QuantizerSet& quantizers) {
    const auto outputs =
        makeCall(column({0.0}), column({input}), column({0.0, 0.0}), quantizers).run(2);
    return fromHost(outputs[0].get()).real.at(0);
}

TEST(ExponentRange, EveryCallSeesTheRangeInForceWhenItStarts) {
    const QuantizerSet quantizers = wrappingQuantizers();
    for (const bool narrow : {false, true, false, true}) {
        SCOPED_TRACE(narrow ? "narrow range" : "default range");
        std::optional<ScopedExponentRange> range;
        if (narrow) range.emplace(-40, 100);
        EXPECT_EQ(firstOutput(quantizers), narrow ? 0.0 : wrapped);
    }
}

// Two threads take turns with the same quantizers, one in a narrow range and
// one in the default range, each call starting once the other thread's last
// one has ended: no call sees the other thread's range.
TEST(ExponentRange, EachThreadsCallsSeeItsOwnRange) {
    const QuantizerSet quantizers = wrappingQuantizers();
    constexpr int turns = 20;
    std::mutex mutex;
    std::condition_variable changed;
    int turn = 0;  // even: the default thread's
    auto run = [&](bool narrow, std::vector<double>& results) {
        std::optional<ScopedExponentRange> range;
        if (narrow) range.emplace(-40, 100);
        for (int k = 0; k < turns / 2; ++k) {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return (turn % 2 == 0) != narrow; });
            results.push_back(firstOutput(quantizers));
            ++turn;
            changed.notify_all();
        }
    };
    std::vector<double> narrowResults, defaultResults;
    std::thread narrowThread(run, true, std::ref(narrowResults));
    std::thread defaultThread(run, false, std::ref(defaultResults));
    narrowThread.join();
    defaultThread.join();
    EXPECT_EQ(narrowResults, std::vector<double>(turns / 2, 0.0));
    EXPECT_EQ(defaultResults, std::vector<double>(turns / 2, wrapped));
}

}  // namespace
}  // namespace plugintest
