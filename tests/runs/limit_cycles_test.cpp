// The limit-cycle search against brute force: the test's own simulation of
// the zero-input synthesis lattice on integer codes of a few-bit fixed-point
// format, run from every start the format has, remembering every state vector
// until one comes again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tarvolin/host/limit_cycles.h"
#include "tarvolin/host/quantizer_set.h"
#include "tarvolin/host/quantizer_spec.h"

namespace {

using namespace tarvolin;
using namespace tarvolin::limit_cycles;

Plugin& synthesisPlugin() {
    static Plugin plugin(TARVOLIN_SYNTHESIS_PLUGIN_PATH);
    return plugin;
}

// Coefficients are codes over 2^coefficientFraction.
constexpr int coefficientFraction = 4;

struct Format {
    int word;
    int fraction;
    bool truncate;  // toward zero; otherwise to nearest, ties away from zero
    bool wrap;      // otherwise saturate
};

struct Coded {
    std::int64_t code;
    bool overflowed;
};

// The value n / 2^shift as a code of the format.
Coded quantize(std::int64_t n, int shift, const Format& format) {
    int drop = shift - format.fraction;
    std::int64_t code = n;
    if (drop > 0) {
        std::int64_t unit = std::int64_t{1} << drop;
        std::int64_t magnitude = std::abs(n);
        magnitude = format.truncate ? magnitude / unit : (2 * magnitude + unit) / (2 * unit);
        code = n < 0 ? -magnitude : magnitude;
    } else {
        code = n * (std::int64_t{1} << -drop);
    }
    const std::int64_t low = -(std::int64_t{1} << (format.word - 1));
    const std::int64_t high = -low - 1;
    if (code >= low && code <= high) return {code, false};
    if (!format.wrap) return {code < low ? low : high, true};
    std::int64_t span = std::int64_t{1} << format.word;
    std::int64_t offset = ((code - low) % span + span) % span;
    return {low + offset, true};
}

using States = std::vector<std::int64_t>;  // s_0 .. s_(M-1) as codes

// One zero-input sample: f_M = 0; f_i = f_(i+1) - k_i s_i, g_(i+1) = s_i + k_i f_i
// for i = M-1 down to 0 (every multiplier input, product and sum quantized
// by the one format); s_(i+1) = g_(i+1) but for g_M, s_0 = f_0.
States step(const States& s, const std::vector<std::int64_t>& k, const Format& format,
            bool& overflowed) {
    const int productShift = coefficientFraction + format.fraction;
    std::size_t stages = s.size();
    States next(stages);
    std::int64_t f = 0;
    for (std::size_t i = stages; i-- > 0;) {
        Coded product = quantize(k[i] * s[i], productShift, format);
        Coded difference = quantize(f - product.code, format.fraction, format);
        Coded backProduct = quantize(k[i] * difference.code, productShift, format);
        Coded g = quantize(s[i] + backProduct.code, format.fraction, format);
        overflowed = overflowed || product.overflowed || difference.overflowed;
        if (i + 1 < stages) {
            next[i + 1] = g.code;
            overflowed = overflowed || backProduct.overflowed || g.overflowed;
        }
        f = difference.code;
    }
    next[0] = f;
    return next;
}

struct BruteForce {
    bool decided = false;
    std::uint64_t start = 0;
    std::uint64_t period = 0;
    bool allZero = false;
    std::int64_t peak = 0;         // the largest |s_0| in the cycle, in codes
    bool overflowInCycle = false;  // a quantizer overflowed within the cycle
};

BruteForce bruteForce(States s, const std::vector<std::int64_t>& k, const Format& format,
                      std::uint64_t samples) {
    std::map<States, std::uint64_t> seenAt;
    std::vector<bool> overflowedAfter;
    for (std::uint64_t n = 0; n <= samples; ++n) {
        if (auto found = seenAt.find(s); found != seenAt.end()) {
            BruteForce result{true, found->second, n - found->second, true, 0, false};
            for (const auto& [states, at] : seenAt) {
                if (at < result.start) continue;
                result.peak = std::max(result.peak, std::abs(states[0]));
                for (std::int64_t code : states) result.allZero = result.allZero && code == 0;
                result.overflowInCycle = result.overflowInCycle || overflowedAfter[at];
            }
            return result;
        }
        seenAt[s] = n;
        bool overflowed = false;
        s = step(s, k, format, overflowed);
        overflowedAfter.push_back(overflowed);
    }
    return {};
}

std::string specOf(const Format& format) {
    std::string spec =
        "fixed:" + std::to_string(format.word) + ":" + std::to_string(format.fraction);
    if (format.truncate) spec += ",rounding=zero";
    if (format.wrap) spec += ",overflow=wrap";
    return spec;
}

// Every state vector of the format, one per column (the last row zero).
std::vector<States> everyStart(std::size_t stages, const Format& format) {
    std::vector<States> starts(1, States{});
    const std::int64_t low = -(std::int64_t{1} << (format.word - 1));
    for (std::size_t i = 0; i < stages; ++i) {
        std::vector<States> longer;
        for (const States& start : starts) {
            for (std::int64_t code = low; code < -low; ++code) {
                longer.push_back(start);
                longer.back().push_back(code);
            }
        }
        starts = std::move(longer);
    }
    return starts;
}

SearchSetup setupOf(const std::vector<std::int64_t>& k, const Format& format,
                    std::uint64_t samples) {
    SearchSetup setup;
    setup.coefficients = makeDoubleArray({k.size(), 1}, false);
    for (std::size_t i = 0; i < k.size(); ++i) {
        setup.coefficients->realData[i] =
            std::ldexp(static_cast<double>(k[i]), -coefficientFraction);
    }
    setup.specs = {"exact", "exact", "exact", specOf(format), specOf(format), specOf(format)};
    for (std::size_t role = 0; role < roleCount; ++role) {
        setup.names[role] = roleOption(static_cast<Role>(role));
    }
    setup.samples = samples;
    return setup;
}

enum class Expect { rings, decays, wrapOscillation, someUndecided };

struct Case {
    const char* name;
    std::vector<std::int64_t> k;  // over 2^coefficientFraction
    Format format;
    std::uint64_t samples;
    Expect expect;
};

const Case cases[] = {
    // 15/16 s rounds back to s: the sign flips each sample and never decays.
    {"first order, rounding to nearest, rings", {15}, {4, 3, false, false}, 200, Expect::rings},
    {"first order, negative coefficient, rings", {-13}, {5, 4, false, false}, 200, Expect::rings},
    // Magnitude truncation shrinks |s| every sample: every start decays.
    {"first order, rounding toward zero, decays", {15}, {4, 3, true, false}, 200, Expect::decays},
    {"second order, rounding toward zero, decays",
     {-11, 9},
     {4, 3, true, false},
     200,
     Expect::decays},
    // A stable second-order section whose sums wrap around keeps a large cycle going.
    {"second order, wrap-around overflow oscillation",
     {15, 15},
     {5, 4, false, true},
     400,
     Expect::wrapOscillation},
    // Too few samples for the long cycles: those starts stay undecided.
    {"second order, wrap-around, few samples",
     {15, 15},
     {5, 4, false, true},
     20,
     Expect::wrapOscillation},
};

TEST(LimitCycles, EveryStartOfAFewBitSectionAsBruteForceFindsIt) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t stages = c.k.size();
        const std::vector<States> starts = everyStart(stages, c.format);
        HostArrayPtr zi = makeDoubleArray({stages + 1, starts.size()}, false);
        for (std::size_t t = 0; t < starts.size(); ++t) {
            for (std::size_t i = 0; i < stages; ++i) {
                zi->realData[t * (stages + 1) + i] =
                    std::ldexp(static_cast<double>(starts[t][i]), -c.format.fraction);
            }
        }
        const std::vector<StartResult> found =
            findLimitCycles(synthesisPlugin(), setupOf(c.k, c.format, c.samples), *zi);
        ASSERT_EQ(found.size(), starts.size());

