// The lattice as synthesizable Verilog: a module that computes, bit for bit,
// what the plug-in computes with fixed-point formats in every role, and a
// testbench that checks it against a directory of test vectors.
//
// The module is generated from the stage table the plug-in walks
// (tarvolin/platform/stage_steps.h), so that each quantize call of the plug-in
// is one quantizer in the hardware, in the same place. Between quantizers the
// hardware is exact: every product and sum is as wide as its operands need.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tarvolin/host/quantizer_spec.h"
#include "tarvolin/host/structures.h"
#include "tarvolin/platform/api.h"

namespace tarvolin::rtl {

// The plug-in's arithmetic variants, by what is complex: A the coefficients
// and the samples, B the coefficients, C the samples, D the states alone (so
// also the outputs, as in every variant but E), E nothing.
enum class Variant { A, B, C, D, E };

// A to E.
inline char variantLetter(Variant v) {
    return static_cast<char>('A' + static_cast<int>(v));
}
inline std::optional<Variant> variantNamed(std::string_view name) {
    if (name.size() != 1 || name[0] < 'A' || name[0] > 'E') return std::nullopt;
    return static_cast<Variant>(name[0] - 'A');
}

inline bool complexStates(Variant v) {
    return v != Variant::E;
}
inline bool complexCoefficients(Variant v) {
    return v == Variant::A || v == Variant::B;
}
inline bool complexSamples(Variant v) {
    return v == Variant::A || v == Variant::C;
}

// The formats of the values the lattice is fed (coefficients, input samples)
// and of its three arithmetic quantizers, the stage count, the structure and
// the variant.
struct LatticeDesign {
    QuantizerSpec coefficients;
    QuantizerSpec input;
    QuantizerSpec multiplicand;
    QuantizerSpec product;
    QuantizerSpec sum;
    int stages = 1;
    Structure structure = Structure::analysis;
    Variant variant = Variant::E;
};

// A design the generator cannot make bit-true; the message names the role.
class DesignError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// DesignError for a design no plain hardware computes as the plug-in does:
// a format that is not fixed point, a value the host cannot hand over as a
// double, or an exact product or sum wider than the working precision (the
// plug-in would round it before its quantizer).
TARVOLIN_API void checkDesign(const LatticeDesign& design);

// lattice.v: the module `lattice`. Ports: clk; rst (synchronous: loads the
// states from zi); k, the coefficient codes; zi, the initial state codes;
// in_valid and in_sample; out_valid and out_sample, one clock after the
// sample; states, the state codes. A bus holds its codes side by side, the
// first in the lowest bits, a complex value as its real then its imaginary
// code, in the order of the vector files' lines.
TARVOLIN_API std::string latticeModule(const LatticeDesign& design);

// tb_lattice.v: reads the vectors from +vectors=DIR, drives `lattice`, compares
// every output and the final states, prints "N passed, N failed" and ends with
// $fatal on any mismatch, naming the first sample that differs.
TARVOLIN_API std::string latticeTestbench(const LatticeDesign& design);

}  // namespace tarvolin::rtl
