// The inline kernels against the general path: the same call once with the
// host's quantizers, which give their formats, and once with the same
// formats behind quantizers that do not, which leaves every value to
// quantize(). Outputs, state histories, counter rises, counters and every
// statistic must agree bit for bit, for a table of formats, every variant,
// both output modes, random data on several channels and special values, after
// one call and after a second on the same quantizers, in both plug-in
// libraries (the analysis lattice and the synthesis lattice).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fast/inline_lattice.h"
#include "lattice/variants.h"
#include "plugin_support.h"
#include "scoped_exponent_range.h"
#include "tarvolin/host/quantizers.h"
#include "variant_cases.h"

namespace plugintest {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The three arithmetic roles; one object may fill several.
struct Roles {
    std::shared_ptr<Quantizer> multiplicand, product, sum;
};

std::shared_ptr<Quantizer> fixed(int word, int fraction,
                                 RoundingMode rounding = RoundingMode::nearestAway,
                                 FixedOverflow overflow = FixedOverflow::saturate,
                                 bool isSigned = true,
                                 std::optional<std::uint32_t> precision = std::nullopt) {
    FixedFormat f;
    f.word = word;
    f.fraction = fraction;
    f.rounding = rounding;
    f.overflow = overflow;
    f.isSigned = isSigned;
    return makeFixedQuantizer(f, precision);
}

std::shared_ptr<Quantizer> floating(int exponent, int mantissa,
                                    RoundingMode rounding = RoundingMode::nearestEven,
                                    bool subnormals = true,
                                    FloatOverflow overflow = FloatOverflow::infinity,
                                    std::optional<std::uint32_t> precision = std::nullopt) {
    FloatFormat f;
    f.exponent = exponent;
    f.mantissa = mantissa;
    f.rounding = rounding;
    f.subnormals = subnormals;
    f.overflow = overflow;
    return makeFloatQuantizer(f, precision);
}

std::shared_ptr<Quantizer> trim(int bits, RoundingMode rounding, std::uint32_t precision) {
    return makeTrimQuantizer(TrimFormat{bits, rounding}, precision);
}

struct FormatCase {
    std::string name;
    std::function<Roles()> make;
    double amplitude;  // of the random data: large enough to overflow some formats
    // Whether an inline kernel takes whole calls of these formats; where none
    // does, both sides take the general path, which must not tell them apart.
    bool inlineKernel = true;
};

const std::vector<FormatCase>& formatCases() {
    static const std::vector<FormatCase> cases = {
        {"fixed16_15_24_22",
         [] {
             return Roles{fixed(16, 15), fixed(24, 22), fixed(24, 22)};
         },
         1.5},
        {"fixedModes",
         [] {
             return Roles{fixed(16, 15),
                          fixed(24, 22, RoundingMode::nearestEven, FixedOverflow::wrap),
                          fixed(20, 18, RoundingMode::floor)};
         },
         2.0},
        {"fixedUnsigned",
         [] {
             return Roles{fixed(12, 11, RoundingMode::ceil, FixedOverflow::saturate, false),
                          fixed(24, 22, RoundingMode::zero),
                          fixed(16, 14, RoundingMode::nearestAway, FixedOverflow::wrap, false)};
         },
         1.0},
        {"fixedSharedProductAndSum",
         [] {
             const auto shared = fixed(24, 20, RoundingMode::nearestEven);
             return Roles{fixed(10, 8), shared, shared};
         },
         3.0},
        {"binary16",
         [] {
             const auto q = floating(5, 10);
             return Roles{q, q, q};
         },
         1.0},
        {"bfloat16_binary16_binary32",
         [] {
             return Roles{floating(8, 7), floating(5, 10), floating(8, 23)};
         },
         1.0},
        // Two roles logging into one tally, whose first zero's sign depends
        // on the order in which they log.
        {"floatSharedProductAndSum",
         [] {
             const auto shared = floating(5, 10);
             return Roles{floating(8, 7), shared, shared};
         },
         1.0},
        {"floatModes",
         [] {
             return Roles{floating(5, 10, RoundingMode::zero, false),
                          floating(4, 9, RoundingMode::ceil, true, FloatOverflow::saturate),
                          floating(5, 10, RoundingMode::floor)};
         },
         40.0},
        // The smallest exponents, a single significant bit (whose rounding
        // parity is the leading bit), saturation, and subnormals each way.
        {"tinyFloats",
         [] {
             return Roles{floating(2, 0),
                          floating(3, 1, RoundingMode::ceil, false, FloatOverflow::saturate),
                          floating(2, 3, RoundingMode::floor)};
         },
         3.0},
        {"floatModesSubnormalsEachWay",
         [] {
             return Roles{
                 floating(5, 10, RoundingMode::nearestEven, false, FloatOverflow::saturate),
                 floating(8, 7, RoundingMode::zero, true),
                 floating(6, 2, RoundingMode::ceil, false)};
         },
         10.0},
        {"trimEdges",
         [] {
             return Roles{trim(1, RoundingMode::floor, 53), trim(52, RoundingMode::nearestEven, 53),
                          trim(2, RoundingMode::zero, 53)};
         },
         1.0},
        {"trim",
         [] {
             return Roles{trim(11, RoundingMode::nearestEven, 53), trim(20, RoundingMode::zero, 53),
                          trim(30, RoundingMode::ceil, 53)};
         },
         1.0},
        {"exact53",
         [] {
             const auto q = makeExactQuantizer(53);
             return Roles{q, q, q};
         },
         1.0},
        {"mixed",
         [] {
             return Roles{fixed(16, 15), floating(5, 10), trim(24, RoundingMode::floor, 53)};
         },
         1.0},
        // Working precisions from 54 to 128 bits.
        {"fixed16_15_32_30",
         [] {
             return Roles{fixed(16, 15), fixed(32, 30), fixed(32, 30)};
         },
         1.5},
        {"fixedModes65",
         [] {
             return Roles{fixed(16, 15, RoundingMode::nearestEven),
                          fixed(32, 30, RoundingMode::floor, FixedOverflow::wrap),
                          fixed(32, 28, RoundingMode::ceil, FixedOverflow::wrap, false)};
         },
         6.0},
        {"fixed64At128",
         [] {
             return Roles{
                 fixed(40, 38, RoundingMode::zero, FixedOverflow::saturate, true, 128),
                 fixed(64, 60, RoundingMode::nearestAway, FixedOverflow::wrap, true, 128),
                 fixed(64, 61, RoundingMode::nearestEven, FixedOverflow::saturate, false, 128)};
         },
         10.0},
        {"exact128",
         [] {
             const auto q = makeExactQuantizer(128);
             return Roles{q, q, q};
         },
         1.0},
        // Unquantized values at these precisions round at every operation, and
        // the roundings show in the outputs.
        {"exact65",
         [] {
             return Roles{makeExactQuantizer(65), makeExactQuantizer(60), makeExactQuantizer(65)};
         },
         1.0},
        {"exact107",
         [] {
             const auto q = makeExactQuantizer(107);
             return Roles{q, q, q};
         },
         1.0},
        {"trim40At65",
         [] {
             const auto q = trim(40, RoundingMode::nearestEven, 65);
             return Roles{q, q, q};
         },
         1.0},
        {"trimModes100",
         [] {
             return Roles{trim(60, RoundingMode::zero, 100), trim(70, RoundingMode::ceil, 100),
                          trim(90, RoundingMode::floor, 100)};
         },
         1.0},
        {"binary64Modes",
         [] {
             return Roles{floating(11, 52), floating(11, 52, RoundingMode::ceil),
                          floating(8, 60, RoundingMode::zero, false)};
         },
         1.0},
        {"narrowExponentWideFraction",
         [] {
             return Roles{floating(5, 60, RoundingMode::nearestEven, true, FloatOverflow::saturate),
                          floating(5, 60, RoundingMode::floor, false),
                          floating(4, 61, RoundingMode::zero, true)};
         },
         300.0},
        {"mixed100",
         [] {
             return Roles{fixed(16, 15), floating(11, 52, RoundingMode::floor),
                          trim(60, RoundingMode::nearestEven, 100)};
         },
         1.0},
        // Rows added after the regression seed below was recorded go last, so
        // that it still draws the same data for the rows before them.
        {"fixedOneObject",
         [] {
             const auto q = fixed(20, 17, RoundingMode::floor, FixedOverflow::wrap);
             return Roles{q, q, q};
         },
         8.0},
        // Scales outside the word: no integer bits, no fraction bits, a
        // fraction beyond the word, one and two bits.
        {"fixedScales",
         [] {
             return Roles{fixed(2, 1, RoundingMode::nearestEven, FixedOverflow::wrap, false),
                          fixed(8, -2, RoundingMode::ceil),
                          fixed(12, 14, RoundingMode::zero, FixedOverflow::wrap)};
         },
         4.0},
        {"fixedOneBit",
         [] {
             return Roles{fixed(1, 0), fixed(1, 0, RoundingMode::floor, FixedOverflow::wrap),
                          fixed(1, -3, RoundingMode::nearestAway, FixedOverflow::saturate, false)};
         },
         20.0},
        // Working precisions below 53 bits.
        {"exact24",
         [] {
             const auto q = makeExactQuantizer(24);
             return Roles{q, q, q};
         },
         1.0},
        {"mixed40",
         [] {
             return Roles{
                 fixed(12, 11, RoundingMode::nearestAway, FixedOverflow::saturate, true, 40),
                 floating(5, 10, RoundingMode::nearestEven, true, FloatOverflow::infinity, 30),
                 trim(20, RoundingMode::ceil, 40)};
         },
         2.0},
        // Working precisions at the wide kernel's ends and beyond.
        {"exact54",
         [] {
             const auto q = makeExactQuantizer(54);
             return Roles{q, q, q};
         },
         1.0},
        {"binary128AndTrim127At128",
         [] {
             return Roles{
                 floating(15, 112, RoundingMode::nearestEven, true, FloatOverflow::infinity, 128),
                 trim(127, RoundingMode::floor, 128),
                 floating(15, 112, RoundingMode::ceil, false, FloatOverflow::saturate, 128)};
         },
         1.0},
        // Working precisions below 27 bits, where every sum and product rounds
        // to the precision: floats whose significands fill it or not, every
        // rounding, subnormals each way, saturation, trims narrower and wider
        // than the precision, a fixed word within it, and one bit.
        {"binary16At11",
         [] {
             const auto q =
                 floating(5, 10, RoundingMode::nearestEven, true, FloatOverflow::infinity, 11);
             return Roles{q, q, q};
         },
         1.0},
        {"floatModesAt12",
         [] {
             return Roles{floating(8, 7, RoundingMode::zero, false, FloatOverflow::infinity, 12),
                          floating(5, 10, RoundingMode::ceil, true, FloatOverflow::saturate, 12),
                          floating(4, 3, RoundingMode::floor, true, FloatOverflow::infinity, 12)};
         },
         30.0},
        {"binary32At24",
         [] {
             return Roles{
                 floating(8, 23, RoundingMode::nearestEven, true, FloatOverflow::infinity, 24),
                 floating(8, 23, RoundingMode::floor, false, FloatOverflow::saturate, 24),
                 trim(30, RoundingMode::ceil, 24)};
         },
         1.0},
        {"trimAt20",
         [] {
             return Roles{trim(7, RoundingMode::nearestEven, 20), trim(20, RoundingMode::zero, 20),
                          trim(1, RoundingMode::floor, 20)};
         },
         1.0},
        {"mixedAt16",
         [] {
             return Roles{
                 fixed(12, 11, RoundingMode::nearestEven, FixedOverflow::wrap, true, 16),
                 floating(4, 5, RoundingMode::nearestEven, false, FloatOverflow::infinity, 16),
                 makeExactQuantizer(16)};
         },
         2.0},
        {"exact1",
         [] {
             const auto q = makeExactQuantizer(1);
             return Roles{q, q, q};
         },
         1.0},
        // Working precisions from 27 to 52 bits, where a product rounds too
        // and a sum's tie may be one only on the 53-bit sum.
        {"exact30",
         [] {
             const auto q = makeExactQuantizer(30);
             return Roles{q, q, q};
         },
         1.0},
        {"binary32At40",
         [] {
             return Roles{
                 floating(8, 23, RoundingMode::nearestEven, true, FloatOverflow::infinity, 40),
                 floating(8, 23, RoundingMode::ceil, false, FloatOverflow::saturate, 40),
                 trim(35, RoundingMode::zero, 40)};
         },
         1.0},
        {"trimAt52",
         [] {
             return Roles{trim(52, RoundingMode::nearestEven, 52), makeExactQuantizer(52),
                          trim(27, RoundingMode::floor, 52)};
         },
         1.0},
        // Results wider than the precision would raise it: the general path.
        {"binary16At8",
         [] {
             const auto q =
                 floating(5, 10, RoundingMode::nearestEven, true, FloatOverflow::infinity, 8);
             return Roles{q, q, q};
         },
         1.0, false},
        // Beyond the wide kernel's precisions: the general path on both sides.
        {"exact129",
         [] {
             return Roles{makeExactQuantizer(129), fixed(16, 15), makeExactQuantizer(129)};
         },
         1.0, false},
        // Floats that all round to nearest even, for which the double kernel
        // compiles that rounding alone: subnormals each way, saturation, one
        // stored bit, a format narrower than the working precision, at 53 bits
        // and below 27, down to a single bit.
        {"nearestEvenFloats",
         [] {
             return Roles{
                 floating(5, 10, RoundingMode::nearestEven, false, FloatOverflow::saturate),
                 floating(2, 0),
                 floating(4, 3, RoundingMode::nearestEven, true, FloatOverflow::saturate)};
         },
         20.0},
        {"nearestEvenFloatsAt11",
         [] {
             return Roles{
                 floating(5, 10, RoundingMode::nearestEven, false, FloatOverflow::saturate, 11),
                 floating(2, 0, RoundingMode::nearestEven, true, FloatOverflow::infinity, 11),
                 floating(4, 3, RoundingMode::nearestEven, true, FloatOverflow::saturate, 11)};
         },
         20.0},
        {"bfloat16At8",
         [] {
             const auto q =
                 floating(8, 7, RoundingMode::nearestEven, true, FloatOverflow::infinity, 8);
             return Roles{q, q, q};
         },
         1.0},
        {"oneBitFloatsAt1",
         [] {
             return Roles{
                 floating(2, 0, RoundingMode::nearestEven, true, FloatOverflow::infinity, 1),
                 floating(3, 0, RoundingMode::nearestEven, false, FloatOverflow::saturate, 1),
                 floating(2, 0, RoundingMode::nearestEven, false, FloatOverflow::infinity, 1)};
         },
         3.0},
        // Trims whose last kept bit lies in the two-word kernel's high word, with
        // values wider than 64 bits in the product and sum roles (a low word
        // that is all sticky bits): the directed modes down to one bit, ties to
        // even, and the first trim whose last bit is in the low word.
        {"trimHighWordModes90",
         [] {
             return Roles{trim(1, RoundingMode::floor, 90), trim(40, RoundingMode::floor, 90),
                          trim(63, RoundingMode::ceil, 90)};
         },
         1.0},
        {"trimHighWordTies90",
         [] {
             return Roles{trim(64, RoundingMode::zero, 90), trim(63, RoundingMode::nearestEven, 90),
                          trim(62, RoundingMode::nearestEven, 90)};
         },
         1.0},
    };
    return cases;
}

// The same roles, each object behind one quantizer that gives no format
// (aliases stay aliases).
Roles formatless(const Roles& roles) {
    std::map<Quantizer*, std::shared_ptr<Quantizer>> wrapped;
    auto wrap = [&](const std::shared_ptr<Quantizer>& q) {
        auto& w = wrapped[q.get()];
        if (!w) w = makeFormatlessQuantizer(q);
        return w;
    };
    return Roles{wrap(roles.multiplicand), wrap(roles.product), wrap(roles.sum)};
}

QuantizerSet slots(const Roles& roles) {
    return {roles.multiplicand, roles.multiplicand, roles.multiplicand,
            roles.multiplicand, roles.product,      roles.sum};
}

std::uint32_t workingPrecision(const Roles& roles) {
    return std::max(
        {roles.multiplicand->precision(), roles.product->precision(), roles.sum->precision()});
}

std::string bits(double v) {
    std::ostringstream out;
    out << v << " (0x" << std::hex << std::bit_cast<std::uint64_t>(v) << ")";
    return out.str();
}

void expectSameBits(const std::vector<double>& a, const std::vector<double>& b,
                    const std::string& what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t k = 0; k < a.size(); ++k) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(a[k]), std::bit_cast<std::uint64_t>(b[k]))
            << what << "[" << k << "]: " << bits(a[k]) << " vs " << bits(b[k]);
    }
}

