/*
 * Rounds coefficients through a quantizer into a new array of the same shape, tracking the largest
 * change across separate real and imaginary passes, then judges stability on the rounded values
 * rather than the given ones.
 */
#include "tarvolin/host/coefficient_format.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "tarvolin/host/lpc.h"

namespace tarvolin {

RoundedCoefficients roundCoefficients(const HostArray& coefficients, Quantizer& quantizer) {
    const std::size_t count = haGetNumberOfElements(&coefficients);
    const bool complex = haIsComplex(&coefficients);
    const std::size_t* dims = haGetDimensions(&coefficients);
    RoundedCoefficients result;
    result.coefficients =
        makeDoubleArray(std::vector<std::size_t>(dims, dims + coefficients.dimCount), complex);

    auto roundPart = [&](const double* given, double* rounded) {
        lpc::QuantizedCoefficients part =
            lpc::quantizeCoefficients(quantizer, std::span<const double>(given, count));
        std::copy(part.values.begin(), part.values.end(), rounded);
        // A NaN change replaces any number and is then kept, so the imaginary pass cannot hide one
        // found in the real pass.
        if (std::isnan(part.largestChange) || !(part.largestChange <= result.largestChange)) {
            if (!std::isnan(result.largestChange)) result.largestChange = part.largestChange;
        }
    };
    roundPart(coefficients.realData, result.coefficients->realData);
    if (complex) roundPart(coefficients.imagData, result.coefficients->imagData);

    for (std::size_t i = 0; i < count; ++i) {
        const double re = result.coefficients->realData[i];
        const double im = complex ? result.coefficients->imagData[i] : 0.0;
        // Both parts can be below 1 while the magnitude is not: 0.8 and 0.8 give about 1.13. The
        // negated test also catches NaN.
        if (!(std::hypot(re, im) < 1.0)) result.stable = false;
    }
    return result;
}

}  // namespace tarvolin
