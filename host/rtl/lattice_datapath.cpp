/*
 * Turns a lattice design into the Verilog wires of its arithmetic by walking the same stage tables
 * that the plug-in uses. latticeDatapath checks the design and copies its formats into the result,
 * then a DatapathWriter names the states, chains the stages' forward and backward paths and
 * records the output, the next states and each quantized wire. Every step first makes an exact
 * wire and then quantizes it in its role's format. A design whose exact values would not fit the
 * working precision is refused with a DesignError, since hardware and plug-in could then differ.
 */
#include "lattice_datapath.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tarvolin/host/roles.h"

namespace tarvolin::rtl {
namespace {

using steps::Value;

// The widest wire the generator makes: beyond it no design is plain hardware.
constexpr int widestWire = 4096;

// The exact values the plug-in leaves to q4 to q6, which the generator does not
// take, are exact at this precision.
constexpr std::uint32_t unsetRolePrecision = 53;

// The returned reference points into spec, so it is good only while spec lives; latticeDatapath
// copies the format at once.
const FixedFormat& fixedFormat(const QuantizerSpec& spec, std::string_view role) {
    if (spec.kind != QuantizerKind::fixed) {
        throw DesignError(std::string(role) + ": " + formatQuantizerSpec(spec) +
                          " is not a fixed-point format; the Verilog generator makes fixed-point "
                          "hardware only (give " +
                          std::string(role) + " a fixed:W:F format)");
    }
    return spec.fixed;
}

// The host hands the coefficients, the samples, the states and the outputs over
// as doubles.
void requireDoubles(const QuantizerSpec& spec, std::string_view role) {
    if (!formatTraits(spec).valuesAreDoubles) {
        throw DesignError(std::string(role) + ": " + formatQuantizerSpec(spec) +
                          " has values that no double holds, and the host exchanges " +
                          std::string(role == "sum" ? "the states and outputs" : "these values") +
                          " as doubles (at most 53 bits)");
    }
}

// The structure is a template argument of the tables but a run-time value here, so this picks
// between the two instances.
template <steps::StageKind Kind>
std::span<const steps::StageStep> stageTable(Structure structure) {
    if (structure == Structure::analysis) return steps::stageSteps<Kind, Structure::analysis>();
    return steps::stageSteps<Kind, Structure::synthesis>();
}

// The plug-in's stage of the variant: complex coefficients make complex
// stages, real ones in complex states stages with a zero imaginary part.
std::span<const steps::StageStep> stageTable(Variant variant, Structure structure) {
    using steps::StageKind;
    // The states are tested first: a variant with real states takes the real table whatever its
    // coefficients are.
    if (!complexStates(variant)) return stageTable<StageKind::real>(structure);
    if (complexCoefficients(variant)) return stageTable<StageKind::complex>(structure);
    return stageTable<StageKind::realCoefficient>(structure);
}

// These suffixes complete wire names such as s0_f_p1. Within one path each result needs its own
// suffix, or the Verilog would declare the same wire twice; a new result kind therefore needs a
// case here rather than the shared fallback.
std::string_view valueName(Value value) {
    switch (value) {
        case Value::multiplicandRe:
            return "m_re";
        case Value::multiplicandIm:
            return "m_im";
        case Value::partial1:
            return "p1";
        case Value::partial2:
            return "p2";
        case Value::partial3:
            return "p3";
        case Value::partial4:
            return "p4";
        case Value::productRe:
            return "p_re";
        case Value::productIm:
            return "p_im";
        case Value::resultRe:
            return "r_re";
        case Value::resultIm:
            return "r_im";
        default:
            break;
    }
    return "v";
}

class DatapathWriter {
  public:
    // The working precision is the largest among the three roles and the 53 bits it starts from,
    // so a precision of 80 on one role raises it to 80 for every step, while 40 on all of them
    // leaves it at 53.
    DatapathWriter(const LatticeDesign& design, LatticeDatapath& out)
        : out_(out), table_(stageTable(design.variant, design.structure)) {
        for (const QuantizerSpec* spec : {&design.multiplicand, &design.product, &design.sum}) {
            precision_ = std::max(precision_, spec->precision.value_or(defaultPrecision(*spec)));
        }
    }