void expectSameStats(const Quantizer& a, const Quantizer& b, const std::string& role) {
    EXPECT_EQ(a.counter(), b.counter()) << role;
    const QuantizerStats& s = a.stats();
    const QuantizerStats& t = b.stats();
    EXPECT_EQ(s.calls, t.calls) << role;
    EXPECT_EQ(s.overflows, t.overflows) << role;
    EXPECT_EQ(s.underflows, t.underflows) << role;
    EXPECT_EQ(s.seen, t.seen) << role;
    EXPECT_EQ(bits(s.min), bits(t.min)) << role << " min";
    EXPECT_EQ(bits(s.max), bits(t.max)) << role << " max";
}

std::vector<std::vector<double>> outputsOf(Plugin& library, const CallInputs& call, int outputCount,
                                           std::uint32_t precision) {
    // Every call starts from the working precision, so that neither run's first
    // conversion depends on what ran before it.
    number::setDefaultPrecision(precision, false);
    std::vector<std::vector<double>> values;
    for (const HostArrayPtr& output : call.run(outputCount, library)) {
        const Data data = fromHost(output.get());
        values.push_back(data.real);
        values.push_back(data.imag);
    }
    return values;
}

// Runs the call both ways and compares everything, on fresh quantizers, and
// then once more on the same quantizers: the second call's statistics are
// logged after the first's and its counters rise from where they were.
void compareWithGeneralPath(Plugin& library, const FormatCase& format, const Data& coefficients,
                            const Data& data, const Data& states, int outputCount) {
    const Roles withFormats = format.make();
    const Roles inner = format.make();
    const Roles general = formatless(inner);
    const std::uint32_t precision = workingPrecision(withFormats);
    for (const char* call : {"first call", "second call"}) {
        SCOPED_TRACE(call);
        const auto fastOutputs =
            outputsOf(library, makeCall(coefficients, data, states, slots(withFormats)),
                      outputCount, precision);
        const auto generalOutputs = outputsOf(
            library, makeCall(coefficients, data, states, slots(general)), outputCount, precision);
        ASSERT_EQ(fastOutputs.size(), generalOutputs.size());
        for (std::size_t k = 0; k < fastOutputs.size(); ++k) {
            expectSameBits(fastOutputs[k], generalOutputs[k],
                           "output " + std::to_string(k / 2 + 1) + (k % 2 ? " imag" : " real"));
        }
        expectSameStats(*withFormats.multiplicand, *inner.multiplicand, "multiplicand");
        expectSameStats(*withFormats.product, *inner.product, "product");
        expectSameStats(*withFormats.sum, *inner.sum, "sum");
    }
}

