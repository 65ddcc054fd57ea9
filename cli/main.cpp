// The tarvolin command: runs the lattice filter plug-in on files from a shell.
#include <CLI/CLI.hpp>
#include <iostream>

#include "filter_command.h"
#include "lpc_subcommands.h"
#include "quantizer_set.h"
#include "sweep_cli.h"
#include "tarvolin/host/quantizer_spec.h"
#include "tarvolin/version.h"

namespace {

using tarvolin::cli::FileFormat;
using tarvolin::cli::FilterOptions;
using tarvolin::cli::Role;

constexpr const char* overview = R"(
tarvolin runs an M-stage lattice filter in simulated finite-precision arithmetic:
every product and sum goes through a quantizer, so the result is what hardware
with those number formats would compute.

Examples:
  tarvolin filter -k 0.5,-0.25 -x 1,0,0,0
  tarvolin filter -k k.csv -x speech.npy --multiplicand q15 --product q31 --sum q31 \
      --stats --compare -o out
  tarvolin sweep -k k.csv -x speech.npy --vary W=8..24 --multiplicand 'fixed:{W}:{W-1}' \
      --product 'fixed:{2*W}:{2*W-2}' --sum 'fixed:{2*W}:{2*W-2}' --target-snr 60 --no-overflow
  tarvolin filter --help      the filter command alone
  tarvolin sweep --help       design sweeps over number formats

Linear prediction (tarvolin lpc --help, tarvolin convert --help):
)";

constexpr const char* inputsFooter = R"(
INPUTS
  Each of -k, -x and -z is a file or an inline list:
    name.npy           float64 or complex128, any number of dimensions, C or Fortran order
    name.csv, name.txt one row per line, entries separated by commas or white space;
                       complex entries as 1.5+2i, -3j, 2.5-1e-3i (j for i); '#' starts a
                       comment line
    0.5,-0.25+0.1i     anything else: a comma-separated list, which is a column
  X has samples down its rows and one channel per column; with more than two
  dimensions, the columns are all the dimensions after the first.

FRAMES
  --frame N: -k holds one row of M coefficients per frame of N samples (frame i
  is samples i*N ... (i+1)*N-1, the last may be shorter; ceil(rows of X / N)
  rows). Each frame is one plug-in call with its row, starting from the states
  the previous frame ended with; the outputs, --stats and --compare cover the
  whole signal, bit for bit as the chained calls give them.

)";

// The quantizer words come from the host's grammar, which reads them.
constexpr const char* specFooter =
    R"(  same:ROLE      the very object of another role (q4 q5 q6 multiplicand product sum)
  --multiplicand quantizes the right operand of every product, --product every
  product, --sum every sum; --q4 --q5 --q6 only raise the working precision.

OUTPUTS
  With -o DIR: y, states (final states, or the state history with -n 3) and
  counts (-n 3 only), as .npy in Fortran order, or as .csv with --format csv
  (rows = first dimension; every value reads back to the same bits). Without
  -o, small outputs are printed and large ones shown by their shape.
  -n 3 filters the first channel only and returns its state history and, per
  sample, how much the counters of the three arithmetic quantizers rose.

EXIT STATUS
  0 success; 1 the plug-in reported an error (its message on stderr);
  2 a usage or input error. Nothing is written when there is an error.

EXAMPLES
  tarvolin filter -k 0.5,-0.25 -x 1,0,0,0
  tarvolin filter -k k.csv -x x.npy --multiplicand q15 --product q31 --sum q31 --stats
  tarvolin filter -k k.npy -x x.npy --product fixed:32:30,rounding=floor,overflow=wrap \
      --sum same:product --compare -o out --format csv
  tarvolin filter -k 0.9 -x x.csv -n 3 --sum half
  tarvolin filter -k frames.npy --frame 128 -x x.npy --sum q31 --compare
)";

std::string filterFooter() {
    return std::string(inputsFooter) +
           "SPEC (for --q4 --q5 --q6 --multiplicand --product --sum; default exact)\n" +
           tarvolin::quantizerSpecHelp(2) + specFooter;
}