    void run() {
        const LatticeFormats& f = out_.formats;
        const bool complex = complexStates(f.variant);
        const int stages = f.stages;
        // The coefficients: k, and for a complex one the conjugate's exact
        // imaginary part; a real one's imaginary part is a zero that still
        // enters the products.
        const int kParts = f.coefficientParts();
        // Made only for real coefficients in complex states. In the other variants zero_ has no
        // name, so their tables must not read it.
        if (complex && kParts == 1)
            zero_ = wires_.define("zero", 1, f.coefficients.fraction, "1'b0");
        for (int i = 0; i < stages; ++i) {
            WirePair k;
            // The codes lie packed on the bus, real part before imaginary part. With complex
            // 16-bit coefficients, stage 1 has its real part at index 2, k[47:32], and its
            // imaginary part at index 3, k[63:48].
            k.re = codeWire(withNumber("k", i) + "_re", f.coefficients, "k", i * kParts,
                            f.coefficients.word);
            if (kParts == 2) {
                k.im = codeWire(withNumber("k", i) + "_im", f.coefficients, "k", i * kParts + 1,
                                f.coefficients.word);
                // The negated wire is one bit wider than its source, so the most negative code
                // survives: -128 in 8 bits becomes +128 in 9. One entry is added per stage, which
                // lets path index the list by stage number.
                negatedIm_.push_back(wires_.negation(withNumber("k", i) + "_nim", k.im));
            }
            k_.push_back(k);
        }
        // There is one state more than there are stages. The state wires are only named here, with
        // no declaration added to the wire text, so whatever uses that text has to declare them.
        for (int row = 0; row <= stages; ++row) {
            const FixedFormat& format = f.stateFormat(row);
            WirePair state;
            state.re = {withNumber("st", row) + "_re", internalWidth(format), format.fraction};
            if (complex) {
                state.im = {withNumber("st", row) + "_im", internalWidth(format), format.fraction};
            }
            out_.states.push_back(state);
        }
        // Starting from the present states makes a row hold its value unless a stage overwrites
        // it. Neither structure below writes the last row, so that one always feeds back itself.
        out_.nextStates = out_.states;
        // A real sample in complex states: its imaginary part is a zero of the
        // input format (what the analysis lattice's s_0 then holds).
        WirePair x;
        x.re = codeWire("x_re", f.input, "in_sample", 0, f.input.word);
        if (complexSamples(f.variant)) {
            x.im = codeWire("x_im", f.input, "in_sample", 1, f.input.word);
        } else if (complex) {
            x.im = wires_.define("x_im", internalWidth(f.input), f.input.fraction,
                                 bitRangeConstant(internalWidth(f.input), 0, 0));
        }

        std::vector<WirePair>& next = out_.nextStates;
        const std::vector<WirePair>& s = out_.states;
        if (f.structure == Structure::analysis) {
            // f and g enter as the sample; each stage stores the incoming g and
            // goes on with its old state.
            WirePair fw = x;
            WirePair g = x;
            for (int i = 0; i < stages; ++i) {
                next[static_cast<std::size_t>(i)] = g;
                const WirePair& t = s[static_cast<std::size_t>(i)];
                // Both paths of the stage read the incoming fw, so the new one waits in fNew until
                // the backward path is built; assigning it earlier would give the backward path
                // the wrong signal.
                const WirePair fNew = path(i, true, t, fw);
                g = path(i, false, fw, t);
                fw = fNew;
            }
            out_.output = fw;
        } else {
            // Last stage to first: f - k*s, then s + h*f on the new f.
            WirePair fw = x;
            for (int i = stages - 1; i >= 0; --i) {
                const WirePair& si = s[static_cast<std::size_t>(i)];
                fw = path(i, true, si, fw);
                const WirePair g = path(i, false, fw, si);
                // The last stage's g has no row to go to and is dropped, though its wires are
                // still made. With 3 stages, stage 1 feeds row 2, stage 0 feeds row 1, and the
                // final fw goes to row 0.
                if (i + 1 < stages) next[static_cast<std::size_t>(i + 1)] = g;
            }
            next[0] = fw;
            out_.output = fw;
        }
        out_.wires = wires_.text();
    }