// A rows-by-columns matrix of values uniform in [-amplitude, amplitude].
Data randomMatrix(std::mt19937& rng, std::size_t rows, std::size_t columns, bool complex,
                  double amplitude) {
    std::uniform_real_distribution<double> value(-amplitude, amplitude);
    std::vector<double> real(rows * columns), imag;
    for (double& v : real) v = value(rng);
    if (!complex) return realData({rows, columns}, std::move(real));
    imag.resize(rows * columns);
    for (double& v : imag) v = value(rng);
    return complexData({rows, columns}, std::move(real), std::move(imag));
}

Data randomColumn(std::mt19937& rng, std::size_t rows, bool complex, double amplitude) {
    return randomMatrix(rng, rows, 1, complex, amplitude);
}

// A variant's calls to one plug-in library, named after the variant.
struct KernelCase {
    std::string name;
    VariantCase variant;
    PluginLibrary library;
};

void PrintTo(const KernelCase& c, std::ostream* out) {
    *out << c.library.name << " " << c.name;
}

std::vector<KernelCase> kernelCases(const PluginLibrary& library) {
    std::vector<KernelCase> cases;
    for (const VariantCase& variant : variantCases())
        cases.push_back({variant.name, variant, library});
    return cases;
}

const PluginLibrary& analysisLibrary = pluginLibraries[0];
const PluginLibrary& synthesisLibrary = pluginLibraries[1];

class InlineKernel : public testing::TestWithParam<KernelCase> {};

// Every value rounded to a multiple of 2^-fraction, as Q15 coefficients and
// samples are with 15.
Data onGrid(Data data, int fraction) {
    for (std::vector<double>* part : {&data.real, &data.imag}) {
        for (double& v : *part) v = std::ldexp(std::nearbyint(std::ldexp(v, fraction)), -fraction);
    }
    return data;
}

// Random data; with a grid, every coefficient, sample and state on it.
void compareOnRandomData(const KernelCase& kernel, unsigned seed,
                         const std::vector<FormatCase>& cases, std::optional<int> grid = {}) {
    const VariantCase& variant = kernel.variant;
    Plugin& library = kernel.library.load();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::size_t> stages(0, 6), samples(1, 120), channels(1, 3);
    auto drawn = [&](Data data) { return grid ? onGrid(std::move(data), *grid) : data; };
    for (const FormatCase& format : cases) {
        SCOPED_TRACE(format.name);
        const std::size_t m = stages(rng);
        const std::size_t n = samples(rng);
        const std::size_t c = channels(rng);
        const Data k = drawn(randomColumn(rng, m, variant.coefficientsComplex, 0.95));
        const Data x = drawn(randomMatrix(rng, n, c, variant.dataComplex, format.amplitude));
        const Data z = drawn(randomMatrix(rng, m + 1, c, variant.statesComplex, format.amplitude));
        for (const int outputs : {2, 3}) {
            SCOPED_TRACE(std::to_string(outputs) + " outputs");
            compareWithGeneralPath(library, format, k, x, z, outputs);
        }
    }
}

TEST_P(InlineKernel, MatchesTheGeneralPathOnRandomData) {
    compareOnRandomData(GetParam(), std::random_device{}(), formatCases());
}

// In an exponent range narrower than MPFR's default (exponents -40 to 100),
// where samples, sums and products underflow and overflow as number's do and
// the kernels' own values would not, a call computes what the general path
// computes, on several channels: the kernels leave it to the general path.
TEST_P(InlineKernel, MatchesTheGeneralPathInANarrowExponentRange) {
    const VariantCase& variant = GetParam().variant;
    Plugin& library = GetParam().library.load();
    const testsupport::ScopedExponentRange range(-40, 100);
    const std::vector<double> values = {0x1p-60,  -0x1p-45,  0x1.8p-41, 0.75,    -0x1p-41,
                                        0x1p-42,  0x1.4p-40, -0x1p99,   0x1p100, 0.3,
                                        -0x1p-50, 0x1.1p-39, 0.0,       -0.625};
    std::vector<double> reversed(values.rbegin(), values.rend());
    const Data x =
        variant.dataComplex ? complexData({7, 2}, values, reversed) : realData({7, 2}, values);
    const Data k =
        variant.coefficientsComplex ? column({0.5, -0.25}, {0.125, 0.375}) : column({0.5, -0.25});
    const std::vector<double> zeros(6, 0.0);
    const Data z =
        variant.statesComplex ? complexData({3, 2}, zeros, zeros) : realData({3, 2}, zeros);
    for (const FormatCase& format : formatCases()) {
        SCOPED_TRACE(format.name);
        for (const int outputs : {2, 3}) {
            SCOPED_TRACE(std::to_string(outputs) + " outputs");
            compareWithGeneralPath(library, format, k, x, z, outputs);
        }
    }
}

// Calls made of one kind of special value, with each value's imaginary part
// (where the variant has one) the value of the reversed list.
struct SpecialScene {
    std::string name;
    std::vector<double> k, x, z;
};

