// lattice.v: the datapath of one sample between the state registers, one
// sample a clock.
#include <string>
#include <vector>

#include "lattice_datapath.h"
#include "tarvolin/host/lattice_rtl.h"

namespace tarvolin::rtl {
namespace {

// The codes of `values` side by side, the first in the lowest bits, each
// zero-extended to `bits`.
std::string concatenation(const std::vector<std::string>& codes, const std::vector<int>& words,
                          int bits) {
    // A Verilog concatenation lists its highest bits first, so the loop runs from the last code
    // down to the first, which ends up lowest. Testing i before decrementing it lets the unsigned
    // index stop at zero.
    std::string text = "{";
    for (std::size_t i = codes.size(); i-- > 0;) {
        // The zeros come before their code and so lie above it: a 12-bit code in a 16-bit slot
        // gives 4'b0, then the code. A code that fills its slot gets none, since a zero-width
        // literal such as 0'b0 is not legal Verilog.
        if (words[i] < bits) text += std::to_string(bits - words[i]) + "'b0, ";
        text += codes[i] + (i > 0 ? ", " : "");
    }
    return text + "}";
}

std::string formatsComment(const LatticeDesign& design) {
    std::string text;
    const std::pair<const char*, const QuantizerSpec*> roles[] = {
        {"coefficients", &design.coefficients},
        {"input", &design.input},
        {"multiplicand", &design.multiplicand},
        {"product", &design.product},
        {"sum", &design.sum}};
    for (const auto& [name, spec] : roles) {
        // Pads the names to a column of 14 characters: "sum" takes 11 spaces, "multiplicand" two.
        // The count is unsigned, so a name longer than 14 would wrap it around.
        text += "//   " + std::string(name) + std::string(14 - std::string(name).size(), ' ') +
                formatQuantizerSpec(*spec) + "\n";
    }
    return text;
}

}  // namespace

// Builds the text in order: header comments, ports, state registers, datapath wires, the clocked
// block and the states bus. A DesignError from latticeDatapath leaves before any text is made.
std::string latticeModule(const LatticeDesign& design) {
    const LatticeDatapath d = latticeDatapath(design);
    const LatticeFormats& f = d.formats;
    const int parts = f.parts();
    const int m = f.stages;
    const int kCodes = m * f.coefficientParts();
    const int kBits = kCodes * f.coefficients.word;
    const int stateBits = f.stateCodeBits();
    // A lattice of m stages has m + 1 states, and each code takes a slot as wide as the widest
    // state's. Four complex stages with 18-bit slots give 5 * 2 * 18 = 180 bits.
    const int zBits = (m + 1) * parts * stateBits;
    const int xBits = f.sampleParts() * f.input.word;
    const int yBits = parts * f.sum.word;

    std::string v;
    v += withNumber("// A ", m) + "-stage " + std::string(parts == 2 ? "complex " : "real ") +
         std::string(structureName(f.structure)) + " lattice (variant " +
         std::string(1, variantLetter(f.variant)) +
         "), bit-true to tarvolin with these formats:\n" + formatsComment(design);
    v += "// Every quantizer rounds and saturates or wraps as its format says; between\n"
         "// them every product and sum is exact. One sample a clock: out_sample holds\n"
         "// y of the sample given one clock before. rst (synchronous) loads the states\n"
         "// from zi. Buses hold codes side by side, the first in the lowest bits, a\n"
         "// complex value as its real code then its imaginary code.\n";
    // Verilator's -Wall otherwise passes the module as it is.
    v += "// Bits are left unused by design: a rounding drops the low bits of its exact\n"
         "// sum, wrap-around the high ones, a narrower state's code leaves its bus\n"
         "// slot's top bits, and the last stage's backward path is computed (the\n"
         "// plug-in quantizes it) though no state takes it.\n"
         "/* verilator lint_off UNUSEDSIGNAL */\n";
    v += "module lattice (\n"
         "    input wire clk,\n"
         "    input wire rst,\n"
         "    input wire " +
         bitRange(kBits) + withNumber(" k,          // ", kCodes) +
         withNumber(" coefficient codes of ", f.coefficients.word) + " bits\n" + "    input wire " +
         bitRange(zBits) + withNumber(" zi,         // ", (m + 1) * parts) +
         withNumber(" state codes of ", stateBits) + " bits\n" +
         "    input wire in_valid,\n"
         "    input wire " +
         bitRange(xBits) +
         " in_sample,\n"
         "    output reg out_valid,\n"
         "    output reg " +
         bitRange(yBits) +
         " out_sample,\n"
         "    output wire " +
         bitRange(zBits) +
         " states\n"
         ");\n";

    // The registers and where each comes from.
    std::vector<std::string> regs;
    std::vector<std::string> fromZi;
    std::vector<std::string> fromSample;
    std::vector<std::string> stateCodes;
    std::vector<int> stateWords;
    for (std::size_t row = 0; row < d.states.size(); ++row) {
        const FixedFormat& format = f.stateFormat(static_cast<int>(row));
        for (int part = 0; part < parts; ++part) {
            const Wire& reg = part == 0 ? d.states[row].re : d.states[row].im;
            const Wire& next = part == 0 ? d.nextStates[row].re : d.nextStates[row].im;
            const int index = static_cast<int>(row) * parts + part;
            regs.push_back("    reg signed " + bitRange(reg.width) + " " + reg.name + ";\n");
            // The slot starts at a multiple of stateBits, but only the state's own word is read.
            // With 18-bit slots, a 16-bit code and index 4 this gives zi[87:72], and bits 89 and
            // 88 are ignored.
            const std::string code = withNumber("zi[", index * stateBits + format.word - 1) +
                                     withNumber(":", index * stateBits) + "]";
            // The registers are signed, so an unsigned code gets a clear bit above its top one:
            // 8'hff becomes 9'h0ff, which is still 255.
            fromZi.push_back(reg.name + " <= " + (format.isSigned ? code : "{1'b0, " + code + "}") +
                             ";");
            // A state that takes its own register back needs no assignment on a sample; it is
            // still loaded from zi on reset.
            if (next.name != reg.name) fromSample.push_back(reg.name + " <= " + next.name + ";");
            stateCodes.push_back(codeBits(reg, format));
            stateWords.push_back(format.word);
        }
    }
    for (const std::string& r : regs) v += r;
    v += "\n" + d.wires + "\n";

    std::vector<std::string> yCodes = {codeBits(d.output.re, f.sum)};
    if (parts == 2) yCodes.push_back(codeBits(d.output.im, f.sum));
    const std::vector<int> yWords(yCodes.size(), f.sum.word);

    // Every assignment in this block is nonblocking, so all registers take values computed from
    // the states before the edge, and the order of the lines does not matter. Reset wins over
    // in_valid.
    v += "    always @(posedge clk) begin\n"
         "        if (rst) begin\n";
    for (const std::string& s : fromZi) v += "            " + s + "\n";
    v += "            out_valid <= 1'b0;\n" + withNumber("            out_sample <= ", yBits) +
         "'b0;\n"
         "        end else begin\n"
         "            out_valid <= in_valid;\n"
         "            if (in_valid) begin\n";
    // These stand under in_valid: on a clock without a sample the states and out_sample hold,
    // while out_valid falls.
    for (const std::string& s : fromSample) v += "                " + s + "\n";
    v += "                out_sample <= " + concatenation(yCodes, yWords, f.sum.word) + ";\n" +
         "            end\n"
         "        end\n"
         "    end\n\n";
    // The bus follows the registers without a further clock and has the slot layout of zi, with
    // zeros above the narrower codes.
    v += "    assign states = " + concatenation(stateCodes, stateWords, stateBits) + ";\n";
    v += "endmodule\n";
    return v;
}

}  // namespace tarvolin::rtl
