#include "double_lattice.h"

#include <cstddef>
#include <vector>

namespace bench {
namespace {

// A complex coefficient as the recursion uses it: k on the forward path, h on
// the backward path (its conjugate, or k itself for a real coefficient).
struct Stage {
    double kReal;
    double kImag;
    double hImag;
};

// The complex recursion on separate real and imaginary parts, with the textbook
// product the quantized lattice forms. Written on std::complex, GCC moves every
// old state through a stack slot in two 8-byte halves and reloads it as one
// 16-byte value; the store-forwarding stall in every stage made this yardstick
// several times slower than its arithmetic.
void complexRecursion(std::span<std::complex<double>> y, std::span<std::complex<double>> states,
                      const std::vector<Stage>& lattice, std::span<const std::complex<double>> x) {
    const std::size_t m = lattice.size();
    std::vector<double> sReal(m), sImag(m);
    for (std::size_t i = 0; i < m; ++i) {
        sReal[i] = states[i].real();
        sImag[i] = states[i].imag();
    }
    for (std::size_t n = 0; n < x.size(); ++n) {
        double fReal = x[n].real();
        double fImag = x[n].imag();
        double gReal = fReal;
        double gImag = fImag;
        for (std::size_t i = 0; i < m; ++i) {
            const Stage& k = lattice[i];
            const double fiReal = fReal;
            const double fiImag = fImag;
            const double tReal = sReal[i];
            const double tImag = sImag[i];
            sReal[i] = gReal;
            sImag[i] = gImag;
            fReal = fiReal + (k.kReal * tReal - k.kImag * tImag);
            fImag = fiImag + (k.kReal * tImag + k.kImag * tReal);
            gReal = tReal + (k.kReal * fiReal - k.hImag * fiImag);
            gImag = tImag + (k.kReal * fiImag + k.hImag * fiReal);
        }
        y[n] = {fReal, fImag};
    }
    for (std::size_t i = 0; i < m; ++i) states[i] = {sReal[i], sImag[i]};
}

}  // namespace

void doubleLattice(std::span<double> y, std::span<double> states, std::span<const double> k,
                   std::span<const double> x) {
    for (std::size_t n = 0; n < x.size(); ++n) {
        double f = x[n];
        double g = x[n];
        for (std::size_t i = 0; i < k.size(); ++i) {
            const double fi = f;
            const double t = states[i];
            states[i] = g;
            f = fi + k[i] * t;
            g = t + k[i] * fi;
        }
        y[n] = f;
    }
}

void doubleLattice(std::span<std::complex<double>> y, std::span<std::complex<double>> states,
                   std::span<const std::complex<double>> k,
                   std::span<const std::complex<double>> x) {
    std::vector<Stage> lattice;
    for (const std::complex<double>& ki : k) lattice.push_back({ki.real(), ki.imag(), -ki.imag()});
    complexRecursion(y, states, lattice, x);
}

void doubleLattice(std::span<std::complex<double>> y, std::span<std::complex<double>> states,
                   std::span<const double> k, std::span<const std::complex<double>> x) {
    std::vector<Stage> lattice;
    for (double ki : k) lattice.push_back({ki, 0.0, 0.0});
    complexRecursion(y, states, lattice, x);
}

}  // namespace bench