const std::vector<SpecialScene>& specialScenes() {
    constexpr double max = std::numeric_limits<double>::max();
    static const std::vector<SpecialScene> scenes = {
        // The first value each quantizer sees is a zero, whose sign min and max keep.
        {"negativeZerosFirst", {-0.0, 0.0}, {-0.0, 0.0, -0.0, 0.5}, {-0.0, 0.0, -0.0}},
        {"positiveZerosFirst", {0.0, -0.0}, {0.0, -0.0, -0.25}, {0.0, -0.0, 0.0}},
        // A negative product of zeros first, and zeros after a NaN, which never counts.
        {"negativeProductZeroFirst", {-0.0, 0.0}, {0.0, -0.0, 0.0}, {0.0, -0.0, 0.0}},
        {"zerosAfterANaN", {0.0, -0.0}, {nan, -0.0, 0.0}, {-0.0, 0.0, -0.0}},
        // Zeros only: -0 + -0, -0 + +0, -0 from a negative coefficient times
        // +0, and first of all (with complex coefficients) -0 - +0 of two
        // products. Every role sees zeros alone, so its min and max keep the
        // sign of its first zero.
        {"zeroSumsOfSignedZeros",
         {0.5, -0.5, 0.25},
         {-0.0, -0.0, 0.0, -0.0},
         {-0.0, 0.0, -0.0, 0.0}},
        // x - x (as x + -x) is +0 on the output of both samples, and every
        // other sum of the real variant is positive: the sum role's min is
        // that zero.
        {"zeroSumsOfOpposites", {0.5, -0.5}, {0.5, -0.125}, {0.0, 1.0, 0.0}},
        // A real coefficient times a complex value multiplies each part by the
        // coefficient's zero imaginary part too: +0 times the part, a zero with
        // the part's sign. Every other product has one sign, so the product
        // role's max (or min) is its first such zero: -0 from negative values
        // under a positive coefficient, +0 from positive values under a
        // negative one.
        {"zeroProductsOfNegativeValues",
         {0.5, 0.25},
         {-0.5, -0.75, -0.25, -0.625},
         {-0.5, -0.25, -0.125}},
        {"zeroProductsUnderNegativeCoefficients",
         {-0.25, -0.125},
         {0.5, 0.75, 0.625, 0.5},
         {0.5, 0.75, 0.5}},
        // Ordinary states and samples up to one that a kernel cannot take: a
        // value beyond the integer codes' range, then an infinity. The kernel
        // runs the samples before it (in three-output mode writing their
        // states to the history), the general path the rest, from the states
        // the kernel left.
        {"aKernelGivesUpAfterSomeSamples",
         {0.5, -0.25},
         {0.25, -0.5, 1e300, 0.75, inf, 0.5},
         {0.125, -0.25, 0.5}},
        {"nan", {nan, 0.5}, {nan, 1.0, nan, -0.5}, {0.0, nan, 0.25}},
        {"infinities", {0.5, -0.25}, {inf, -inf, 1.0, inf}, {-inf, 0.0, inf}},
        {"subnormals",
         {0.5, 5e-324},
         {5e-324, -1e-323, 0x0.fffffffffffffp-1022, -0x1p-1040},
         {0x1p-1074, -0x1p-1060, 0x1p-1022}},
        // Sums and products beyond the largest double.
        {"beyondTheDoubleRange", {0.9, -0.9}, {max, max, -max, 0x1p1023}, {max, -max, max}},
        {"productsBelowTheDoubleRange",
         {0x1p-600, 0x1p-500},
         {0x1p-600, -0x1p-700, 1e-300},
         {0x1p-550, -1e-300, 0x1p-1000}},
        // Sums whose 53-bit result is halfway between neighbours at 30 bits,
        // with the exact sum beyond or short of it.
        {"tiesOnlyTheDoubleShows",
         {1.0, 0.5},
         {1.0, -1.0, 0.75},
         {0x1p-30 + 0x1p-55, -(0x1p-31 + 0x1p-56), 0x1.8p-30 - 0x1p-56}},
        // Products of all ones, one bit wider than 53 and than 65 bits, whose
        // rounding to the working precision carries into the next power of two:
        // (2^54 - 1) / 3 * 2^-54 times 3 * 2^-15, and (2^66 - 1) / 14343 * 2^-66
        // times 14343 * 2^-15 (a code of fixed 16:15).
        {"productsRoundingUpToAPowerOfTwo",
         {0x1.5555555555555p-2, 0x1.246dbb6d24a49p-14, -0x1.246dbb6d24a49p-14},
         {0x1.8p-14, 0x1.c038p-2, -0x1.c038p-2, 0x1.8p-14, 0x1.c038p-2},
         {0.0, 0x1.8p-14, -0x1.c038p-2, 0.0}},
        // One stage, one sample, zero states: the one nonzero product (of a
        // 53-bit coefficient and a code of fixed 16:15) is the product role's
        // max or min, and shows how it was rounded. Rounded to 64 bits first,
        // each of these would round the other way at 53.
        {"aProductRoundedOnce", {0x1.349eb9d7f4d95p-1}, {0x1.2de8p-2}, {0.0, 0.0}},
        {"aNegativeProductRoundedOnce", {-0x1.99fc9789ff965p-1}, {0x1.3e4cp-1}, {0.0, 0.0}},
        // Coefficients of -6 and 5, whose products saturate fixed 64:62 at
        // either end: sums of two such codes at one exponent leave 64 bits,
        // and saturate (or wrap) however far inside the logged min and max
        // the 64 bits they wrap to lie.
        {"sumsOfCodesBeyondSixtyFourBits",
         {-6.0, 5.0},
         {-0x1.4p-12, -0x1.8p-15, 0x1.8p-3, 0x1.8p-14},
         {-0x1p-19, 0.0, -0x1p-3}},
        // Products one unit of the exact product apart, just above the max
        // and just below the min logged before them: a coefficient of 2^-15
        // times consecutive codes of fixed 16:15.
        {"productsOneUnitBeyondTheLoggedRange",
         {0x1p-15},
         {0.5, 0.5 + 0x1p-15, -0.5, -0.5 - 0x1p-15},
         {0.0, 0.0}},
        // Halfway between neighbours of fixed 16:15, binary16 and binary32.
        {"ties",
         {0.5, -0.5},
         {0x1.8p-15, -0x1.8p-15, 0x1.4p-14, 0x1.002p0, -0x1.006p0, 0x1.000001p0},
         {0x1.8p-23, -0x1.8p-15, 0x1.002p0}},
        // At 11 bits: sums that are ties there (1 + 2^-11, 1 + 3 * 2^-11), and
        // sums with one term wholly below the other's last bit, whose double
        // is inexact, with and without a borrow.
        {"tiesAndFarTermsAtElevenBits",
         {1.0, -0.5, 0x1p-30},
         {1.0, 0x1.004p0, -1.0, 0x1p-40, 0x1.ffcp-1, 0x1p-70},
         {0x1p-11, -0x1p-60, 0x1.8p-11, 0x1p30}},
    };
    return scenes;
}

Data sceneColumn(const std::vector<double>& real, bool complex) {
    return complex ? column(real, std::vector<double>(real.rbegin(), real.rend())) : column(real);
}

// Outputs outside the normal double range, where the kernels that cannot tell
// a value's double without storing it store it first: subnormal and largest
// samples passed through, and sums beyond the double range, whose doubles are
// infinities.
TEST_P(InlineKernel, MatchesTheGeneralPathOnOutputsOutsideTheNormalDoubleRange) {
    const VariantCase& variant = GetParam().variant;
    Plugin& library = GetParam().library.load();
    const std::vector<double> values = {0x1p-1060, -0x1.8p-1030, 0x1.fffffffffffffp1023,
                                        0x1p1023,  -0x1p-1074,   0x1.4p-1022,
                                        -0x1p1023, 0.5,          0x1p-1023};
    const Data x = sceneColumn(values, variant.dataComplex);
    const Data z = sceneColumn({0.0, 0.0}, variant.statesComplex);
    for (const double coefficient : {0.0, 1.5}) {
        SCOPED_TRACE("coefficient " + std::to_string(coefficient));
        const Data k = variant.coefficientsComplex ? column({coefficient}, {coefficient / 4})
                                                   : column({coefficient});
        for (const FormatCase& format : formatCases()) {
            SCOPED_TRACE(format.name);
            for (const int outputs : {2, 3}) {
                SCOPED_TRACE(std::to_string(outputs) + " outputs");
                compareWithGeneralPath(library, format, k, x, z, outputs);
            }
        }
    }
}

