/*
 * Declares the options of the vectors subcommand and carries the run out. The parse fills a
 * VectorsOptions with plain text and counts; runVectors then loads the arrays, packs them with the
 * SPECs into a VectorsRequest and leaves rounding, running and writing to writeVectors. What comes
 * back is a summary that is printed to out, while failures become a message on err and an exit
 * status. An interrupted plug-in call is the exception: it leaves as Interrupted.
 */
#include "vectors_command.h"

#include <cmath>

#include "coefficient_format_option.h"
#include "count_option.h"
#include "filter_command.h"
#include "interrupt_signal.h"
#include "lattice_inputs.h"
#include "numeric_input.h"
#include "tarvolin/host/loader.h"
#include "tarvolin/host/quantizer_set.h"
#include "tarvolin/host/vectors.h"
#include "usage_error.h"

namespace tarvolin::cli {
namespace {

// A raw string, so the quotes and the backslashes at line ends in the examples reach the terminal
// as typed. For the digits per line, an 18-bit word takes ceil(18/4) = 5 hex digits, or 18 with
// --radix bin.
constexpr const char* vectorsFooter = R"(
VECTORS
  K (M coefficients, or with --frame one row per frame) and X (one channel)
  are first rounded to --coefficients (or --coefficient-format, as filter
  and sweep spell it) and --input, ZI's rows to the format that holds them
  (the analysis lattice's s_0 is the previous input sample, so --input; every
  other state a --sum), each with the largest change printed; the files then
  hold the codes of exactly what the lattice was fed and computed. One value
  per line, the integer code in its format's word (two's complement for
  signed fixed point, value * 2^F; float formats as sign|exponent|fraction),
  ceil(W/4) hex digits or W binary digits with --radix bin, for Verilog's
  $readmemh/$readmemb; complex values as the real word's line, then the
  imaginary word's.

FILES
  manifest.json  every format, structure, variant, sizes, files, the filter line
  k.hex x.hex zi.hex y.hex states.hex samples.hex (N as a 32-bit word)
  frame.hex      with --frame: the frame length, a 32-bit word; k.hex holds the
                 frames' coefficients frame after frame
  history.hex    with --history: the states after each sample, sample-major
  ops.txt        with --ops N: every quantized value of the first N samples,
                 `sample stage path operation role before after`

REFUSED
  A configuration whose working precision (the largest precision=P of the six
  quantizers) would round an exact product or sum before its quantizer does,
  which no plain hardware computes; the message names the role and the
  precision needed. Formats without codes (exact, trim) are refused too.

EXAMPLES
  tarvolin vectors -k 0.5,-0.25 -x 0.9,0.5,-0.9,0.8 --coefficients q15 --input q15 \
      --multiplicand q15 --product q31 --sum q31 --ops 2 -o vectors
  tarvolin vectors -k k/k.npy --frame 128 -x speech.npy --coefficient-format q15 \
      --input q15 --multiplicand q15 --product q31 --sum 'q31,overflow=wrap' --radix bin \
      --history -o tb
  tarvolin vectors -k k.csv -x y.npy --structure synthesis --coefficients bfloat16 \
      --input bfloat16 --multiplicand bfloat16 --product float:8:15 --sum bfloat16 \
      --q4 exact,precision=300 -o synth
)";

// The change appears in the stream's own precision, six significant digits by default:
// 0.000012207031 prints as 1.2207e-05.
void printChange(std::ostream& out, const char* what, const std::string& spec, double change) {
    out << "rounded " << what << " to " << spec << ": largest change " << change << '\n';
}

}  // namespace

// A const at namespace scope is local to its file by default; the extern declaration in the header
// is what lets other files link to this one.
const char* const vectorsExamples =
    R"(  tarvolin vectors -k k.csv -x x.npy --coefficients q15 --input q15 --multiplicand q15 \
      --product q31 --sum q31 --ops 4 -o vectors
)";