        bool anyRings = false;
        bool anyWraps = false;
        bool allDecay = true;
        bool anyUndecided = false;
        for (std::size_t t = 0; t < starts.size(); ++t) {
            SCOPED_TRACE("start " + std::to_string(t));
            const BruteForce truth = bruteForce(starts[t], c.k, c.format, c.samples);
            const StartResult& result = found[t];
            if (!truth.decided) {
                EXPECT_EQ(result.outcome, Outcome::undecided);
                EXPECT_FALSE(result.startSample);
                allDecay = false;
                anyUndecided = true;
                continue;
            }
            EXPECT_EQ(result.startSample, truth.start);
            if (truth.allZero) {
                EXPECT_EQ(result.outcome, Outcome::decays);
                EXPECT_FALSE(result.period);
                continue;
            }
            allDecay = false;
            anyRings = true;
            anyWraps = anyWraps || truth.overflowInCycle;
            EXPECT_EQ(result.outcome, Outcome::limitCycle);
            EXPECT_EQ(result.period, truth.period);
            EXPECT_EQ(result.peakLsbs, static_cast<double>(truth.peak));
            EXPECT_EQ(result.peak, std::ldexp(static_cast<double>(truth.peak), -c.format.fraction));
        }
        // The case shows what it is named for.
        switch (c.expect) {
            case Expect::rings:
                EXPECT_TRUE(anyRings);
                break;
            case Expect::decays:
                EXPECT_TRUE(allDecay);
                break;
            case Expect::wrapOscillation:
                EXPECT_TRUE(anyWraps);
                break;
            case Expect::someUndecided:
                EXPECT_TRUE(anyUndecided);
                break;
        }
    }
}

