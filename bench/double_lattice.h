// The lattice recursion in plain hardware arithmetic, with no quantization: the
// yardstick for the quantized plug-in.
#pragma once

#include <complex>
#include <span>

namespace bench {

// One channel; the states are updated in place. Complex coefficients are
// conjugated on the backward path, as in the quantized lattice.
void doubleLattice(std::span<double> y, std::span<double> states, std::span<const double> k,
                   std::span<const double> x);
void doubleLattice(std::span<std::complex<double>> y, std::span<std::complex<double>> states,
                   std::span<const std::complex<double>> k,
                   std::span<const std::complex<double>> x);
void doubleLattice(std::span<std::complex<double>> y, std::span<std::complex<double>> states,
                   std::span<const double> k, std::span<const std::complex<double>> x);

}  // namespace bench
