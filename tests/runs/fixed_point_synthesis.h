// The test's own simulation of the zero-input synthesis lattice on integer
// codes of a few-bit fixed-point format, independent of the plug-in: every
// start the format has, each run until a state vector comes again, found by
// remembering every one.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace tarvolin::testing {

// Coefficients are codes over 2^coefficientFraction.
inline constexpr int coefficientFraction = 24;
// n/16 as a coefficient code.
inline constexpr std::int64_t sixteenths(std::int64_t n) {
    return n * (std::int64_t{1} << (coefficientFraction - 4));
}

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
inline Coded quantize(std::int64_t n, int shift, const Format& format) {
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
inline States step(const States& s, const std::vector<std::int64_t>& k, const Format& format,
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

inline BruteForce bruteForce(States s, const std::vector<std::int64_t>& k, const Format& format,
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

inline std::string specOf(const Format& format) {
    std::string spec =
        "fixed:" + std::to_string(format.word) + ":" + std::to_string(format.fraction);
    if (format.truncate) spec += ",rounding=zero";
    if (format.wrap) spec += ",overflow=wrap";
    return spec;
}

// Every state vector of the format, one per column (the last row zero).
inline std::vector<States> everyStart(std::size_t stages, const Format& format) {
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

}  // namespace tarvolin::testing
