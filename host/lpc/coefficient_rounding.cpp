// Rounding coefficients to a number format with the host's own quantizer.
#include <cmath>
#include <limits>

#include "tarvolin/host/lpc.h"

namespace tarvolin::lpc {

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
        if (std::isnan(change)) {
            result.largestChange = std::numeric_limits<double>::quiet_NaN();
        } else if (change > result.largestChange) {
            result.largestChange = change;
        }
    }
    return result;
}

}  // namespace tarvolin::lpc
