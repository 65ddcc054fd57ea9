// One call on 16 or 64 channels against the same call split across worker
// processes (tarvolin filter -j N): wall time per call, and the speed-up over
// one process on the same channels measured in the same run.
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

constexpr std::size_t samples = 131072;
constexpr std::size_t stages = 16;

Plugin& plugin() {
    static Plugin loaded(defaultPluginPath());
    return loaded;
}

struct Inputs {
    HostArrayPtr coefficients = makeDoubleArray({stages, 1}, false);
    HostArrayPtr data;
    HostArrayPtr states;
    std::vector<std::shared_ptr<Quantizer>> quantizers;
    std::vector<HostArrayPtr> arrays;
    QuantizerInputs inputs{};

    explicit Inputs(std::size_t channels) : data(makeDoubleArray({samples, channels}, false)) {
        states = makeDoubleArray({stages + 1, channels}, false);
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

// Per channel count, per job count.
std::map<std::size_t, std::map<unsigned, double>>& secondsPerCall() {
    static std::map<std::size_t, std::map<unsigned, double>> seconds;
    return seconds;
}

Inputs& inputsFor(std::size_t channels) {
    static std::map<std::size_t, std::unique_ptr<Inputs>> made;
    auto& inputs = made[channels];
    if (!inputs) inputs = std::make_unique<Inputs>(channels);
    return *inputs;
}

void channelsAcrossWorkers(benchmark::State& state) {
    const auto channels = static_cast<std::size_t>(state.range(0));
    const auto jobs = static_cast<unsigned>(state.range(1));
    Inputs& inputs = inputsFor(channels);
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
    auto& seconds = secondsPerCall()[channels];
    seconds[jobs] = total / static_cast<double>(state.iterations());
    // The one-process run comes first, so every later one has its yardstick.
    if (seconds.contains(1)) state.counters["speedup"] = seconds[1] / seconds[jobs];
}

BENCHMARK(channelsAcrossWorkers)
    ->ArgNames({"channels", "jobs"})
    ->ArgsProduct({{16, 64}, {1, 4, 8, 15}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
