/*
 * Registers the rtl subcommand with the CLI11 parser and ties its options to the fields of an
 * RtlOptions. Parsing fills those fields with plain text, numbers and flags, and runRtl later
 * gives the SPECs, the structure and the variant their meaning. The five format options come from
 * one table because they differ only in name, description and target. CLI11 keeps references to
 * the fields, so the RtlOptions object must stay alive and in place until parsing is over.
 */
#include "rtl_cli.h"

#include "coefficient_format_option.h"

namespace tarvolin::cli {
namespace {

// A raw string, so line breaks, indentation and the trailing backslashes of the examples are
// printed as typed. Its text begins with the line break after the opening parenthesis. What it
// promises about variants and refused formats has to follow runRtl and the checks it calls.
constexpr const char* rtlFooter = R"(
WHAT IT WRITES
  lattice.v     module lattice: synthesizable Verilog-2005, one sample a clock.
                Ports: clk, rst (synchronous, loads the states from zi), k (the
                coefficient codes), zi (the initial state codes), in_valid,
                in_sample, out_valid, out_sample (y one clock after its
                sample), states. A bus holds its codes side by side, the first
                in the lowest bits, a complex value as real then imaginary code.
                In the analysis lattice state 0 holds input codes, every other
                state sum codes; each state code takes the widest of them.
  tb_lattice.v  reads the vectors of `tarvolin vectors` from +vectors=DIR
                (.hex or .bin files), drives the module, compares every output
                and the final states, prints "N passed, N failed" and ends with
                a non-zero status naming the first sample (and, with ops.txt,
                the first operation) that differs. Framewise vectors (with
                frame.hex, from `tarvolin vectors --frame N`) drive each
                frame's coefficients on k in turn, the states carried over.

VARIANTS
  As the plug-in picks them from what is complex: A (coefficients and samples,
  --complex), B (coefficients), C (samples), D (the states alone) and E
  (nothing). A real coefficient in complex states enters the products with a
  zero imaginary part, a real sample with a zero one: each such product is
  still a quantizer, as in the plug-in. k holds one code a real coefficient,
  in_sample one a real sample; the states and out_sample are complex in A to D.

FORMATS
  Every role takes a fixed:W:F SPEC (see `tarvolin filter --help`) with any
  rounding (nearest, convergent, floor, ceil, zero), saturate or wrap, signed or
  unsigned. Float, trim and exact formats are refused, as is a design whose
  exact products or sums the plug-in's working precision would round before
  their quantizers (raise it with precision=P on a role), and coefficient,
  input or sum formats whose values are not doubles.

EXAMPLES
  tarvolin rtl --coefficients q15 --input q15 --multiplicand q15 --product q31 \
      --sum q31 --stages 10 -o rtl
  iverilog -o sim rtl/tb_lattice.v rtl/lattice.v && vvp sim +vectors=vectors
  tarvolin vectors -k k.npy --frame 160 -x x.npy --coefficient-format q15 --input q15 \
      --multiplicand q15 --product q31 --sum q31 -o framewise
  tarvolin rtl --coefficient-format q15 --input q15 --multiplicand q15 --product q31 \
      --sum q31 --stages 10 -o rtl && iverilog -o sim rtl/tb_lattice.v rtl/lattice.v && \
      vvp sim +vectors=framewise
  tarvolin rtl --coefficients fixed:12:11 --input fixed:12:11 \
      --multiplicand fixed:12:11,rounding=floor --product fixed:20:18,overflow=wrap \
      --sum fixed:20:18 --stages 4 --structure synthesis --complex --area -o rtl
)";

}  // namespace

CLI::App* addRtlCommand(CLI::App& app, RtlOptions& options) {
    CLI::App* rtl =
        app.add_subcommand("rtl", "Write the lattice as a Verilog module and its testbench");
    rtl->footer(rtlFooter);
    // One row for each required SPEC: the option names in CLI11's form, the words that end the
    // help text, and the field that receives the argument.
    struct FormatOption {
        const char* names;
        const char* what;
        std::string* target;
    };
    // The targets point into the caller's options, not into this table, so the table may go out of
    // scope before the command line is parsed.
    const FormatOption roles[] = {
        {coefficientFormatOptionNames, "coefficients", &options.coefficients},
        {"--input", "input", &options.input},
        {"--multiplicand", "multiplicand quantizer", &options.multiplicand},
        {"--product", "product quantizer", &options.product},
        {"--sum", "sum quantizer", &options.sum}};
    for (const FormatOption& role : roles) {
        // Dereferencing the target binds the option to the caller's string. The text is stored
        // unread here; a malformed SPEC is reported by runRtl, not by the parser.
        rtl->add_option(role.names, *role.target,
                        std::string("Fixed-point SPEC of the ") + role.what)
            ->type_name("SPEC")
            ->required();
    }
    // The range includes both ends: 1 and 4096 pass, while 0 and 4097 are refused during parsing,
    // before runRtl is called.
    rtl->add_option("-m,--stages", options.stages, "Number of lattice stages M")
        ->required()
        ->check(CLI::Range(1, 4096));
    // Any name is accepted at this point, and runRtl refuses an unknown one. Without the option
    // the field keeps its initial value, analysis.
    rtl->add_option("--structure", options.structure, "analysis (default) or synthesis")
        ->type_name("NAME");
    rtl->add_flag("--complex", options.complex,
                  "Complex states, coefficients and samples: variant A");
    // Leaving this out keeps the string empty, which runRtl reads as A with --complex and as E
    // without it. Together with --complex, A is the one value it accepts.
    rtl->add_option("--variant", options.variant,
                    "The plug-in's variant, by what is complex: A coefficients and samples, B "
                    "coefficients, C samples, D the states alone, E nothing (default)")
        ->type_name("A-E");
    rtl->add_flag("--area", options.area, "Report the cell count of yosys `synth; stat`");
    rtl->add_option("-o,--out", options.outDirectory, "Write lattice.v and tb_lattice.v into DIR")
        ->type_name("DIR")
        ->required();
    // The parser owns the subcommand; the returned pointer lets the caller ask whether it was
    // chosen.
    return rtl;
}

}  // namespace tarvolin::cli
