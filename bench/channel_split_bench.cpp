// One call on 16 channels against the same call split across worker processes
// (tarvolin filter -j N): wall time per call, and the speed-up over one
// process measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <random>

#include "tarvolin/host/arrays.h"
#include "tarvolin/host/channel_split.h"
#include "tarvolin/host/loader.h"
#include "tarvolin/host/quantizer_spec.h"

using namespace tarvolin;

namespace {

constexpr std::size_t channels = 16;
constexpr std::size_t samples = 8000;
constexpr std::size_t stages = 10;

Plugin& plugin() {
    static Plugin loaded(defaultPluginPath());
    return loaded;
}

struct Inputs {
    HostArrayPtr coefficients = makeDoubleArray({stages, 1}, false);
    HostArrayPtr data = makeDoubleArray({samples, channels}, false);
    HostArrayPtr states = makeDoubleArray({stages + 1, channels}, false);
    std::vector<std::shared_ptr<Quantizer>> quantizers;
    std::vector<HostArrayPtr> arrays;
    QuantizerInputs inputs{};

    Inputs() {
        std::mt19937_64 random(7);
        std::uniform_real_distribution<double> value(-0.5, 0.5);
        for (std::size_t i = 0; i < stages; ++i) coefficients->realData[i] = 1.6 * value(random);
        for (std::size_t i = 0; i < samples * channels; ++i) data->realData[i] = value(random);
        const char* specs[] = {"exact", "exact", "exact", "q15", "q31", "q31"};
        for (std::size_t role = 0; role < 6; ++role) {
            quantizers.push_back(tarvolin::makeQuantizer(specs[role]));
            arrays.emplace_back(haCreateObjectArray(quantizers.back(), nullptr));
            inputs[role] = arrays.back().get();
        }
    }
};

std::map<unsigned, double>& secondsPerCall() {
    static std::map<unsigned, double> seconds;
    return seconds;
}

void channelsAcrossWorkers(benchmark::State& state) {
    static Inputs inputs;
    const auto jobs = static_cast<unsigned>(state.range(0));
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto outputs = tarvolin::sweep::callAcrossChannels(plugin(), 2, inputs.coefficients.get(),
                                                           inputs.data.get(), inputs.states.get(),
                                                           inputs.inputs, jobs);
        benchmark::DoNotOptimize(outputs.front()->realData[0]);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    secondsPerCall()[jobs] = total / static_cast<double>(state.iterations());
    // The one-process run comes first, so every later one has its yardstick.
    if (secondsPerCall().contains(1)) {
        state.counters["speedup"] = secondsPerCall()[1] / secondsPerCall()[jobs];
    }
}

BENCHMARK(channelsAcrossWorkers)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
