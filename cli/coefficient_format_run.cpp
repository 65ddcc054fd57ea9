/*
 * Rounds the coefficients with the quantizer a SPEC describes, keeps the unrounded array for the
 * reference run, and words the facts for printing.
 */
#include "coefficient_format_run.h"

#include <stdexcept>

#include "complex_text.h"
#include "tarvolin/host/coefficient_format.h"
#include "tarvolin/host/quantizer_spec.h"
#include "usage_error.h"

namespace tarvolin::cli {

CoefficientFormatFacts roundForRun(const std::string& spec, HostArrayPtr& coefficients,
                                   HostArrayPtr& given) {
    CoefficientFormatFacts facts;
    try {
        facts.quantizer = makeQuantizer(spec);
    } catch (const std::invalid_argument& error) {
        throw UsageError("--coefficient-format \"" + spec + "\": " + error.what());
    }
    RoundedCoefficients rounded = roundCoefficients(*coefficients, *facts.quantizer);
    facts.largestChange = rounded.largestChange;
    facts.stable = rounded.stable;
    // The rounding reads *coefficients, so the original is moved out after it and before the
    // rounded array takes its place; a SPEC rejected above leaves both pointers as they were.
    given = std::move(coefficients);
    coefficients = std::move(rounded.coefficients);
    return facts;
}

std::string coefficientFormatLine(const CoefficientFormatFacts& facts) {
    return "coefficients: " + facts.quantizer->describe() + ", largest change " +
           formatReal(facts.largestChange) +
           (facts.stable ? ", every |k| < 1 (a stable synthesis lattice)"
                         : ", some |k| >= 1 (an unstable synthesis lattice)") +
           "\n";
}

}  // namespace tarvolin::cli