// compareWithGeneralPath for every format of the table, in both output modes.
void compareInEveryFormat(Plugin& library, const Data& k, const Data& x, const Data& z) {
    for (const FormatCase& format : formatCases()) {
        SCOPED_TRACE(format.name);
        for (const int outputs : {2, 3}) {
            SCOPED_TRACE(std::to_string(outputs) + " outputs");
            compareWithGeneralPath(library, format, k, x, z, outputs);
        }
    }
}

// Coefficients, samples and states on either side of the binades within which
// the formats of the common floating-point roles bound every product and sum
// (for a binary16 multiplicand, coefficients from 2^-944 to below 2^1007; for
// every sum, multiples of 2^-1022 below 2^1022): products down to 2^-968 and
// up to just below 2^1023, which a binary16 product quantizes to infinity.
TEST_P(InlineKernel, MatchesTheGeneralPathAtTheEdgesOfTheProvenRange) {
    const VariantCase& variant = GetParam().variant;
    Plugin& library = GetParam().library.load();
    const std::vector<double> edges = {0x1p-944,
                                       -0x1.fffffffffffffp-945,
                                       0x1.fffffffffffffp1006,
                                       -0x1p1007,
                                       0x1p-970,
                                       -0x1.fffffffffffffp-971,
                                       0x1p1021,
                                       0x1.fffffffffffffp1021,
                                       0x1p1022};
    for (const double edge : edges) {
        SCOPED_TRACE(bits(edge));
        // The edge as a coefficient, against the least and greatest binary16
        // multiplicands; then as a sample and a state.
        const Data k = sceneColumn({edge, 0.5}, variant.coefficientsComplex);
        const Data x =
            sceneColumn({0x1p-24, 65504.0, -0x1p-14, 0.25, edge, 0.5, -edge}, variant.dataComplex);
        const Data z = sceneColumn({edge, -0x1p-24, 0.0}, variant.statesComplex);
        compareInEveryFormat(library, k, x, z);
    }
}

// Zeros of both signs reaching one tally from several roles in one sample,
// while its min (or max) is still a zero, whose sign is then the first zero's:
// states of one sign, zero coefficients whose products are zeros before the
// sample's zero of the other sign is quantized as a multiplicand, and the
// same with nonzero coefficients and a second stage.
TEST_P(InlineKernel, MatchesTheGeneralPathOnSignedZerosInSharedTallies) {
    const VariantCase& variant = GetParam().variant;
    Plugin& library = GetParam().library.load();
    const std::vector<std::vector<double>> lattices = {{0.0}, {-0.0}, {0.5}, {0.0, 0.5}};
    const std::vector<std::vector<double>> samples = {
        {-0.0, 0.0, -0.0}, {0.0, -0.0}, {-0.0, 0.25, 0.0}, {0.0, -0.25, -0.0}};
    for (const auto& coefficients : lattices) {
        const Data k = sceneColumn(coefficients, variant.coefficientsComplex);
        for (const auto& values : samples) {
            const Data x = sceneColumn(values, variant.dataComplex);
            for (const double state : {0.0, -0.0, 0.25, -0.25}) {
                SCOPED_TRACE("state " + bits(state));
                const Data z = sceneColumn(std::vector<double>(coefficients.size() + 1, state),
                                           variant.statesComplex);
                compareInEveryFormat(library, k, x, z);
            }
        }
    }
}

// Values that leave the ordinary: NaN, infinities, signed zeros, subnormals,
// values whose products leave the double range or underflow, exact ties; each
// kind in a call of its own, then mixed with ordinary values at random.
void compareOnSpecialValues(const KernelCase& kernel, unsigned seed,
                            const std::vector<FormatCase>& cases = formatCases()) {
    const VariantCase& variant = kernel.variant;
    Plugin& library = kernel.library.load();
    for (const FormatCase& format : cases) {
        SCOPED_TRACE(format.name);
        for (const SpecialScene& scene : specialScenes()) {
            SCOPED_TRACE(scene.name);
            const Data k = sceneColumn(scene.k, variant.coefficientsComplex);
            const Data x = sceneColumn(scene.x, variant.dataComplex);
            const Data z = sceneColumn(scene.z, variant.statesComplex);
            for (const int outputs : {2, 3}) {
                SCOPED_TRACE(std::to_string(outputs) + " outputs");
                compareWithGeneralPath(library, format, k, x, z, outputs);
            }
        }
    }
    const std::vector<double> specials = {nan,
                                          inf,
                                          -inf,
                                          0.0,
                                          -0.0,
                                          5e-324,
                                          -1e-310,
                                          1e300,
                                          -1e300,
                                          1e-200,
                                          0.5,
                                          -0.5,
                                          0x1p-16,
                                          -0x1p-15,
                                          1.0,
                                          -1.0,
                                          65504.0,
                                          1e-5,
                                          0x1p-511,
                                          0x1.fffffffffffffp-512,
                                          -0x1.0000000000001p-511};
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::size_t> pick(0, specials.size() - 1);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    auto special = [&] { return rng() % 3 == 0 ? specials[pick(rng)] : uniform(rng); };
    auto specialColumn = [&](std::size_t rows, bool complex) {
        std::vector<double> real(rows), imag;
        for (double& v : real) v = special();
        if (complex) {
            imag.resize(rows);
            for (double& v : imag) v = special();
        }
        return column(real, imag);
    };
    for (const FormatCase& format : cases) {
        SCOPED_TRACE(format.name);
        for (int round = 0; round < 3; ++round) {
            const std::size_t m = 1 + rng() % 4;
            const Data k = specialColumn(m, variant.coefficientsComplex);
            const Data x = specialColumn(12, variant.dataComplex);
            const Data z = specialColumn(m + 1, variant.statesComplex);
            for (const int outputs : {2, 3}) {
                SCOPED_TRACE(std::to_string(outputs) + " outputs");
                compareWithGeneralPath(library, format, k, x, z, outputs);
            }
        }
    }
}

TEST_P(InlineKernel, MatchesTheGeneralPathOnSpecialValues) {
    compareOnSpecialValues(GetParam(), std::random_device{}());
}

INSTANTIATE_TEST_SUITE_P(Variants, InlineKernel, testing::ValuesIn(kernelCases(analysisLibrary)),
                         caseName<KernelCase>);
INSTANTIATE_TEST_SUITE_P(SynthesisVariants, InlineKernel,
                         testing::ValuesIn(kernelCases(synthesisLibrary)), caseName<KernelCase>);

// A seed that once found a state the general path had left below the double
// range, which the next sample's kernel call in the three-output mode read as a
// zero (its nearest double).
TEST(InlineKernelChoice, StatesBelowTheDoubleRangeAreNotTakenForZeros) {
    for (const PluginLibrary& library : pluginLibraries) {
        SCOPED_TRACE(library.name);
        compareOnSpecialValues(kernelCases(library)[4], 1808979164u);
    }
}

// A quantizer with a format that counts the values it is asked to quantize: when the
// inline kernel takes the whole call, it is never asked, and the statistics it is
// handed equal those that quantize() records.
class CountingQuantizer final : public Quantizer {
  public:
    explicit CountingQuantizer(std::shared_ptr<Quantizer> inner)
        : Quantizer(inner->className(), inner->precision()), inner_(std::move(inner)) {}
    void quantize(number& value) override {
        ++asked;
        inner_->quantize(value);
    }
    std::string describe() const override { return inner_->describe(); }
    const char* kind() const override { return inner_->kind(); }
    const QuantizerFormat* format() const override { return inner_->format(); }
    int asked = 0;

  private:
    std::shared_ptr<Quantizer> inner_;
};

