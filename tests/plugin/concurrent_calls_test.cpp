// Calls from many threads at once: the loader serialises them, and numbers used
// on several threads at the same time (outside any call) keep to their own
// thread's value blocks. Every call must give what it gives when one thread
// makes all of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "plugin_support.h"
#include "tarvolin/host/quantizers.h"
#include "tarvolin/platform/number.h"
#include "variant_cases.h"

namespace plugintest {
namespace {

// One call of the mix: a variant, its sizes, the formats and an output count.
struct MixedCall {
    VariantCase variant;
    std::size_t stages;
    std::size_t samples;
    std::size_t channels;
    int outputs;
    int formats;              // which entry of makeFormats
    std::uint32_t precision;  // the working precision, asked for by quantizer 4
    bool badStates;           // one state too few: the call ends with an error
    unsigned dataSeed;
};

// The quantizers of one call, made afresh for every run of it so that their
// counters start at zero. The working precisions take calls onto the double
// path, the inline kernels and MPFR, in value blocks of several sizes.
QuantizerSet makeFormats(const MixedCall& call) {
    FixedFormat fixed;
    fixed.word = 14;
    fixed.fraction = 11;
    FloatFormat half;
    half.exponent = 5;
    half.mantissa = 10;
    FixedFormat wrapping;
    wrapping.word = 24;
    wrapping.fraction = 20;
    wrapping.overflow = FixedOverflow::wrap;
    wrapping.rounding = RoundingMode::nearestEven;
    TrimFormat trim;
    trim.bits = 90;
    const std::shared_ptr<Quantizer> widest = makeExactQuantizer(call.precision);
    switch (call.formats) {
        case 0:
            return {widest,
                    makeExactQuantizer(),
                    makeExactQuantizer(),
                    makeFixedQuantizer(fixed),
                    makeFixedQuantizer(wrapping),
                    makeFloatQuantizer(half)};
        case 1:
            return {widest,
                    makeExactQuantizer(),
                    makeExactQuantizer(),
                    makeTrimQuantizer(trim),
                    makeTrimQuantizer(trim),
                    makeFixedQuantizer(wrapping)};
        default:
            return {widest,
                    makeExactQuantizer(),
                    makeExactQuantizer(),
                    makeFloatQuantizer(half),
                    makeExactQuantizer(),
                    makeTrimQuantizer(trim)};
    }
}

std::vector<MixedCall> mixedCalls(unsigned seed, std::size_t count) {
    std::mt19937 rng(seed);
    const std::uint32_t precisions[] = {53, 54, 64, 113, 200, 700, 2000};
    auto pick = [&rng](std::size_t size) {
        return std::uniform_int_distribution<std::size_t>(0, size - 1)(rng);
    };
    std::vector<MixedCall> calls;
    for (std::size_t i = 0; i < count; ++i) {
        MixedCall call;
        call.variant = variantCases()[pick(variantCases().size())];
        call.stages = 1 + pick(4);
        call.samples = pick(24);
        call.channels = 1 + pick(3);
        call.outputs = static_cast<int>(pick(4));
        call.formats = static_cast<int>(pick(3));
        call.precision = precisions[pick(std::size(precisions))];
        call.badStates = pick(12) == 0;
        call.dataSeed = static_cast<unsigned>(rng());
        calls.push_back(call);
    }
    return calls;
}

// Everything a call gives back, as bits, so that NaN payloads and the sign of
// zero count too.
struct Outcome {
    std::string error;
    std::vector<std::vector<std::size_t>> dims;
    std::vector<std::uint64_t> bits;
    std::vector<std::int32_t> counters;
    bool operator==(const Outcome& other) const = default;
};

void appendBits(Outcome& outcome, const std::vector<double>& values) {
    for (double value : values) outcome.bits.push_back(std::bit_cast<std::uint64_t>(value));
}

// Numbers on this thread outside any call, at the same time as other threads
// use theirs: every output value squared at 53 (the double path), 300 and 1900
// bits, and rounded to 40 bits by a quantizer of this thread's own.
void roundOutsideTheCall(Outcome& outcome, const std::vector<double>& values) {
    TrimFormat narrow;
    narrow.bits = 40;
    const std::shared_ptr<Quantizer> quantizer = makeTrimQuantizer(narrow, 1900);
    for (double value : values) {
        for (unsigned long precision : {53ul, 300ul, 1900ul}) {
            number square(value, precision, false);
            square *= number(value / 3, precision, false);
            number copy(square);
            quantizer->quantize(copy);
            outcome.bits.push_back(std::bit_cast<std::uint64_t>(copy.todouble()));
        }
    }
}

Outcome run(const MixedCall& call) {
    std::mt19937 rng(call.dataSeed);
    LatticeInputs lattice =
        randomLattice(rng, call.variant, call.stages, call.samples, call.channels);
    if (call.badStates) {
        lattice.states =
            randomData(rng, {call.stages, call.channels}, call.variant.statesComplex, 11, 2048);
    }
    const QuantizerSet quantizers = makeFormats(call);
    const CallInputs inputs =
        makeCall(lattice.coefficients, lattice.data, lattice.states, quantizers);
    Outcome outcome;
    std::vector<HostArrayPtr> outputs;
    try {
        outputs = inputs.run(call.outputs);
    } catch (const PluginCallError& error) {
        outcome.error = error.what();
    }
    for (const HostArrayPtr& output : outputs) {
        if (!output) continue;
        const Data data = fromHost(output.get());
        outcome.dims.push_back(data.dims);
        appendBits(outcome, data.real);
        appendBits(outcome, data.imag);
        roundOutsideTheCall(outcome, data.real);
    }
    for (const auto& quantizer : quantizers) outcome.counters.push_back(quantizer->counter());
    return outcome;
}

TEST(ConcurrentCalls, ManyThreadsGiveWhatOneThreadGives) {
    const unsigned seed = std::random_device{}();
    std::cout << "seed " << seed << '\n';
    SCOPED_TRACE("seed " + std::to_string(seed));
    constexpr std::size_t threadCount = 8;
    const std::vector<MixedCall> calls = mixedCalls(seed, 200);

    std::vector<Outcome> expected;
    for (const MixedCall& call : calls) expected.push_back(run(call));
    ASSERT_TRUE(std::any_of(expected.begin(), expected.end(), [](const Outcome& outcome) {
        return !outcome.error.empty();
    })) << "the mix has no failing call";

    // Each thread makes every call of the mix, in an order of its own.
    std::vector<std::vector<Outcome>> results(threadCount, std::vector<Outcome>(calls.size()));
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            std::vector<std::size_t> order(calls.size());
            for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
            std::shuffle(order.begin(), order.end(), std::mt19937(seed + 1 + t));
            for (std::size_t i : order) results[t][i] = run(calls[i]);
        });
    }
    for (std::thread& thread : threads) thread.join();

    for (std::size_t t = 0; t < threadCount; ++t) {
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(results[t][i], expected[i])
                << "thread " << t << ", call " << i << " (variant " << calls[i].variant.name
                << ", formats " << calls[i].formats << ", precision " << calls[i].precision << ", "
                << calls[i].outputs << " outputs)";
        }
    }
}

}  // namespace
}  // namespace plugintest
