// One sample through the lattice as wires: the stage table walked stage by
// stage, each step one quantizer on an exact product or sum, as the plug-in
// walks it; what the module and the testbench are both made from.
#pragma once

#include <string>
#include <vector>

#include "fixed_wires.h"
#include "tarvolin/host/lattice_rtl.h"
#include "tarvolin/platform/stage_steps.h"

namespace tarvolin::rtl {

// A real value, or a complex one as its two parts.
struct WirePair {
    Wire re;
    Wire im;
};

// The fixed formats of a checked design.
struct LatticeFormats {
    FixedFormat coefficients;
    FixedFormat input;
    FixedFormat multiplicand;
    FixedFormat product;
    FixedFormat sum;
    int stages = 1;
    Structure structure = Structure::analysis;
    Variant variant = Variant::E;

    // The codes of a state or an output, a coefficient, a sample.
    int parts() const { return complexStates(variant) ? 2 : 1; }
    int coefficientParts() const { return complexCoefficients(variant) ? 2 : 1; }
    int sampleParts() const { return complexSamples(variant) ? 2 : 1; }
    // What state `row` holds, in the registers and the vector files alike: the
    // analysis lattice's s_0 is the previous input sample, every other state a
    // sum (the last, which no stage touches, keeps its initial value).
    const FixedFormat& stateFormat(int row) const;
    // The bits of each code on the zi and states buses: the widest row's.
    int stateCodeBits() const;
};

// One quantize call of a sample, in the plug-in's order.
struct QuantizedStep {
    int stage = 0;
    const steps::StageStep* step = nullptr;
    Wire wire;  // the quantizer's output
    FixedFormat format;
};

struct LatticeDatapath {
    LatticeFormats formats;
    std::string wires;  // the declarations, in order
    std::vector<QuantizedStep> quantized;
    std::vector<WirePair> states;      // the state registers
    std::vector<WirePair> nextStates;  // what each takes from a sample
    WirePair output;                   // y
};

// The datapath of a design; DesignError for one that cannot be made bit-true.
LatticeDatapath latticeDatapath(const LatticeDesign& design);

// A wire's value as its format's W-bit code.
std::string codeBits(const Wire& wire, const FixedFormat& format);

}  // namespace tarvolin::rtl
