// Whole calls of the plug-in through the host's loader, per variant and number
// format, for a 16-stage lattice over 65,536 samples, reported per sample-stage
// and against the same recursion in unquantized hardware arithmetic.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <complex>
#include <cstddef>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "double_lattice.h"
#include "tarvolin/host/arrays.h"
#include "tarvolin/host/loader.h"
#include "tarvolin/host/quantizers.h"

namespace bench {
namespace {

constexpr std::size_t stages = 16;
constexpr std::size_t samples = 65536;
constexpr double sampleStages = static_cast<double>(stages * samples);

Plugin& plugin() {
    static Plugin loaded(defaultPluginPath());
    return loaded;
}

struct Variant {
    const char* name;
    bool coefficientsComplex;
    bool dataComplex;
    bool statesComplex;
};

constexpr Variant variants[] = {
    {"A", true, true, true},   {"B", true, false, true},   {"C", false, true, true},
    {"D", false, false, true}, {"E", false, false, false},
};

using QuantizerSet = std::array<std::shared_ptr<Quantizer>, 6>;

QuantizerSet fixedSet() {
    FixedFormat multiplicand;
    multiplicand.word = 16;
    multiplicand.fraction = 15;
    FixedFormat wide;
    wide.word = 32;
    wide.fraction = 30;
    const auto m = makeFixedQuantizer(multiplicand);
    return {m, m, m, m, makeFixedQuantizer(wide), makeFixedQuantizer(wide)};
}

QuantizerSet halfSet() {
    FloatFormat half;
    half.exponent = 5;
    half.mantissa = 10;
    QuantizerSet set;
    for (auto& q : set) q = makeFloatQuantizer(half);
    return set;
}

QuantizerSet exactSet() {
    QuantizerSet set;
    for (auto& q : set) q = makeExactQuantizer(128);
    return set;
}

struct Format {
    const char* name;
    std::function<QuantizerSet()> make;
    bool slow;
};

const Format formats[] = {
    {"fixed16_15_32_30", fixedSet, true},
    {"binary16", halfSet, false},
    {"exact128", exactSet, true},
};

// Reflection coefficients inside the unit circle keep the lattice stable.
struct Signals {
    std::vector<double> kReal, kImag, xReal, xImag;
};

Signals makeSignals() {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> coefficient(-0.6, 0.6);
    std::uniform_real_distribution<double> sample(-0.5, 0.5);
    Signals s;
    for (std::size_t i = 0; i < stages; ++i) {
        s.kReal.push_back(coefficient(rng));
        s.kImag.push_back(coefficient(rng));
    }
    for (std::size_t n = 0; n < samples; ++n) {
        s.xReal.push_back(sample(rng));
        s.xImag.push_back(sample(rng));
    }
    return s;
}

const Signals& signals() {
    static const Signals s = makeSignals();
    return s;
}

HostArrayPtr column(const std::vector<double>& real, const std::vector<double>* imag,
                    std::size_t rows) {
    HostArrayPtr array = makeDoubleArray({rows, 1}, imag != nullptr);
    std::copy(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(rows), array->realData);
    if (imag != nullptr) {
        std::copy(imag->begin(), imag->begin() + static_cast<std::ptrdiff_t>(rows),
                  array->imagData);
    }
    return array;
}

// The unquantized lattice with the variant's element types, in ns per
// sample-stage: the best of a few runs.
double yardstickNs(const Variant& variant) {
    const Signals& s = signals();
    std::vector<std::complex<double>> kc(stages), xc(samples), yc(samples);
    for (std::size_t i = 0; i < stages; ++i) kc[i] = {s.kReal[i], s.kImag[i]};
    for (std::size_t n = 0; n < samples; ++n) {
        xc[n] = {s.xReal[n], variant.dataComplex ? s.xImag[n] : 0.0};
    }
    std::vector<double> yr(samples);
    double best = 1e300;
    for (int run = 0; run < 5; ++run) {
        std::vector<std::complex<double>> zc(stages + 1);
        std::vector<double> zr(stages + 1);
        const auto start = std::chrono::steady_clock::now();
        if (!variant.statesComplex) {
            doubleLattice(yr, zr, s.kReal, std::span<const double>(s.xReal.data(), samples));
        } else if (variant.coefficientsComplex) {
            doubleLattice(yc, zc, kc, xc);
        } else {
            doubleLattice(yc, zc, std::span<const double>(s.kReal), xc);
        }
        const auto stop = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(yr.data());
        benchmark::DoNotOptimize(yc.data());
        best = std::min(best, std::chrono::duration<double, std::nano>(stop - start).count());
    }
    return best / sampleStages;
}

void plugInCall(benchmark::State& state, const Variant& variant, const Format& format) {
    const Signals& s = signals();
    const std::vector<double> zeros(stages + 1, 0.0);
    std::array<HostArrayPtr, 9> inputs;
    inputs[0] = column(s.kReal, variant.coefficientsComplex ? &s.kImag : nullptr, stages);
    inputs[1] = column(s.xReal, variant.dataComplex ? &s.xImag : nullptr, samples);
    inputs[2] = column(zeros, variant.statesComplex ? &zeros : nullptr, stages + 1);
    const QuantizerSet quantizers = format.make();
    for (std::size_t k = 0; k < 6; ++k) {
        inputs[3 + k] = HostArrayPtr(haCreateObjectArray(quantizers[k], nullptr));
    }
    std::array<const HostArray*, 9> list{};
    for (std::size_t k = 0; k < 9; ++k) list[k] = inputs[k].get();

    // A call makes the first array it converts at the default precision that the
    // previous call left. After a wider format (the fixed-point runs leave 65
    // bits) that puts every coefficient product of the first call on the
    // multiple-precision path, so the first timed call would measure the order
    // of the benchmarks rather than this format. An untimed one-sample call
    // first leaves this format's own working precision.
    std::array<const HostArray*, 9> warmUp = list;
    const HostArrayPtr oneSample = column(s.xReal, variant.dataComplex ? &s.xImag : nullptr, 1);
    warmUp[1] = oneSample.get();
    plugin().call(2, warmUp);

    double totalNs = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto outputs = plugin().call(2, list);
        const auto stop = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(outputs.data());
        const double ns = std::chrono::duration<double, std::nano>(stop - start).count();
        totalNs += ns;
        state.SetIterationTime(ns * 1e-9);
    }
    const double perSampleStage = totalNs / static_cast<double>(state.iterations()) / sampleStages;
    const double yardstick = yardstickNs(variant);
    state.counters["ns_per_sample_stage"] = perSampleStage;
    state.counters["double_ns_per_sample_stage"] = yardstick;
    state.counters["ratio_to_double"] = perSampleStage / yardstick;
}

void doubleYardstick(benchmark::State& state, const Variant& variant) {
    double ns = 0.0;
    for (auto _ : state) {
        ns = yardstickNs(variant);
        state.SetIterationTime(ns * sampleStages * 1e-9);
    }
    state.counters["ns_per_sample_stage"] = ns;
}

int registerAll() {
    for (const Variant& variant : variants) {
        benchmark::RegisterBenchmark((std::string("double/") + variant.name).c_str(),
                                     doubleYardstick, variant)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (const Format& format : formats) {
        for (const Variant& variant : variants) {
            auto* b = benchmark::RegisterBenchmark(
                (std::string(format.name) + "/" + variant.name).c_str(), plugInCall, variant,
                format);
            b->UseManualTime()->Unit(benchmark::kMillisecond);
            if (format.slow) b->Iterations(1);
        }
    }
    return 0;
}

const int registered = registerAll();

}  // namespace
}  // namespace bench

BENCHMARK_MAIN();