// In both output modes: in three-output mode one kernel call takes every
// sample and writes each one's states to the history.
void expectWholeCallsInline(const PluginLibrary& pluginLibrary,
                            const std::vector<FormatCase>& cases) {
    SCOPED_TRACE(pluginLibrary.name);
    Plugin& library = pluginLibrary.load();
    std::mt19937 rng(3);
    for (const FormatCase& format : cases) {
        if (!format.inlineKernel) continue;
        SCOPED_TRACE(format.name);
        for (const VariantCase& variant : variantCases()) {
            SCOPED_TRACE(variant.name);
            for (const int outputs : {2, 3}) {
                SCOPED_TRACE(std::to_string(outputs) + " outputs");
                const Roles inner = format.make();
                // One counting quantizer per role object, aliases kept.
                std::map<Quantizer*, std::shared_ptr<CountingQuantizer>> counting;
                auto wrap = [&](const std::shared_ptr<Quantizer>& q) {
                    auto& c = counting[q.get()];
                    if (!c) c = std::make_shared<CountingQuantizer>(q);
                    return c;
                };
                const Roles withFormats{wrap(inner.multiplicand), wrap(inner.product),
                                        wrap(inner.sum)};
                const Roles reference = format.make();
                const Roles general = formatless(reference);
                const Data k = randomColumn(rng, 4, variant.coefficientsComplex, 0.9);
                const Data x = randomColumn(rng, 20, variant.dataComplex, 0.5);
                const Data z = randomColumn(rng, 5, variant.statesComplex, 0.5);
                const std::uint32_t precision = workingPrecision(inner);
                const auto fast =
                    outputsOf(library, makeCall(k, x, z, slots(withFormats)), outputs, precision);
                const auto slow =
                    outputsOf(library, makeCall(k, x, z, slots(general)), outputs, precision);
                for (std::size_t j = 0; j < fast.size(); ++j) {
                    expectSameBits(fast[j], slow[j], "output");
                }
                for (const auto& [raw, c] : counting) EXPECT_EQ(c->asked, 0);
                expectSameStats(*withFormats.multiplicand, *reference.multiplicand, "multiplicand");
                expectSameStats(*withFormats.product, *reference.product, "product");
                expectSameStats(*withFormats.sum, *reference.sum, "sum");
            }
        }
    }
}

// Lattices of no stage, whose outputs are the samples at the working
// precision and whose one state stays, and of one stage: random and special
// samples and states, every format.
TEST_P(InlineKernel, MatchesTheGeneralPathWithNoStageOrOne) {
    const VariantCase& variant = GetParam().variant;
    Plugin& library = GetParam().library.load();
    std::mt19937 rng(std::random_device{}());
    const std::vector<double> specials = {0.0, -0.0, 0x1p-1074, -0x1p-1030, 0x1.fffffffffffffp1023,
                                          inf, -inf, nan,       0.1,        -65504.0};
    for (std::size_t m = 0; m < 2; ++m) {
        SCOPED_TRACE(std::to_string(m) + " stages");
        for (const FormatCase& format : formatCases()) {
            SCOPED_TRACE(format.name);
            const Data k = randomColumn(rng, m, variant.coefficientsComplex, 0.95);
            const std::pair<Data, Data> scenes[] = {
                {randomMatrix(rng, 40, 2, variant.dataComplex, format.amplitude),
                 randomMatrix(rng, m + 1, 2, variant.statesComplex, format.amplitude)},
                {sceneColumn(specials, variant.dataComplex),
                 randomColumn(rng, m + 1, variant.statesComplex, format.amplitude)}};
            for (const auto& [x, z] : scenes) {
                for (const int outputs : {2, 3}) {
                    SCOPED_TRACE(std::to_string(outputs) + " outputs");
                    compareWithGeneralPath(library, format, k, x, z, outputs);
                }
            }
        }
    }
}

// A lattice of no stage is the inline kernel's too: it takes every sample.
TEST(InlineKernelChoice, TakesCallsOfNoStage) {
    const auto q = floating(5, 10);
    const auto fixedQ = fixed(16, 15);
    for (const auto& quantizer : {q, fixedQ}) {
        tarvolin::quantizerSlots = {quantizer.get(), quantizer.get(), quantizer.get(),
                                    quantizer.get(), quantizer.get(), quantizer.get()};
        number::setDefaultPrecision(quantizer->precision(), false);
        const std::vector<double> xs = {0.25, -0.5, 0.125};
        std::vector<double> y(xs.size());
        std::vector<number> states;
        states.emplace_back(0.0, quantizer->precision(), false);
        const fast::HostChannel channel{xs.data(), nullptr, y.data(), nullptr};
        const auto ran = fast::inlineLattice<tarvolin::VariantE, steps::Structure::analysis>(
            channel, states.data(), nullptr, 0, static_cast<std::int32_t>(xs.size()));
        EXPECT_EQ(ran, static_cast<std::int32_t>(xs.size()));
        EXPECT_EQ(y, xs);
        tarvolin::quantizerSlots = {};
    }
    number::setDefaultPrecision(53, false);
}

TEST(InlineKernelChoice, TakesWholeCallsOfQuantizersWithFormats) {
    for (const PluginLibrary& library : pluginLibraries)
        expectWholeCallsInline(library, formatCases());
}

TEST(InlineKernelChoice, AFormatlessQuantizerInAnyRoleLeavesTheCallToQuantize) {
    const Roles roles{fixed(16, 15), fixed(24, 22), fixed(24, 22)};
    for (int call = 0; call < 6; ++call) {
        const PluginLibrary& library = pluginLibraries[call / 3];
        const int formatlessRole = call % 3;
        auto counted = std::make_shared<CountingQuantizer>(fixed(24, 22));
        Roles mixed = roles;
        // A counting quantizer that hides its format in this role.
        const auto hidden = makeFormatlessQuantizer(counted);
        (formatlessRole == 0   ? mixed.multiplicand
         : formatlessRole == 1 ? mixed.product
                               : mixed.sum) = hidden;
        const Data k = column({0.5, -0.25});
        const Data x = column({0.1, 0.2, 0.3});
        const Data z = column({0.0, 0.0, 0.0});
        outputsOf(library.load(), makeCall(k, x, z, slots(mixed)), 2, workingPrecision(mixed));
        EXPECT_EQ(counted->asked, 3 * 2 * 2) << library.name << ", role " << formatlessRole;
    }
}

// The integer-code kernel: calls whose three roles are all fixed point, at any
// working precision the words fit, against the general path.

// One fixed-point role; the working precision is given to all three.
struct FixedRole {
    int word;
    int fraction;
    RoundingMode rounding = RoundingMode::nearestAway;
    FixedOverflow overflow = FixedOverflow::saturate;
    bool isSigned = true;
};

std::ostream& operator<<(std::ostream& out, const FixedRole& r) {
    return out << (r.isSigned ? "" : "u") << r.word << ":" << r.fraction << ",r"
               << static_cast<int>(r.rounding)
               << (r.overflow == FixedOverflow::wrap ? ",wrap" : "");
}

FormatCase allFixed(std::string name, FixedRole m, FixedRole p, FixedRole s,
                    std::uint32_t precision, double amplitude) {
    auto make = [=] {
        auto q = [&](const FixedRole& r) {
            return fixed(r.word, r.fraction, r.rounding, r.overflow, r.isSigned, precision);
        };
        return Roles{q(m), q(p), q(s)};
    };
    return {std::move(name), make, amplitude};
}

constexpr auto nearest = RoundingMode::nearestAway;
constexpr auto convergent = RoundingMode::nearestEven;
constexpr auto floorRounding = RoundingMode::floor;
constexpr auto ceilRounding = RoundingMode::ceil;
constexpr auto towardZero = RoundingMode::zero;
constexpr auto saturate = FixedOverflow::saturate;
constexpr auto wrapAround = FixedOverflow::wrap;

