#include "double_lattice.h"

#include <cstddef>
#include <vector>

namespace bench {
namespace {

double conjugate(double k) {
    return k;
}
std::complex<double> conjugate(std::complex<double> k) {
    return std::conj(k);
}

// The textbook product, as the quantized lattice forms it, without the library's
// special handling of infinities and NaN.
double times(double a, double b) {
    return a * b;
}
std::complex<double> times(std::complex<double> a, std::complex<double> b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
std::complex<double> times(double a, std::complex<double> b) {
    return times(std::complex<double>(a, 0.0), b);
}

template <class State, class Coefficient>
void recursion(std::span<State> y, std::span<State> states, std::span<const Coefficient> k,
               std::span<const State> x) {
    // The backward factors are constant over the block.
    std::vector<Coefficient> h(k.size());
    for (std::size_t i = 0; i < k.size(); ++i) h[i] = conjugate(k[i]);
    for (std::size_t n = 0; n < x.size(); ++n) {
        State f = x[n];
        State g = x[n];
        for (std::size_t i = 0; i < k.size(); ++i) {
            const State fi = f;
            const State t = states[i];
            states[i] = g;
            f = fi + times(k[i], t);
            g = t + times(h[i], fi);
        }
        y[n] = f;
    }
}

}  // namespace

void doubleLattice(std::span<double> y, std::span<double> states, std::span<const double> k,
                   std::span<const double> x) {
    recursion(y, states, k, x);
}

void doubleLattice(std::span<std::complex<double>> y, std::span<std::complex<double>> states,
                   std::span<const std::complex<double>> k,
                   std::span<const std::complex<double>> x) {
    recursion(y, states, k, x);
}

void doubleLattice(std::span<std::complex<double>> y, std::span<std::complex<double>> states,
                   std::span<const double> k, std::span<const std::complex<double>> x) {
    recursion(y, states, k, x);
}

}  // namespace bench
