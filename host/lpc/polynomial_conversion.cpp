// Reflection coefficients to the prediction-error polynomial and back.
#include <cmath>
#include <sstream>

#include "step_up.h"
#include "tarvolin/host/lpc.h"

namespace tarvolin::lpc {

// Converts between reflection coefficients and the prediction-error polynomial. The forward
// direction grows the polynomial one stage per coefficient; the reverse peels off the highest
// order each time and throws PolynomialError where no lattice with every |k| < 1 exists.
PolynomialError::PolynomialError(const std::string& message) : std::domain_error(message) {}
PolynomialError::~PolynomialError() = default;

std::vector<double> reflectionToPolynomial(std::span<const double> k) {
    std::vector<double> a = {1.0};
    a.reserve(k.size() + 1);
    for (double coefficient : k) appendStage(a, coefficient);
    return a;
}

std::vector<double> polynomialToReflection(std::span<const double> a) {
    if (a.empty() || a[0] != 1.0) {
        std::ostringstream message;
        message << "the polynomial must start with a_0 = 1";
        if (!a.empty()) message << ", got " << a[0];
        throw PolynomialError(message.str());
    }
    std::vector<double> current(a.begin(), a.end());
    std::vector<double> k(a.size() - 1);
    for (std::size_t m = k.size(); m > 0; --m) {
        const double coefficient = current[m];
        // The negated test also rejects NaN, and it keeps the divisor 1 - k^2 below above zero.
        if (!(std::abs(coefficient) < 1.0)) {
            std::ostringstream message;
            message.precision(17);
            message << "step-down meets |k| >= 1 at stage " << m - 1 << " (k = " << coefficient
                    << "): the polynomial is not minimum phase and has no lattice with every "
                       "|k| < 1";
            throw PolynomialError(message.str());
        }
        k[m - 1] = coefficient;
        // Undo the order update: a_j = (a'_j - k a'_(m-j)) / (1 - k^2).
        const double scale = 1.0 - coefficient * coefficient;
        // A separate vector is needed because each old coefficient is read twice, at j and at its
        // mirror m - j. For 1, 0.6, 0.2 the stage takes k = 0.2 and leaves (0.6 - 0.2 * 0.6) /
        // 0.96 = 0.5.
        std::vector<double> lower(m);
        lower[0] = 1.0;
        for (std::size_t j = 1; j < m; ++j) {
            lower[j] = (current[j] - coefficient * current[m - j]) / scale;
        }
        current = std::move(lower);
    }
    return k;
}

}  // namespace tarvolin::lpc
