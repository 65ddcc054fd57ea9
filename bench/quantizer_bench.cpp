// Single quantize() calls per kind, and number's += and *=, on the double path
// and on the multiple-precision path. Each iteration first copies a fresh input
// into the working number (the copy/ cases time that alone), so that every call
// sees a value with the spread of bits a lattice stage hands over.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tarvolin/host/quantizers.h"

using namespace tarvolin;

namespace bench {
namespace {

constexpr std::size_t poolSize = 1024;  // a power of two, for the index mask

// Products of two uniform values in (-1, 1) at `precision` bits: on the
// multiple-precision path they carry more bits than a double would.
std::vector<number> inputs(unsigned long precision, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<number> pool;
    pool.reserve(poolSize);
    for (std::size_t i = 0; i < poolSize; ++i) {
        number value(uniform(random), precision, false);
        value *= number(uniform(random), precision, false);
        pool.push_back(value);
    }
    return pool;
}

void copyOnly(benchmark::State& state, unsigned long precision) {
    const std::vector<number> pool = inputs(precision, 1);
    number work(0.0, precision, false);
    std::size_t i = 0;
    for (auto _ : state) {
        work = pool[i++ & (poolSize - 1)];
        benchmark::DoNotOptimize(&work);
    }
}

// `inCall`: the calls made inside the bracket of a plug-in call
// (Quantizer::beginCall), as the plug-in makes them; otherwise as single calls.
void quantizeCall(benchmark::State& state, const std::function<std::shared_ptr<Quantizer>()>& make,
                  unsigned long precision, bool inCall) {
    const std::shared_ptr<Quantizer> quantizer = make();
    const std::vector<number> pool = inputs(precision, 2);
    number work(0.0, precision, false);
    std::size_t i = 0;
    if (inCall) quantizer->beginCall();
    for (auto _ : state) {
        work = pool[i++ & (poolSize - 1)];
        quantizer->quantize(work);
        benchmark::DoNotOptimize(&work);
    }
    if (inCall) quantizer->endCall();
}

template <class Operation>
void arithmetic(benchmark::State& state, unsigned long precision, Operation operation) {
    const std::vector<number> left = inputs(precision, 3);
    const std::vector<number> right = inputs(precision, 4);
    number work(0.0, precision, false);
    std::size_t i = 0;
    for (auto _ : state) {
        const std::size_t k = i++ & (poolSize - 1);
        work = left[k];
        operation(work, right[k]);
        benchmark::DoNotOptimize(&work);
    }
}

std::shared_ptr<Quantizer> fixed16() {
    FixedFormat format;
    format.word = 16;
    format.fraction = 15;
    return makeFixedQuantizer(format);
}

std::shared_ptr<Quantizer> fixed32() {
    FixedFormat format;
    format.word = 32;
    format.fraction = 30;
    return makeFixedQuantizer(format);
}

std::shared_ptr<Quantizer> half() {
    FloatFormat format;
    format.exponent = 5;
    format.mantissa = 10;
    return makeFloatQuantizer(format);
}

std::shared_ptr<Quantizer> trim24() {
    return makeTrimQuantizer(TrimFormat{});
}

std::shared_ptr<Quantizer> exact() {
    return makeExactQuantizer();
}

struct QuantizerCase {
    const char* name;
    std::shared_ptr<Quantizer> (*make)();
};

const QuantizerCase quantizerCases[] = {
    {"fixed16_15", fixed16}, {"fixed32_30", fixed32}, {"float5_10", half},
    {"trim24", trim24},      {"exact", exact},
};

int registerAll() {
    for (const unsigned long precision : {53ul, 65ul, 128ul}) {
        const std::string bits = std::to_string(precision);
        benchmark::RegisterBenchmark(("copy/" + bits).c_str(), copyOnly, precision);
        for (const QuantizerCase& c : quantizerCases) {
            benchmark::RegisterBenchmark(("quantize/" + std::string(c.name) + "/" + bits).c_str(),
                                         quantizeCall, c.make, precision, false);
        }
    }
    for (const unsigned long precision : {65ul, 128ul}) {
        const std::string bits = std::to_string(precision);
        for (const QuantizerCase& c : quantizerCases) {
            benchmark::RegisterBenchmark(
                ("quantize_in_call/" + std::string(c.name) + "/" + bits).c_str(), quantizeCall,
                c.make, precision, true);
        }
    }
    for (const unsigned long precision : {53ul, 128ul}) {
        const std::string bits = std::to_string(precision);
        benchmark::RegisterBenchmark(("number/add/" + bits).c_str(),
                                     arithmetic<void (*)(number&, const number&)>, precision,
                                     [](number& a, const number& b) { a += b; });
        benchmark::RegisterBenchmark(("number/multiply/" + bits).c_str(),
                                     arithmetic<void (*)(number&, const number&)>, precision,
                                     [](number& a, const number& b) { a *= b; });
    }
    return 0;
}

const int registered = registerAll();

}  // namespace
}  // namespace bench

BENCHMARK_MAIN();
