// `tarvolin filter --coefficient-format SPEC`: k rounded in the host before the
// run, while --compare's reference keeps k as given, so that the error the
// rounding makes is measured with the rest.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "tarvolin/host/arrays.h"
#include "tarvolin/platform/quantizer.h"

namespace tarvolin::cli {

struct CoefficientFormatFacts {
    std::shared_ptr<Quantizer> quantizer;  // its statistics are those of the rounding
    double largestChange = 0.0;
    bool stable = true;  // every rounded |k| < 1
};

// Rounds `coefficients` in place with the SPEC's quantizer and returns k as it
// was given in `given`. A bad SPEC is a UsageError naming --coefficient-format.
CoefficientFormatFacts roundForRun(const std::string& spec, HostArrayPtr& coefficients,
                                   HostArrayPtr& given);

// "coefficients: fixed:8:7, largest change 0.00390625, every |k| < 1 (a stable
// synthesis lattice)", the line that --stats and --compare print.
std::string coefficientFormatLine(const CoefficientFormatFacts& facts);

// Two arrays exchanged for the length of a scope: the given coefficients in
// place of the rounded ones, for the reference run.
class SwappedArrays {
  public:
    SwappedArrays(HostArrayPtr& a, HostArrayPtr& b) : a_(a), b_(b) { std::swap(a_, b_); }
    ~SwappedArrays() { std::swap(a_, b_); }
    SwappedArrays(const SwappedArrays&) = delete;
    SwappedArrays& operator=(const SwappedArrays&) = delete;

  private:
    HostArrayPtr& a_;
    HostArrayPtr& b_;
};

}  // namespace tarvolin::cli