// Formats whose whole calls the kernel takes, on moderate data.
const std::vector<FormatCase>& fixedCodeCases() {
    static const std::vector<FormatCase> cases = {
        allFixed("bench65", {16, 15}, {32, 30}, {32, 30}, 65, 1.5),
        allFixed("bench53", {16, 15}, {24, 22}, {24, 22}, 53, 1.5),
        allFixed("modesAt64", {16, 15, convergent}, {32, 30, floorRounding, wrapAround},
                 {32, 28, ceilRounding, wrapAround, false}, 64, 6.0),
        allFixed("unsignedAt54", {12, 11, ceilRounding, saturate, false}, {24, 22, towardZero},
                 {16, 14, nearest, wrapAround, false}, 54, 1.0),
        allFixed("oneBitWordsAtOneBit", {1, 0}, {1, -1, floorRounding, wrapAround},
                 {1, 1, ceilRounding, saturate, false}, 1, 3.0),
        allFixed("oneBitWordsAt53", {1, 0, convergent}, {1, 2, towardZero, wrapAround},
                 {1, 0, nearest, wrapAround, false}, 53, 2.0),
        allFixed("narrowAt8", {8, 7}, {8, 4, convergent, wrapAround},
                 {8, 6, floorRounding, saturate, false}, 8, 2.0),
        allFixed("narrowAt20", {6, 5, ceilRounding}, {12, 10, nearest, wrapAround},
                 {20, 16, towardZero, wrapAround}, 20, 9.0),
        allFixed("negativeFractions", {8, -3, towardZero, wrapAround}, {12, -1},
                 {10, -2, ceilRounding, wrapAround}, 53, 500.0),
        allFixed("fractionsBeyondTheWord", {8, 12}, {10, 14, floorRounding, wrapAround},
                 {12, 20, convergent, saturate, false}, 53, 0.02),
        allFixed("words64At64", {64, 62, nearest, wrapAround}, {64, 60, convergent},
                 {64, 63, floorRounding, wrapAround}, 64, 3.0),
        allFixed("words60At62", {60, 58, ceilRounding}, {62, 59, nearest, wrapAround},
                 {61, 58, towardZero}, 62, 3.0),
        allFixed("unsigned63At63", {63, 62, ceilRounding, wrapAround, false},
                 {63, 60, floorRounding, saturate, false}, {63, 61, towardZero, wrapAround, false},
                 63, 2.0),
        allFixed("mixedAt52", {16, 15}, {40, 30, floorRounding, wrapAround}, {52, 50, convergent},
                 52, 3.0),
        // Sums of two unsigned codes as wide as the precision, one bit wider
        // than it, rounded to it before a quantization that wraps them (just
        // below the 64 bits from which no sum is rounded).
        allFixed("unsignedSumsAt61", {16, 15}, {61, 58, floorRounding, saturate, false},
                 {61, 58, nearest, wrapAround, false}, 61, 7.9),
        allFixed("unsignedSumsAt63", {20, 18, convergent, saturate, false},
                 {63, 60, ceilRounding, wrapAround, false}, {63, 60, towardZero, wrapAround, false},
                 63, 7.9),
        // Products of up to ten bits more than the precision, quantized a few
        // bits above their own rounding to it: many lie near the format's
        // rounding boundaries, where rounding once would differ from rounding
        // twice. One row per kind of boundary (half-way, ties either way, the
        // grid), all roles sharing it but the last; another at 68 bits below.
        allFixed("productsNearTiesAt20", {8, 7, nearest}, {20, 17, nearest}, {20, 17, nearest}, 20,
                 1.0),
        allFixed("productsNearEvenTiesAt20", {8, 7, convergent}, {20, 17, convergent, wrapAround},
                 {20, 17, convergent}, 20, 1.0),
        allFixed("productsNearTheGridAt20", {8, 7, floorRounding},
                 {20, 17, floorRounding, saturate, false}, {20, 17, floorRounding}, 20, 1.0),
        // The same with a rounding of the products' own, looked up per call.
        allFixed("productsNearTheirOwnRoundingAt20", {8, 7, nearest}, {20, 17, ceilRounding},
                 {20, 17, convergent, wrapAround}, 20, 1.0),
        allFixed("mixedAt66", {33, 32, floorRounding}, {50, 47, ceilRounding, wrapAround, false},
                 {40, 36, nearest}, 66, 4.0),
        // The widest precision whose products are rounded with constants.
        allFixed("words64At126", {64, 62, nearest, wrapAround}, {64, 58, convergent},
                 {62, 58, floorRounding}, 126, 3.0),
        allFixed("mixedAt127", {60, 58, convergent, wrapAround}, {64, 50, towardZero},
                 {48, 44, ceilRounding, saturate, false}, 127, 5.0),
        {"sharedProductAndSumAt100",
         [] {
             const auto shared = fixed(48, 40, convergent, saturate, true, 100);
             return Roles{fixed(20, 18, nearest, saturate, true, 100), shared, shared};
         },
         3.0},
        {"oneObjectInEveryRoleAt65",
         [] {
             const auto q = fixed(24, 20, floorRounding, wrapAround, true, 65);
             return Roles{q, q, q};
         },
         12.0},
        // The edges of the ranges the kernel quantizes by a short rule (codes
        // that cannot leave the word): products whose word ends at 0.5,
        // rounded to nearest, and unsigned multiplicands and products,
        // floored, so that a value just beyond an end rounds outside the word.
        allFixed("narrowProductsUnsignedMultiplicands", {12, 11, floorRounding, saturate, false},
                 {12, 12, nearest}, {24, 22}, 53, 1.5),
        allFixed("unsignedProducts", {16, 15, nearest}, {16, 16, floorRounding, saturate, false},
                 {20, 18, ceilRounding}, 53, 1.5),
        // Multiplicands rounded to nearest even, by the call's shared rounding
        // and by their own, a few bits below the sums they take.
        allFixed("evenTiesShared", {8, 7, convergent}, {16, 14, convergent}, {16, 12, convergent},
                 53, 1.5),
        allFixed("evenTiesOwn", {8, 7, convergent}, {16, 14, nearest}, {16, 12, floorRounding}, 53,
                 1.5),
        // Products 64 bits above the exact ones: with coefficients of 15
        // fraction bits, exact products are not widened, and one a unit
        // beyond the logged min or max is a product too.
        allFixed("productsFarAboveTheirLastBit", {16, 15}, {16, -34, towardZero}, {24, 22}, 53,
                 1.5),
        // Words that wrap in every role, on values that often leave them.
        allFixed("narrowWraps", {8, 7, nearest, wrapAround}, {10, 8, floorRounding, wrapAround},
                 {12, 10, nearest, wrapAround}, 53, 6.0),
    };
    return cases;
}

// Formats the kernel declines, or leaves samples of to the general path: words
// wider than the precision or than its codes, values beyond the double range,
// values below its normal range, products wider than 63 bits that a format with
// a fine fraction would round within their last bits.
const std::vector<FormatCase>& fixedCodeEdgeCases() {
    static const std::vector<FormatCase> cases = {
        allFixed("words64At65", {64, 63, ceilRounding}, {64, 61, nearest, wrapAround},
                 {64, 62, towardZero}, 65, 2.0),
        allFixed("words64At128", {64, 40, towardZero}, {64, 60, nearest, wrapAround},
                 {63, 61, convergent, saturate, false}, 128, 10.0),
        allFixed("wordsBeyondThePrecision", {16, 15}, {40, 38}, {40, 38}, 32, 1.0),
        allFixed("unsignedWords64", {16, 15}, {64, 60, nearest, saturate, false},
                 {64, 62, towardZero, wrapAround, false}, 128, 4.0),
        allFixed("statesBeyondTheDoubleRange", {16, 15}, {16, -1000}, {8, -1020, nearest, saturate},
                 53, 1e308),
        allFixed("statesBeyondTheDoubleRangeAt65", {16, 15}, {16, -1000, floorRounding},
                 {8, -1020, ceilRounding, wrapAround}, 65, 1e308),
        // Products near the grid as above, at 68 bits: those rounded twice are
        // held with a sticky bit too close to the grid, and given back.
        allFixed("productsNearTheGridAt68", {16, 15, towardZero}, {64, 62, towardZero},
                 {64, 62, towardZero, wrapAround}, 68, 1.0),
        allFixed("codesBelowTheNormalRange", {16, 1060}, {24, 1070, convergent},
                 {20, 1065, floorRounding, wrapAround}, 53, 1e-316),
        // Sums of two codes of 64 bits at one exponent that overflow the word
        // they are formed in.
        allFixed("sums64At100", {16, 15}, {64, 62, nearest}, {64, 62, floorRounding}, 100, 3.0),
        allFixed("wrappingSums64At100", {16, 15, convergent}, {64, 62, ceilRounding},
                 {64, 62, towardZero, wrapAround}, 100, 3.0),
    };
    return cases;
}

