// Exact rational truths for linear prediction: the autocorrelation of a signal
// of doubles, the normal equations solved by elimination, and the lattice run
// on an impulse.
#pragma once

#include <gmpxx.h>

#include <cstddef>
#include <span>
#include <vector>

namespace lpctest {

inline std::vector<mpq_class> exactAutocorrelation(std::span<const double> x, std::size_t maxLag) {
    std::vector<mpq_class> r(maxLag + 1, 0);
    for (std::size_t lag = 0; lag <= maxLag && lag < x.size(); ++lag) {
        for (std::size_t n = 0; n + lag < x.size(); ++n) {
            r[lag] += mpq_class(x[n]) * mpq_class(x[n + lag]);
        }
    }
    return r;
}

// The predictor of order m: a_1 ... a_m with sum_j a_j r[|i-j|] = -r[i] for
// i = 1 ... m, by Gaussian elimination (the matrix is positive definite for any
// nonzero signal, so no pivot is zero). Returns a_0 = 1, a_1 ... a_m.
inline std::vector<mpq_class> exactPredictor(const std::vector<mpq_class>& r, std::size_t m) {
    std::vector<std::vector<mpq_class>> rows(m, std::vector<mpq_class>(m + 1));
    for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t j = 0; j < m; ++j) rows[i][j] = r[i > j ? i - j : j - i];
        rows[i][m] = -r[i + 1];
    }
    for (std::size_t p = 0; p < m; ++p) {
        for (std::size_t i = p + 1; i < m; ++i) {
            const mpq_class factor = rows[i][p] / rows[p][p];
            for (std::size_t j = p; j <= m; ++j) rows[i][j] -= factor * rows[p][j];
        }
    }
    std::vector<mpq_class> a(m + 1);
    a[0] = 1;
    for (std::size_t i = m; i-- > 0;) {
        mpq_class sum = rows[i][m];
        for (std::size_t j = i + 1; j < m; ++j) sum -= rows[i][j] * a[j + 1];
        a[i + 1] = sum / rows[i][i];
    }
    return a;
}

// The lattice f_(i+1) = f_i + k_i s_i, g_(i+1) = s_i + k_i f_i, s_i := g_i, in
// exact arithmetic: its response to a unit impulse, `length` samples.
inline std::vector<mpq_class> exactLatticeImpulse(std::span<const double> k, std::size_t length) {
    std::vector<mpq_class> states(k.size() + 1, 0);
    std::vector<mpq_class> y(length);
    for (std::size_t n = 0; n < length; ++n) {
        mpq_class f = n == 0 ? 1 : 0;
        mpq_class g = f;
        for (std::size_t i = 0; i < k.size(); ++i) {
            const mpq_class s = states[i];
            const mpq_class coefficient(k[i]);
            const mpq_class nextF = f + coefficient * s;
            const mpq_class nextG = s + coefficient * f;
            states[i] = g;
            f = nextF;
            g = nextG;
        }
        y[n] = f;
    }
    return y;
}

}  // namespace lpctest