  private:
    // Code number `index` of a bus of `bits`-bit codes.
    Wire codeWire(std::string name, const FixedFormat& format, const std::string& bus, int index,
                  int bits) {
        // The index counts codes of the given stride, while the slice is as wide as the format's
        // word; fromCode then adds the zero sign bit of an unsigned format.
        const std::string slice = bus + withNumber("[", index * bits + format.word - 1) + ":" +
                                  std::to_string(index * bits) + "]";
        return wires_.fromCode(std::move(name), format, slice);
    }

    const FixedFormat& formatOf(Role role) const {
        const LatticeFormats& f = out_.formats;
        return role == Role::multiplicand ? f.multiplicand
               : role == Role::product    ? f.product
                                          : f.sum;
    }

    // One path of stage i: the table's steps on its signal and addend.
    WirePair path(int stage, bool forward, const WirePair& signal, const WirePair& addend) {
        // Holds the path's wires by the table's value names, so later steps find earlier results.
        // An entry that nothing sets stays a wire with an empty name, as the imaginary parts do in
        // the real variant; a step that read one would produce broken Verilog.
        std::array<Wire, static_cast<std::size_t>(Value::resultIm) + 1> values;
        auto at = [&](Value v) -> Wire& { return values[static_cast<std::size_t>(v)]; };
        const WirePair& k = k_[static_cast<std::size_t>(stage)];
        at(Value::signalRe) = signal.re;
        at(Value::signalIm) = signal.im;
        at(Value::coefficientRe) = k.re;
        at(Value::coefficientIm) = k.im;
        if (complexCoefficients(out_.formats.variant)) {
            at(Value::negatedCoefficientIm) = negatedIm_[static_cast<std::size_t>(stage)];
        }
        at(Value::zero) = zero_;
        at(Value::addendRe) = addend.re;
        at(Value::addendIm) = addend.im;
        const std::string prefix = withNumber("s", stage) + (forward ? "_f_" : "_b_");
        for (const steps::StageStep& step : table_) {
            // One table holds the steps of both directions, in an order where operands must come
            // before their use.
            if (step.forward != forward) continue;
            const steps::StepCode& code = step.code;
            const std::string name = prefix + std::string(valueName(code.result));
            const Wire& left = at(code.left);
            // A step with one operand has none on the right; the left wire stands in so that none
            // is not used as an index.
            const Wire& right = code.right == Value::none ? left : at(code.right);
            Wire exact = left;
            // The bits of the exact value's magnitude: what the plug-in's
            // working precision must hold for it to reach its quantizer exact.
            int bits = left.width - 1;
            switch (code.operation) {
                case steps::Operation::multiplicand:
                    break;
                case steps::Operation::product:
                    exact = wires_.product(name + "_x", left, right);
                    // Each operand gives up its sign bit: 16 by 18 bits makes a 34-bit wire but
                    // needs 32 bits of precision. The extreme product of the two most negative
                    // codes, 2^32, is a power of two and so fits as well.
                    bits = left.width + right.width - 2;
                    break;
                case steps::Operation::sum:
                case steps::Operation::pathSum:
                    exact = wires_.sum(name + "_x", left, right, false);
                    bits = exact.width - 1;
                    break;
                case steps::Operation::difference:
                case steps::Operation::pathDifference:
                    exact = wires_.sum(name + "_x", left, right, true);
                    bits = exact.width - 1;
                    break;
            }
            // A multiplicand is a stored value as it is: nothing rounds it.
            if (code.operation != steps::Operation::multiplicand) {
                checkExact(code.role, step.label, bits);
            }
            const FixedFormat& format = formatOf(code.role);
            at(code.result) = wires_.quantize(name, exact, format);
            // The entry points into the stage table instead of copying the step. Entries follow
            // the order in which paths are built, so synthesis lists its last stage first.
            out_.quantized.push_back({stage, &step, at(code.result), format});
        }
        return {at(Value::resultRe), at(Value::resultIm)};
    }