void addFilterOptions(CLI::App& filter, FilterOptions& options, std::string& format) {
    filter
        .add_option("-k,--coefficients", options.coefficients,
                    "Lattice coefficients (input 1): FILE or LIST; any shape")
        ->type_name("FILE|LIST")
        ->required();
    filter
        .add_option("-x,--data", options.data,
                    "Data X (input 2): FILE or LIST; samples down the rows, one channel "
                    "per column")
        ->type_name("FILE|LIST")
        ->required();
    filter
        .add_option("-z,--states", options.states,
                    "Initial states ZI (input 3): FILE or LIST; default zeros, one more "
                    "row than there are coefficients, one column per channel of X")
        ->type_name("FILE|LIST");
    const char* roleHelp[] = {"Quantizer input 4 (working precision only)",
                              "Quantizer input 5 (working precision only)",
                              "Quantizer input 6 (working precision only)",
                              "Quantizer of every multiplication's right operand (input 7)",
                              "Quantizer of every product (input 8)",
                              "Quantizer of every sum (input 9)"};
    for (std::size_t i = 0; i < tarvolin::cli::roleCount; ++i) {
        filter
            .add_option(tarvolin::cli::roleOption(static_cast<Role>(i)), options.quantizers[i],
                        roleHelp[i])
            ->type_name("SPEC")
            ->capture_default_str();
    }
    filter.add_option("-n,--outputs", options.outputs, "Number of outputs to ask for, 0 to 3")
        ->check(CLI::Range(0, 3))
        ->capture_default_str();
    auto* out =
        filter.add_option("-o,--out", options.outDirectory, "Write the outputs into directory DIR")
            ->type_name("DIR");
    filter.add_option("--format", format, "File format with --out: npy or csv")
        ->check(CLI::IsMember({"npy", "csv"}))
        ->needs(out)
        ->capture_default_str();
    filter.add_flag("--stats", options.stats,
                    "Print what each quantizer saw: calls, overflows, underflows, min, max");
    filter.add_flag("--compare", options.compare,
                    "Run again with every quantizer exact at 256 bits and print the maximum "
                    "and RMS error and the SNR of Y against that run");
    filter
        .add_option("--plugin", options.plugin,
                    "The plug-in library to load; default: the one installed beside the "
                    "host library")
        ->type_name("PATH");
    filter
        .add_option("--frame", options.frame,
                    "Filter frame by frame: -k has one row of coefficients per frame of N "
                    "samples (as tarvolin lpc --frame writes them), the states carried "
                    "from frame to frame")
        ->type_name("N")
        ->check(CLI::PositiveNumber);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app("tarvolin: a lattice filter in simulated finite-precision arithmetic", "tarvolin");
    // Help on the command alone explains `filter` in full; lpc and convert have
    // their own.
    app.footer(std::string(overview) + tarvolin::cli::lpcExamples + filterFooter());
    app.require_subcommand(1);
    app.set_version_flag("--version", "tarvolin " TARVOLIN_VERSION);

    FilterOptions options;
    std::string format = "npy";
    CLI::App* filter = app.add_subcommand("filter", "Filter data through the lattice plug-in");
    filter->footer(filterFooter());
    addFilterOptions(*filter, options, format);
    tarvolin::cli::LpcSubcommands lpcCommands;
    tarvolin::cli::addLpcSubcommands(app, lpcCommands);
    tarvolin::cli::SweepCommandOptions sweepOptions;
    CLI::App* sweep = tarvolin::cli::addSweepCommand(app, sweepOptions);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        // Help on the command alone also shows every option of `filter`.
        if (filter->parsed() || sweep->parsed() || lpcCommands.lpc->parsed() ||
            lpcCommands.convert->parsed()) {
            return app.exit(help);
        }
        std::cout << app.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::ParseError& error) {
        int status = app.exit(error);
        return status == 0 ? 0 : tarvolin::cli::exitUsageError;
    }
    options.format = format == "csv" ? FileFormat::csv : FileFormat::npy;
    try {
        if (sweep->parsed())
            return tarvolin::cli::runSweepCommand(sweepOptions, std::cout, std::cerr);
        if (auto status = tarvolin::cli::runLpcSubcommands(lpcCommands, std::cout, std::cerr)) {
            return *status;
        }
        return tarvolin::cli::runFilter(options, std::cout, std::cerr);
    } catch (const std::exception& error) {
        // Out of memory and the like: not the user's fault, not the plug-in's message.
        std::cerr << "tarvolin: " << error.what() << '\n';
        return tarvolin::cli::exitPluginError;
    }
}
