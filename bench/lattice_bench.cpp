// Whole calls of the plug-in through the host's loader, per variant and number
// format, for a 16-stage lattice over 65,536 samples, reported per sample-stage
// and against two yardsticks with the same recursion, run in the same process:
// unquantized hardware arithmetic, and a plain MPFR lattice with the same
// quantization at the same precision (which must give the same Y bit for bit).
// Each plug-in row also counts the heap blocks its calls ask for. The synthesis
// library's rows (synthesis_...) are against the MPFR synthesis lattice.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "allocation_count.h"
#include "double_lattice.h"
#include "fixed_lattice.h"
#include "float_lattice.h"
#include "mpfr_lattice.h"
#include "tarvolin/host/arrays.h"
#include "tarvolin/host/loader.h"
#include "tarvolin/host/quantizers.h"

using namespace tarvolin;

namespace bench {
namespace {

constexpr std::size_t stages = 16;
constexpr std::size_t samples = 65536;
constexpr double sampleStages = static_cast<double>(stages * samples);

Plugin& plugin(Structure structure) {
    static Plugin analysis(defaultPluginPath(Structure::analysis));
    static Plugin synthesis(defaultPluginPath(Structure::synthesis));
    return structure == Structure::analysis ? analysis : synthesis;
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

// The multiplicand quantizer also fills the three slots that only contribute
// their precision.
QuantizerSet roles(const std::shared_ptr<Quantizer>& multiplicand,
                   const std::shared_ptr<Quantizer>& product,
                   const std::shared_ptr<Quantizer>& sum) {
    return {multiplicand, multiplicand, multiplicand, multiplicand, product, sum};
}

std::shared_ptr<Quantizer> fixed(int word, int fraction) {
    FixedFormat format;
    format.word = word;
    format.fraction = fraction;
    return makeFixedQuantizer(format);
}

std::shared_ptr<Quantizer> floating(int exponent, int mantissa,
                                    std::optional<std::uint32_t> precision = std::nullopt) {
    FloatFormat format;
    format.exponent = exponent;
    format.mantissa = mantissa;
    return makeFloatQuantizer(format, precision);
}

MpfrFormat mpfrFixed(int word, int fraction) {
    MpfrFormat f;
    f.kind = MpfrFormat::Kind::fixed;
    f.word = word;
    f.fraction = fraction;
    return f;
}

MpfrFormat mpfrFloat(int exponent, int mantissa) {
    MpfrFormat f;
    f.kind = MpfrFormat::Kind::floating;
    f.exponent = exponent;
    f.mantissa = mantissa;
    return f;
}

MpfrFormat mpfrTrim(int bits) {
    MpfrFormat f;
    f.kind = MpfrFormat::Kind::trim;
    f.bits = bits;
    return f;
}

QuantizerSet fixedWideSet() {
    return roles(fixed(16, 15), fixed(32, 30), fixed(32, 30));
}

QuantizerSet fixedNarrowSet() {
    return roles(fixed(16, 15), fixed(24, 22), fixed(24, 22));
}

QuantizerSet q15Q31Set() {
    return roles(fixed(16, 15), fixed(32, 31), fixed(32, 31));
}

QuantizerSet fixedGuardSet() {
    return roles(fixed(16, 15), fixed(32, 29), fixed(32, 29));
}

QuantizerSet halfSet() {
    const auto q = floating(5, 10);
    return roles(q, q, q);
}

// binary16 at its own 11 bits: every sum and product rounds to 11 bits before
// it is quantized.
QuantizerSet halfNarrowSet() {
    const auto q = floating(5, 10, 11);
    return roles(q, q, q);
}

QuantizerSet bfloatSet() {
    const auto q = floating(8, 7);
    return roles(q, q, q);
}

QuantizerSet exactSet() {
    const auto q = makeExactQuantizer(128);
    return roles(q, q, q);
}

QuantizerSet trimSet() {
    const auto q = makeTrimQuantizer(TrimFormat{40}, 65);
    return roles(q, q, q);
}

// The wide fixed-point set behind quantizers that give no format.
QuantizerSet formatlessSet() {
    const auto m = makeFormatlessQuantizer(fixed(16, 15));
    return roles(m, makeFormatlessQuantizer(fixed(32, 30)), makeFormatlessQuantizer(fixed(32, 30)));
}

// The inputs of a row: full-precision random coefficients and samples, or
// what users mostly feed a fixed-point lattice, Q15 coefficients and samples,
// also at an amplitude at which about a third of the multiplicands saturate.
enum class Inputs { random, q15, q15Saturating };

struct Format {
    const char* name;
    QuantizerSet (*make)();
    MpfrQuantization mpfr;  // the same formats and working precision
    // The hand-written MPFR lattice is slow at this precision: it runs once
    // per row instead of twice.
    bool slowYardstick;
    // The plug-in takes the general path, a fraction of a second per call:
    // one call per row. Other rows call as often as Google Benchmark's minimum
    // time asks, and report the mean, steadier than one call.
    bool generalPath;
    Inputs inputs = Inputs::random;
    // The same formats for the hand-written int64 lattice, where it takes
    // them (Q15 inputs, fixed point everywhere).
    std::optional<FixedLatticeFormats> handWritten = std::nullopt;
    // The same for the hand-written double lattice (floats of up to 53 bits).
    std::optional<FloatLatticeFormats> handWrittenFloat = std::nullopt;
};

constexpr FloatLatticeFormats everywhere(int exponent, int mantissa) {
    return {{exponent, mantissa}, {exponent, mantissa}, {exponent, mantissa}};
}

constexpr FixedLatticeFormats handWrittenFixed(int productWord, int productFraction) {
    return {{16, 15}, {productWord, productFraction}, {productWord, productFraction}};
}

const Format formats[] = {
    {"fixed16_15_32_30",
     fixedWideSet,
     {mpfrFixed(16, 15), mpfrFixed(32, 30), mpfrFixed(32, 30), 65},
     true,
     false},
    {"fixed16_15_24_22",
     fixedNarrowSet,
     {mpfrFixed(16, 15), mpfrFixed(24, 22), mpfrFixed(24, 22), 53},
     false,
     false},
    {"binary16",
     halfSet,
     {mpfrFloat(5, 10), mpfrFloat(5, 10), mpfrFloat(5, 10), 53},
     false,
     false,
     Inputs::random,
     std::nullopt,
     everywhere(5, 10)},
    {"binary16_11",
     halfNarrowSet,
     {mpfrFloat(5, 10), mpfrFloat(5, 10), mpfrFloat(5, 10), 11},
     false,
     false},
    {"bfloat16",
     bfloatSet,
     {mpfrFloat(8, 7), mpfrFloat(8, 7), mpfrFloat(8, 7), 53},
     false,
     false,
     Inputs::random,
     std::nullopt,
     everywhere(8, 7)},
    {"exact128", exactSet, {MpfrFormat{}, MpfrFormat{}, MpfrFormat{}, 128}, true, false},
    {"trim40_65", trimSet, {mpfrTrim(40), mpfrTrim(40), mpfrTrim(40), 65}, true, false},
    {"formatless_fixed16_15_32_30",
     formatlessSet,
     {mpfrFixed(16, 15), mpfrFixed(32, 30), mpfrFixed(32, 30), 65},
     true,
     true},
    {"q15_fixed16_15_32_30",
     fixedWideSet,
     {mpfrFixed(16, 15), mpfrFixed(32, 30), mpfrFixed(32, 30), 65},
     true,
     false,
     Inputs::q15,
     handWrittenFixed(32, 30)},
    {"q15_q15_q31_q31",
     q15Q31Set,
     {mpfrFixed(16, 15), mpfrFixed(32, 31), mpfrFixed(32, 31), 53},
     false,
     false,
     Inputs::q15,
     handWrittenFixed(32, 31)},
    {"q15_fixed16_15_32_29",
     fixedGuardSet,
     {mpfrFixed(16, 15), mpfrFixed(32, 29), mpfrFixed(32, 29), 53},
     false,
     false,
     Inputs::q15,
     handWrittenFixed(32, 29)},
    {"q15_saturating_fixed16_15_32_30",
     fixedWideSet,
     {mpfrFixed(16, 15), mpfrFixed(32, 30), mpfrFixed(32, 30), 65},
     true,
     false,
     Inputs::q15Saturating,
     handWrittenFixed(32, 30)},
    {"q15_binary16",
     halfSet,
     {mpfrFloat(5, 10), mpfrFloat(5, 10), mpfrFloat(5, 10), 53},
     false,
     false,
     Inputs::q15,
     std::nullopt,
     everywhere(5, 10)},
};

// Reflection coefficients inside the unit circle keep the lattice stable.
struct Signals {
    std::vector<double> kReal, kImag, xReal, xImag;
};

Signals makeSignals(Inputs inputs) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> coefficient(-0.6, 0.6);
    // Uniform in [-1.5, 1.5]: a third beyond the Q15 range.
    const double amplitude = inputs == Inputs::q15Saturating ? 1.5 : 0.5;
    std::uniform_real_distribution<double> sample(-amplitude, amplitude);
    auto q15 = [&](double v) {
        return inputs == Inputs::random ? v : std::nearbyint(v * 32768.0) / 32768.0;
    };
    Signals s;
    for (std::size_t i = 0; i < stages; ++i) {
        s.kReal.push_back(q15(coefficient(rng)));
        s.kImag.push_back(q15(coefficient(rng)));
    }
    for (std::size_t n = 0; n < samples; ++n) {
        s.xReal.push_back(q15(sample(rng)));
        s.xImag.push_back(q15(sample(rng)));
    }
    return s;
}

const Signals& signals(Inputs inputs) {
    static const std::array<Signals, 3> made = {
        makeSignals(Inputs::random), makeSignals(Inputs::q15), makeSignals(Inputs::q15Saturating)};
    return made[static_cast<std::size_t>(inputs)];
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

// The yardsticks' inputs for a variant: real parts alone for the real one,
// and zero imaginary parts wherever the variant's values are real.
struct YardstickInputs {
    std::vector<std::complex<double>> k, x;
};

YardstickInputs yardstickInputs(const Variant& variant, const Signals& s) {
    YardstickInputs in;
    for (std::size_t i = 0; i < stages; ++i) {
        in.k.emplace_back(s.kReal[i], variant.coefficientsComplex ? s.kImag[i] : 0.0);
    }
    for (std::size_t n = 0; n < samples; ++n) {
        in.x.emplace_back(s.xReal[n], variant.dataComplex ? s.xImag[n] : 0.0);
    }
    return in;
}

double elapsedNs(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
        .count();
}

// The unquantized lattice with the variant's element types, in ns per
// sample-stage: the best of a few runs.
double doubleYardstickNs(const Variant& variant, const Signals& s) {
    const YardstickInputs in = yardstickInputs(variant, s);
    std::vector<std::complex<double>> yc(samples);
    std::vector<double> yr(samples);
    double best = 1e300;
    for (int run = 0; run < 5; ++run) {
        std::vector<std::complex<double>> zc(stages + 1);
        std::vector<double> zr(stages + 1);
        const auto start = std::chrono::steady_clock::now();
        if (!variant.statesComplex) {
            doubleLattice(yr, zr, s.kReal, std::span<const double>(s.xReal.data(), samples));
        } else if (variant.coefficientsComplex) {
            doubleLattice(yc, zc, in.k, in.x);
        } else {
            doubleLattice(yc, zc, std::span<const double>(s.kReal), in.x);
        }
        const double ns = elapsedNs(start);
        benchmark::DoNotOptimize(yr.data());
        benchmark::DoNotOptimize(yc.data());
        best = std::min(best, ns);
    }
    return best / sampleStages;
}

// The hand-written MPFR lattice: ns per sample-stage (best of `runs`) and its Y,
// real parts first, then imaginary parts for the complex variants.
struct MpfrRun {
    double ns = 1e300;
    std::vector<double> y;
};

MpfrRun mpfrYardstick(Structure structure, const Variant& variant, const Signals& s,
                      const MpfrQuantization& quantization, int runs) {
    const YardstickInputs in = yardstickInputs(variant, s);
    MpfrRun result;
    for (int run = 0; run < runs; ++run) {
        std::vector<std::complex<double>> yc(samples), zc(stages + 1);
        std::vector<double> yr(samples), zr(stages + 1);
        const auto start = std::chrono::steady_clock::now();
        if (!variant.statesComplex) {
            benchmark::DoNotOptimize(mpfrLattice(structure, yr, zr, s.kReal,
                                                 std::span<const double>(s.xReal.data(), samples),
                                                 quantization));
        } else {
            benchmark::DoNotOptimize(mpfrLattice(structure, yc, zc, in.k, in.x,
                                                 variant.coefficientsComplex, quantization));
        }
        result.ns = std::min(result.ns, elapsedNs(start) / sampleStages);
        if (!variant.statesComplex) {
            result.y = yr;
        } else {
            result.y.clear();
            for (const auto& v : yc) result.y.push_back(v.real());
            for (const auto& v : yc) result.y.push_back(v.imag());
        }
    }
    return result;
}

// The hand-written int64 lattice on the Q15 codes of the signals, for the real
// variant and the all-complex one: ns per sample-stage (best of five) and Y in
// MpfrRun::y's layout; nothing for the mixed variants.
std::optional<MpfrRun> fixedYardstick(const Variant& variant, const Signals& s,
                                      const FixedLatticeFormats& handWritten) {
    const bool real = !variant.statesComplex;
    if (!real && !(variant.coefficientsComplex && variant.dataComplex)) return std::nullopt;
    auto code = [](double v) { return static_cast<std::int64_t>(std::nearbyint(v * 32768.0)); };
    std::vector<std::int64_t> kr, xr;
    std::vector<std::complex<std::int64_t>> kc, xc;
    for (std::size_t i = 0; i < stages; ++i) {
        kr.push_back(code(s.kReal[i]));
        kc.emplace_back(code(s.kReal[i]), code(s.kImag[i]));
    }
    for (std::size_t n = 0; n < samples; ++n) {
        xr.push_back(code(s.xReal[n]));
        xc.emplace_back(code(s.xReal[n]), code(s.xImag[n]));
    }
    MpfrRun result;
    for (int run = 0; run < 5; ++run) {
        std::vector<double> yr(samples), zr(stages + 1);
        std::vector<std::complex<double>> yc(samples), zc(stages + 1);
        const auto start = std::chrono::steady_clock::now();
        if (real) {
            benchmark::DoNotOptimize(fixedLattice(yr, zr, kr, xr, handWritten));
        } else {
            benchmark::DoNotOptimize(fixedLattice(yc, zc, kc, xc, handWritten));
        }
        result.ns = std::min(result.ns, elapsedNs(start) / sampleStages);
        result.y = yr;
        if (!real) {
            result.y.clear();
            for (const auto& v : yc) result.y.push_back(v.real());
            for (const auto& v : yc) result.y.push_back(v.imag());
        }
    }
    return result;
}

// The same for the hand-written double lattice on the signals themselves.
std::optional<MpfrRun> floatYardstick(const Variant& variant, const Signals& s,
                                      const FloatLatticeFormats& handWritten) {
    const bool real = !variant.statesComplex;
    if (!real && !(variant.coefficientsComplex && variant.dataComplex)) return std::nullopt;
    const YardstickInputs in = yardstickInputs(variant, s);
    MpfrRun result;
    for (int run = 0; run < 5; ++run) {
        std::vector<double> yr(samples), zr(stages + 1);
        std::vector<std::complex<double>> yc(samples), zc(stages + 1);
        const auto start = std::chrono::steady_clock::now();
        if (real) {
            benchmark::DoNotOptimize(floatLattice(
                yr, zr, s.kReal, std::span<const double>(s.xReal.data(), samples), handWritten));
        } else {
            benchmark::DoNotOptimize(floatLattice(yc, zc, in.k, in.x, handWritten));
        }
        result.ns = std::min(result.ns, elapsedNs(start) / sampleStages);
        result.y = yr;
        if (!real) {
            result.y.clear();
            for (const auto& v : yc) result.y.push_back(v.real());
            for (const auto& v : yc) result.y.push_back(v.imag());
        }
    }
    return result;
}

// Y of a plug-in call in the same layout as MpfrRun::y.
std::vector<double> flatten(const HostArray* y) {
    std::vector<double> values(y->realData, y->realData + samples);
    if (y->imagData != nullptr) values.insert(values.end(), y->imagData, y->imagData + samples);
    return values;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](double u, double v) {
               return std::bit_cast<std::uint64_t>(u) == std::bit_cast<std::uint64_t>(v);
           });
}

// `outputCount` 3 is the three-output mode: the state history and the
// per-sample counter rises as well, one kernel call per sample.
void plugInCall(benchmark::State& state, Structure structure, const Variant& variant,
                const Format& format, int outputCount) {
    const Signals& s = signals(format.inputs);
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

    double totalNs = 0.0;
    AllocationCounts allocated;
    std::vector<double> y;
    for (auto _ : state) {
        const AllocationCounts before = allocationCounts();
        const auto start = std::chrono::steady_clock::now();
        auto outputs = plugin(structure).call(outputCount, list);
        const double ns = elapsedNs(start);
        allocated += allocationCounts() - before;
        benchmark::DoNotOptimize(outputs.data());
        totalNs += ns;
        state.SetIterationTime(ns * 1e-9);
        if (y.empty()) y = flatten(outputs[0].get());
    }
    const double calls = static_cast<double>(state.iterations());
    const double perSampleStage = totalNs / calls / sampleStages;
    const double doubleNs = doubleYardstickNs(variant, s);
    const MpfrRun mpfr =
        mpfrYardstick(structure, variant, s, format.mpfr, format.slowYardstick ? 1 : 2);
    state.counters["ns_per_sample_stage"] = perSampleStage;
    state.counters["double_ns"] = doubleNs;
    state.counters["mpfr_ns"] = mpfr.ns;
    state.counters["ratio_to_double"] = perSampleStage / doubleNs;
    state.counters["ratio_to_mpfr"] = perSampleStage / mpfr.ns;
    // 1 when the plug-in's Y equals the MPFR lattice's bit for bit.
    state.counters["same_as_mpfr"] = sameBits(y, mpfr.y) ? 1.0 : 0.0;
    // The hand-written lattice of the row's formats, int64 or double: its
    // time and whether the plug-in's Y equals its Y bit for bit. Both are
    // analysis lattices.
    std::optional<MpfrRun> handWritten;
    const bool analysis = structure == Structure::analysis;
    if (analysis && format.handWritten) {
        handWritten = fixedYardstick(variant, s, *format.handWritten);
    }
    if (analysis && format.handWrittenFloat) {
        handWritten = floatYardstick(variant, s, *format.handWrittenFloat);
    }
    if (handWritten) {
        state.counters["hand_written_ns"] = handWritten->ns;
        state.counters["ratio_to_hand_written"] = perSampleStage / handWritten->ns;
        state.counters["same_as_hand_written"] = sameBits(y, handWritten->y) ? 1.0 : 0.0;
    }
    // Heap blocks per call (C++ and GMP/MPFR are parts of all), and per
    // sample-stage: a kernel that allocates per operation shows 1 or more.
    state.counters["allocations_per_call"] = static_cast<double>(allocated.all) / calls;
    state.counters["cxx_allocations_per_call"] = static_cast<double>(allocated.cxx) / calls;
    state.counters["gmp_allocations_per_call"] = static_cast<double>(allocated.gmp) / calls;
    state.counters["allocations_per_sample_stage"] =
        static_cast<double>(allocated.all) / calls / sampleStages;
}

void doubleYardstick(benchmark::State& state, const Variant& variant) {
    double ns = 0.0;
    for (auto _ : state) {
        ns = doubleYardstickNs(variant, signals(Inputs::random));
        state.SetIterationTime(ns * sampleStages * 1e-9);
    }
    state.counters["ns_per_sample_stage"] = ns;
}

int registerAll() {
    benchmark::AddCustomContext("sizeof_number", std::to_string(sizeof(number)));
    for (const Variant& variant : variants) {
        benchmark::RegisterBenchmark((std::string("double/") + variant.name).c_str(),
                                     doubleYardstick, variant)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    // Every variant in the ordinary mode; the three-output mode for the
    // complex and the real variant, against the same (ordinary) yardsticks;
    // each in both libraries, the synthesis rows named synthesis_<format>.
    for (const Structure structure : {Structure::analysis, Structure::synthesis}) {
        const std::string prefix = structure == Structure::analysis ? "" : "synthesis_";
        for (const Format& format : formats) {
            for (const Variant& variant : variants) {
                for (const int outputCount : {2, 3}) {
                    const std::string variantName = variant.name;
                    if (outputCount == 3 && variantName != "A" && variantName != "E") continue;
                    const std::string row =
                        prefix + format.name + (outputCount == 3 ? "_history/" : "/") + variantName;
                    auto* b = benchmark::RegisterBenchmark(row.c_str(), plugInCall, structure,
                                                           variant, format, outputCount);
                    b->UseManualTime()->Unit(benchmark::kMillisecond);
                    if (format.generalPath) b->Iterations(1);
                }
            }
        }
    }
    return 0;
}

const int registered = registerAll();

}  // namespace
}  // namespace bench

BENCHMARK_MAIN();