TEST(LimitCycles, RandomStartsAreCodesOfTheSumFormatAndFollowTheSeed) {
    const QuantizerSpec sum = parseQuantizerSpec("fixed:6:4");
    HostArrayPtr a = randomStarts(sum, 3, 50, 7, true);
    HostArrayPtr b = randomStarts(sum, 3, 50, 7, true);
    HostArrayPtr other = randomStarts(sum, 3, 50, 8, true);
    bool differs = false;
    std::map<double, int> seen;
    for (std::size_t at = 0; at < 4 * 50; ++at) {
        for (const double* part : {a->realData, a->imagData}) {
            const double value = part[at];
            if (at % 4 == 3) {
                EXPECT_EQ(value, 0.0);  // the last state, which the lattice passes through
                continue;
            }
            const double code = std::ldexp(value, 4);
            EXPECT_EQ(code, std::floor(code));
            EXPECT_GE(code, -32);
            EXPECT_LE(code, 31);
            ++seen[code];
        }
        EXPECT_EQ(a->realData[at], b->realData[at]);
        EXPECT_EQ(a->imagData[at], b->imagData[at]);
        differs = differs || a->realData[at] != other->realData[at];
    }
    EXPECT_TRUE(differs);
    EXPECT_GT(seen.size(), 40u);  // spread over the 64 codes
    EXPECT_THROW(randomStarts(parseQuantizerSpec("float:5:10"), 3, 1, 7, false),
                 std::invalid_argument);
}

TEST(LimitCycles, ASumFormatWhoseValuesAreNotDoublesIsRefused) {
    SearchSetup setup = setupOf({15}, {4, 3, false, false}, 10);
    HostArrayPtr zi = makeDoubleArray({2, 1}, false);
    for (const char* sum : {"exact", "fixed:64:62", "trim:24"}) {
        setup.specs[5] = sum;
        try {
            findLimitCycles(synthesisPlugin(), setup, *zi);
            ADD_FAILURE() << sum;
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find("--sum \"" + std::string(sum) + "\""),
                      std::string::npos)
                << error.what();
        }
    }
    setup.specs[5] = "same:product";
    EXPECT_EQ(sumFormat(setup), parseQuantizerSpec(setup.specs[4]));
}

}  // namespace