// CLI11 binds each option to a field of options by reference, so the struct must stay at the same
// address until the parse is over. SPECs are stored as text and not examined here; a wrong one is
// reported by runVectors.
void addVectorsCommand(CLI::App& app, VectorsOptions& options) {
    options.command =
        app.add_subcommand("vectors", "Test vectors for hardware: codes of a run, an ops trace");
    CLI::App& command = *options.command;
    command.footer(vectorsFooter);
    command
        .add_option("-k", options.coefficients,
                    "Lattice coefficients: FILE, - or LIST (with --frame, one row per frame)")
        ->type_name("FILE|LIST")
        ->required();
    command.add_option("-x,--data", options.data, "Samples X: FILE, - or LIST, one channel")
        ->type_name("FILE|LIST")
        ->required();
    command
        .add_option("-z,--states", options.states,
                    "Initial states ZI: FILE, - or LIST, M+1 values; default zeros")
        ->type_name("FILE|LIST");
    command
        .add_option(coefficientFormatOptionNames, options.coefficientFormat,
                    "The coefficients' format, which K is rounded to")
        ->type_name("SPEC")
        ->required();
    command
        .add_option("--input", options.inputFormat, "The samples' format, which X is rounded to")
        ->type_name("SPEC")
        ->required();
    // The index serves as both the Role and the place in options.quantizers, so the array follows
    // the order of the enumerators.
    for (std::size_t i = 0; i < roleCount; ++i) {
        const auto role = static_cast<Role>(i);
        // This changes the help text only; all the roles are parsed and stored alike.
        const bool arithmetic =
            role == Role::multiplicand || role == Role::product || role == Role::sum;
        command
            .add_option(roleOption(role), options.quantizers[i],
                        arithmetic ? "The " + std::string(roleName(role)) +
                                         " quantizer: a fixed or float SPEC, or same:ROLE"
                                   : "A quantizer that only raises the working precision")
            ->type_name("SPEC")
            ->capture_default_str();
    }
    // runVectors dereferences the lookup of this name without a test, so a name added here must be
    // known to structureNamed too.
    command.add_option("--structure", options.structure, "The lattice: analysis or synthesis")
        ->check(CLI::IsMember({"analysis", "synthesis"}))
        ->capture_default_str();
    // Without the option the field stays empty, which differs from any frame length and means one
    // set of coefficients for the whole signal.
    command
        .add_option("--frame", options.frame,
                    "Frame by frame: -k has one row of coefficients per frame of N samples")
        ->type_name("N")
        ->check(sampleCountCheck());
    command
        .add_option("--ops", options.ops,
                    "Write ops.txt, every quantized value of the first SAMPLES samples")
        ->type_name("SAMPLES")
        ->check(sampleCountCheck());
    // As with --structure, each name accepted here must have an entry in radixNames.
    command.add_option("--radix", options.radix, "Codes in hex (.hex) or binary (.bin)")
        ->check(CLI::IsMember({"hex", "bin"}))
        ->capture_default_str();
    command.add_flag("--history", options.history,
                     "Write history.hex, the states after each sample");
    command.add_option("--plugin", options.plugin, "The plug-in library to load")
        ->type_name("PATH");
    command.add_option("-o,--out", options.outDirectory, "The directory to write")
        ->type_name("DIR")
        ->required();
}

int runVectors(const VectorsOptions& options, std::ostream& out, std::ostream& err) {
    try {
        // k, x and zi own the arrays, while the request below holds bare pointers to them, so they
        // must live until writeVectors returns.
        const HostArrayPtr k = loadNumericInput("-k", options.coefficients).array;
        const HostArrayPtr x = loadNumericInput("--data", options.data).array;
        requireSamples("--data", options.data, *x);
        // Stays null without --states, and the request then carries a null pointer for the states.
        HostArrayPtr zi;
        if (options.states) zi = loadNumericInput("--states", *options.states).array;

        VectorsRequest request;
        request.coefficients = k.get();
        request.data = x.get();
        request.states = zi.get();
        request.coefficientFormat = options.coefficientFormat;
        request.inputFormat = options.inputFormat;
        request.roles = options.quantizers;
        // The dereference relies on the parse having admitted only the listed names; options
        // filled in by other means must keep to them.
        request.structure = *structureNamed(options.structure);
        request.frame = options.frame;
        request.opsSamples = options.ops;
        request.radix = *valueNamed(radixNames, options.radix);
        request.history = options.history;
        if (options.plugin) request.pluginPath = *options.plugin;
        request.inputNames = {options.coefficients, options.data, options.states.value_or("")};

        // The callback gives writeVectors a way to stop early: an interrupt leaves it as an
        // exception.
        const VectorsSummary summary =
            writeVectors(request, options.outDirectory, [] { throwIfInterrupted(); });
        // Reached only once writeVectors has returned, so a run that fails there reports no
        // changes and lists no files.
        printChange(out, "K", options.coefficientFormat, summary.coefficientChange);
        printChange(out, "X", options.inputFormat, summary.inputChange);
        // ZI has no single SPEC to name: with the analysis lattice its first row takes the --input
        // format and the others a --sum format.
        if (options.states) printChange(out, "ZI", "its rows' formats", summary.stateChange);
        out << "variant " << summary.variant << ", " << summary.stages << " stages, "
            << summary.samples << " samples\nwrote " << summary.directory << ":";
        for (const std::string& name : summary.files) out << ' ' << name;
        out << '\n';
        return 0;
    } catch (const UsageError& error) {
        // Handlers are tried from the top, so the general std::invalid_argument stays last; placed
        // earlier, it would take any type derived from it and lose that type's own prefix or
        // status.
        err << "tarvolin: " << error.what() << '\n';
        return exitUsageError;
    } catch (const OutputDirectoryError& error) {
        err << "tarvolin: --out: " << error.what() << '\n';
        return exitUsageError;
    } catch (const PluginLoadError& error) {
        // The option is named only if the user gave it; otherwise the library's path did not come
        // from the command line.
        err << "tarvolin: " << (options.plugin ? "--plugin: " : "")
            << "cannot load the plug-in: " << error.what() << '\n';
        return exitUsageError;
    } catch (const PluginCallInterrupted&) {
        // Passed on as an exception instead of a status, so the caller has to handle Interrupted.
        throw Interrupted();
    } catch (const PluginCallError& error) {
        // Printed without the command's prefix, and with a status of its own that sets a failed
        // plug-in call apart from wrong usage.
        err << error.what() << '\n';
        return exitPluginError;
    } catch (const std::invalid_argument& error) {
        // VectorsError, QuantizerSetError, CodeError and SpecError name what is wrong.
        err << "tarvolin: vectors: " << error.what() << '\n';
        return exitUsageError;
    }
}

}  // namespace tarvolin::cli