// Random formats: every rounding and overflow mode, signed and unsigned, words
// from 1 to 64 bits, fractions below zero, within the word and beyond it, at
// working precisions around the words and around 53, 64 and 128 bits.
std::vector<FormatCase> randomFixedCases(std::mt19937& rng, int count) {
    auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(rng);
    };
    auto role = [&] {
        FixedRole r{};
        r.word = pick(0, 3) == 0 ? pick(60, 64) : pick(1, 40);
        r.fraction = pick(0, 5) == 0 ? pick(-6, -1) : pick(0, r.word + 6);
        r.rounding = static_cast<RoundingMode>(pick(0, 4));
        r.overflow = pick(0, 1) ? wrapAround : saturate;
        r.isSigned = pick(0, 2) != 0;
        return r;
    };
    std::vector<FormatCase> cases;
    for (int c = 0; c < count; ++c) {
        const FixedRole m = role(), p = role(), s = role();
        const int widest = std::max({m.word, p.word, s.word});
        const int around[] = {widest, widest + 1, 52, 53, 54, 63, 64, 65, 66, 100, 127, 128};
        int precision = around[pick(0, 11)];
        if (pick(0, 9) == 0) precision = std::max(1, widest - pick(1, 8));  // declined
        const double amplitude = std::min(1e300, std::ldexp(pick(1, 8), s.word - 2 - s.fraction));
        std::ostringstream name;
        name << "random " << m << " " << p << " " << s << " at " << precision;
        cases.push_back(
            allFixed(name.str(), m, p, s, static_cast<std::uint32_t>(precision), amplitude));
    }
    return cases;
}

class IntegerCodeKernel : public testing::TestWithParam<KernelCase> {};

TEST_P(IntegerCodeKernel, MatchesTheGeneralPathOnRandomData) {
    compareOnRandomData(GetParam(), std::random_device{}(), fixedCodeCases());
    compareOnRandomData(GetParam(), std::random_device{}(), fixedCodeEdgeCases());
}

TEST_P(IntegerCodeKernel, MatchesTheGeneralPathOnSpecialValues) {
    compareOnSpecialValues(GetParam(), std::random_device{}(), fixedCodeCases());
    compareOnSpecialValues(GetParam(), std::random_device{}(), fixedCodeEdgeCases());
}

TEST_P(IntegerCodeKernel, MatchesTheGeneralPathOnRandomFormats) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("format seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const std::vector<FormatCase> cases = randomFixedCases(rng, 16);
    compareOnRandomData(GetParam(), rng(), cases);
    compareOnSpecialValues(GetParam(), rng(), cases);
}

// Formats whose products of Q15 coefficients and multiplicands hold them
// exactly, at or above their last bit, so that no product is rounded: the
// main fixed-point configurations (Q15 samples, Q31 or 32:30 products and
// sums), with wrap-around and an amplitude at which a third of the
// multiplicands saturate, products 10 bits below theirs, and products too wide
// once shifted up, or wider than the precision, which take the full rule.
const std::vector<FormatCase>& exactProductCases() {
    static const std::vector<FormatCase> cases = {
        allFixed("q15q31q31At53", {16, 15}, {32, 31}, {32, 31}, 53, 0.9),
        allFixed("bench65", {16, 15}, {32, 30}, {32, 30}, 65, 0.9),
        allFixed("saturatingThirdAt65", {16, 15}, {32, 30}, {32, 30}, 65, 1.5),
        allFixed("wrapsAt64", {16, 15, nearest, wrapAround}, {32, 30, floorRounding, wrapAround},
                 {32, 30, convergent, wrapAround}, 64, 1.5),
        allFixed("productsTenBitsBelowAt64", {16, 15, ceilRounding}, {48, 40, towardZero},
                 {48, 40, floorRounding}, 64, 2.0),
        allFixed("narrowExactAt24", {12, 11, towardZero}, {24, 22, nearest, wrapAround},
                 {24, 22, convergent}, 24, 1.5),
        allFixed("unsignedProductsAt53", {16, 15}, {40, 31, nearest, saturate, false},
                 {32, 30, floorRounding, wrapAround}, 53, 1.2),
        allFixed("shiftedBeyond63At128", {16, 15}, {64, 62}, {64, 62, nearest, wrapAround}, 128,
                 1.5),
        allFixed("productsBeyondThePrecisionAt20", {16, 15}, {20, 18}, {20, 18}, 20, 1.5),
    };
    return cases;
}

TEST_P(IntegerCodeKernel, MatchesTheGeneralPathWithQ15Values) {
    compareOnRandomData(GetParam(), std::random_device{}(), exactProductCases(), 15);
    compareOnRandomData(GetParam(), std::random_device{}(), fixedCodeCases(), 15);
}

// Values c * 2^-e of a few bits, of either sign and at every scale from 8 down
// to 2^-24, and zeros: their sums and products land on the words' ends (powers
// of two), on rounding ties, and just beside them, and a value met twice finds
// the min and max that it set.
Data dyadicColumn(std::mt19937& rng, std::size_t rows, bool complex) {
    std::uniform_int_distribution<int> code(-7, 7), scale(-1, 24);
    auto value = [&] { return rng() % 8 == 0 ? 0.0 : std::ldexp(code(rng), -scale(rng)); };
    std::vector<double> real(rows), imag;
    for (double& v : real) v = value();
    if (complex) {
        imag.resize(rows);
        for (double& v : imag) v = value();
    }
    return column(real, imag);
}

void compareOnDyadicValues(const KernelCase& kernel, unsigned seed) {
    const VariantCase& variant = kernel.variant;
    Plugin& library = kernel.library.load();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::vector<FormatCase> cases = fixedCodeCases();
    cases.insert(cases.end(), fixedCodeEdgeCases().begin(), fixedCodeEdgeCases().end());
    for (const FormatCase& format : cases) {
        SCOPED_TRACE(format.name);
        for (int round = 0; round < 4; ++round) {
            const std::size_t m = 1 + rng() % 3;
            const Data k = dyadicColumn(rng, m, variant.coefficientsComplex);
            const Data x = dyadicColumn(rng, 24, variant.dataComplex);
            const Data z = dyadicColumn(rng, m + 1, variant.statesComplex);
            for (const int outputs : {2, 3}) {
                SCOPED_TRACE(std::to_string(outputs) + " outputs");
                compareWithGeneralPath(library, format, k, x, z, outputs);
            }
        }
    }
}

// Once on values from a seed of their own, once on a seed whose values reach
// every edge of the ranges the integer-code kernel quantizes by a short rule.
TEST_P(IntegerCodeKernel, MatchesTheGeneralPathOnDyadicValues) {
    compareOnDyadicValues(GetParam(), std::random_device{}());
    compareOnDyadicValues(GetParam(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Variants, IntegerCodeKernel,
                         testing::ValuesIn(kernelCases(analysisLibrary)), caseName<KernelCase>);
INSTANTIATE_TEST_SUITE_P(SynthesisVariants, IntegerCodeKernel,
                         testing::ValuesIn(kernelCases(synthesisLibrary)), caseName<KernelCase>);

TEST(InlineKernelChoice, TakesWholeCallsOfFixedPointFormats) {
    for (const PluginLibrary& library : pluginLibraries) {
        expectWholeCallsInline(library, fixedCodeCases());
    }
}

// Values a few units in the last place apart, near one magnitude of either sign:
// products and sums that round to the min or max logged so far, to just beyond
// them or just inside, whose doubles decide min and max where their leading bits
// alone do not.
TEST_P(InlineKernel, MatchesTheGeneralPathOnValuesUlpsApart) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const VariantCase& variant = GetParam().variant;
    Plugin& library = GetParam().library.load();
    std::uniform_real_distribution<double> magnitude(0.5, 1.0);
    std::uniform_int_distribution<int> ulps(-3, 3);
    auto near = [&](double d) {
        const double v = d * (1.0 + ulps(rng) * 0x1p-52);
        return rng() % 2 == 0 ? v : -v;
    };
    auto nearColumn = [&](std::size_t rows, bool complex, double d) {
        std::vector<double> real(rows), imag;
        for (double& v : real) v = near(d);
        if (complex) {
            imag.resize(rows);
            for (double& v : imag) v = near(d);
        }
        return column(real, imag);
    };
    for (const FormatCase& format : formatCases()) {
        SCOPED_TRACE(format.name);
        for (int round = 0; round < 4; ++round) {
            const std::size_t m = 1 + rng() % 3;
            const double d = magnitude(rng);
            const Data k = nearColumn(m, variant.coefficientsComplex, 1.0);
            const Data x = nearColumn(16, variant.dataComplex, d);
            const Data z = nearColumn(m + 1, variant.statesComplex, d);
            for (const int outputs : {2, 3}) {
                SCOPED_TRACE(std::to_string(outputs) + " outputs");
                compareWithGeneralPath(library, format, k, x, z, outputs);
            }
        }
    }
}

}  // namespace
}  // namespace plugintest