    void checkExact(Role role, std::string_view label, int bits) const {
        const std::string what = std::string(roleName(role)) + ": the exact " + std::string(label) +
                                 withNumber(" needs ", bits) + " bits";
        // Clamping at zero keeps a negative count from becoming a huge unsigned one. At 53 bits, a
        // product of two 28-bit wires needs 54 and is refused.
        if (static_cast<std::uint32_t>(std::max(bits, 0)) > precision_) {
            throw DesignError(
                what + ", more than the working precision of " + std::to_string(precision_) +
                " bits, so the plug-in would round it before its quantizer; raise "
                "the precision to " +
                std::to_string(bits) + withNumber(" (precision=", bits) + " on a role)");
        }
        // For a product, bits + 2 is the exact wire's width; for a sum it is one more than that.
        // So 4094 bits pass and 4095 do not.
        if (bits + 2 > widestWire) {
            throw DesignError(what + withNumber(", more than the ", widestWire) +
                              "-bit datapath the generator makes");
        }
    }

    LatticeDatapath& out_;
    std::span<const steps::StageStep> table_;
    std::uint32_t precision_ = unsetRolePrecision;
    WireList wires_;
    std::vector<WirePair> k_;
    std::vector<Wire> negatedIm_;
    Wire zero_;
};

}  // namespace

// Row 0 of the analysis lattice stores the incoming sample itself, before any stage has rounded it
// to the sum format.
const FixedFormat& LatticeFormats::stateFormat(int row) const {
    return structure == Structure::analysis && row == 0 ? input : sum;
}

// One width that holds the code of any row: a 12-bit input with an 18-bit sum gives 18 for
// analysis.
int LatticeFormats::stateCodeBits() const {
    return structure == Structure::analysis ? std::max(input.word, sum.word) : sum.word;
}

// Cuts off the zero sign bit that an unsigned format has inside the datapath: its 8-bit code sits
// in a 9-bit wire and comes out as [7:0].
std::string codeBits(const Wire& wire, const FixedFormat& format) {
    return wire.name + bitRange(format.word);
}

LatticeDatapath latticeDatapath(const LatticeDesign& design) {
    // Without a stage the synthesis branch would still write the raw input into row 0, which has
    // the sum format.
    if (design.stages < 1) {
        throw DesignError(withNumber("stages: a lattice of ", design.stages) +
                          " stages has no hardware; give at least 1");
    }
    LatticeDatapath out;
    LatticeFormats& f = out.formats;
    f.coefficients = fixedFormat(design.coefficients, "coefficients");
    f.input = fixedFormat(design.input, "input");
    f.multiplicand = fixedFormat(design.multiplicand, "multiplicand");
    f.product = fixedFormat(design.product, "product");
    f.sum = fixedFormat(design.sum, "sum");
    requireDoubles(design.coefficients, "coefficients");
    requireDoubles(design.input, "input");
    requireDoubles(design.sum, "sum");
    f.stages = design.stages;
    f.structure = design.structure;
    f.variant = design.variant;
    // The writer reads its formats from out, so they must all be filled in before run.
    DatapathWriter(design, out).run();
    return out;
}

// Builds the whole datapath and discards it, so a design passes here exactly when latticeDatapath
// accepts it; the verdict is the absence of an exception.
void checkDesign(const LatticeDesign& design) {
    latticeDatapath(design);
}

}  // namespace tarvolin::rtl
