// What every harness shares: ending the run on a finding, and comparing host
// arrays and quantizers' records bit for bit.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tarvolin/host/arrays.h"
#include "tarvolin/platform/quantizer.h"

namespace tarvolin::fuzz {

// A finding: says what broke and aborts, so that libFuzzer keeps the input.
[[noreturn]] inline void finding(const char* what) {
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

inline void require(bool holds, const char* what) {
    if (!holds) finding(what);
}

// Where two arrays differ ("" when they do not): class, dimensions,
// complexity, or the first value whose bits differ; two NaNs count as equal
// when `anyNaN` (a NaN's payload is not a value).
std::string arrayDifference(const HostArray& a, const HostArray& b, bool anyNaN);

inline bool sameArray(const HostArray& a, const HostArray& b, bool anyNaN) {
    return arrayDifference(a, b, anyNaN).empty();
}

// Where two quantizers' counters or statistics differ ("" when they do not);
// min and max compare bit for bit, so the sign of a zero counts.
std::string recordDifference(const Quantizer& a, const Quantizer& b);

}  // namespace tarvolin::fuzz
