// What every harness shares: ending the run on a finding, and comparing host
// arrays bit for bit.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "tarvolin/host/arrays.h"

namespace tarvolin::fuzz {

// A finding: says what broke and aborts, so that libFuzzer keeps the input.
[[noreturn]] inline void finding(const char* what) {
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

inline void require(bool holds, const char* what) {
    if (!holds) finding(what);
}

// Same class, dimensions and complexity, and the same bits in every value; two
// NaNs count as equal when `anyNaN` (a NaN's payload is not a value).
bool sameArray(const HostArray& a, const HostArray& b, bool anyNaN);

}  // namespace tarvolin::fuzz
