// Rounding coefficients to a number format with the host's own quantizer.
#include <algorithm>
#include <cmath>
#include <limits>

#include "tarvolin/host/lpc.h"

namespace tarvolin::lpc {

// Rounds doubles one at a time through a quantizer, tracking the largest absolute change, and
// applies this to the reflection coefficients of each frame of an analysis. The frame's
// polynomial, gain and stability are then recomputed, so they describe the rounded lattice.
QuantizedCoefficients quantizeCoefficients(Quantizer& quantizer,
                                           std::span<const double> coefficients) {
    QuantizedCoefficients result;
    result.values.reserve(coefficients.size());
    for (double given : coefficients) {
        number value(0.0, quantizer.precision(), false);
        value = given;
        quantizer.quantize(value);
        const double rounded = value.todouble();
        result.values.push_back(rounded);
        const double change = std::abs(rounded - given);
        // NaN fails every comparison, so it is tested first; once stored it stays, since no later
        // change compares greater than it.
        if (std::isnan(change)) {
            result.largestChange = std::numeric_limits<double>::quiet_NaN();
        } else if (change > result.largestChange) {
            result.largestChange = change;
        }
    }
    return result;
}

double quantizeAnalysis(Analysis& analysis, Quantizer& quantizer) {
    double largest = 0.0;
    for (Prediction& frame : analysis.frames) {
        QuantizedCoefficients rounded = quantizeCoefficients(quantizer, frame.reflection);
        if (std::isnan(rounded.largestChange) || rounded.largestChange > largest) {
            largest = std::isnan(largest) ? largest : rounded.largestChange;
        }
        frame.reflection = std::move(rounded.values);
        // The gain below reads this polynomial, so the order matters.
        frame.polynomial = reflectionToPolynomial(frame.reflection);
        frame.gainDb = predictionGainDb(frame.autocorrelation, frame.polynomial);
        // Rounding can carry 0.99 to 1.0, which the strict bound rejects, as it does NaN.
        frame.stable = std::all_of(frame.reflection.begin(), frame.reflection.end(),
                                   [](double k) { return std::abs(k) < 1.0; });
    }
    return largest;
}

}  // namespace tarvolin::lpc
