// The tarvolin command: runs the lattice filter plug-in on files from a shell.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <iostream>
#include <optional>
#include <string_view>
#include <vector>

#include "filter_command.h"
#include "interrupt_signal.h"
#include "lpc_subcommands.h"
#include "sweep_cli.h"
#include "tarvolin/host/quantizer_set.h"
#include "tarvolin/host/quantizer_spec.h"
#include "tarvolin/version.h"

namespace {

using tarvolin::Role;
using tarvolin::cli::FilterOptions;
using tarvolin::cli::OutputFormat;
using tarvolin::cli::StreamFormat;
using tarvolin::cli::WavSubtype;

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
THE FILTER
  For each sample x of a channel, with states s_0 .. s_(M-1) and coefficients
  k_0 .. k_(M-1):
    f_0 = g_0 = x
    f_(i+1) = f_i + k_i * s_i        (forward path)
    g_(i+1) = s_i + h_i * f_i        (backward path)
    then s_i holds g_i for the next sample, and y = f_M.
  Both paths add: a coefficient of the opposite sign convention is negated.
  h_i is the conjugate of k_i when the coefficients are complex, k_i otherwise.
  ZI has M + 1 rows; the last state is carried through unchanged. Samples,
  channels and stages count from 0 in every message and report.

VARIANTS (chosen from what is complex; -v says which ran)
  A  coefficients and data complex          B  coefficients complex, data real
  C  data complex, coefficients real        D  only the states complex
  E  everything real: real arithmetic, real Y
  A to D compute in complex arithmetic and return a complex Y.

INPUTS
  Each of -k, -x and -z is a file, - (standard input) or an inline list:
    name.npy           any NumPy numeric type (bool, int8..int64, uint8..uint64,
                       float16..float64, complex64, complex128), any number of
                       dimensions, C or Fortran order, header version 1 to 3.
                       Integers are read as their values; an int64 or uint64
                       beyond what a double holds exactly is an error.
    name.csv, name.txt one row per line, entries separated by commas, semicolons
                       or white space; complex entries as 1.5+2i, -3j, 2.5-1e-3i
                       (j for i); '#' starts a comment; a UTF-8 byte-order mark
                       and a first row of column names are skipped (-v says so)
    name.wav, .flac, .aiff  through libsndfile: one channel per column, PCM as
                       full-scale fractions in [-1, 1) (code / 2^(bits-1))
    -                  a .npy or CSV stream on standard input (--stdin-format)
    0.5,-0.25+0.1i     anything else: a comma-separated list, which is a column
  Other file types (.npz, .h5, .dat, directories) are refused as unsupported.
  X has samples down its rows and one channel per column; with more than two
  dimensions, the columns are all the dimensions after the first.
  int16 PCM codes as Q15: -x codes.npy --scale 2^-15 (a power of two scales
  exactly; --scale applies to X only).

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

WORKING PRECISION
  The arithmetic itself (every product and sum before its quantizer) rounds to
  the working precision: the largest precision=P of the six quantizers, 53
  bits by default for exact. So `exact` means no rounding by the quantizer;
  the arithmetic rounds at the working precision. Raise it with precision=P on
  any role, e.g. --q4 exact,precision=256.

NAN AND INFINITY
  fixed   NaN becomes 0 and counts as an overflow; +-infinity is an overflow
          and becomes the largest / smallest code (with wrap too)
  float   NaN and infinities stay as they are, uncounted
  trim, exact  NaN and infinities pass unchanged
  A run whose inputs hold NaN or infinity says on stderr how many values the
  quantizers were handed and how many they changed.

OUTPUTS
  With -o DIR: y, states (final states, or the state history with -n 3) and
  counts (-n 3 only), as .npy in Fortran order (version 2.0 headers when 1.0
  cannot hold the shape), as .csv with --format csv (rows = first dimension;
  every value reads back to the same bits, NaN payloads as nan(0xF)), or Y as
  WAV with --format wav (--wav-subtype; PCM stores round(y * 2^(bits-1)), the
  inverse of reading; the sample rate is X's or --sample-rate). DIR also gets
  report.json and, with --trace, trace.json. The files are moved into DIR
  together under a lock on DIR, and the outputs of an earlier run that this run
  does not write are removed, so DIR holds one run's files; other files stay.
  One line says what was written where. Without -o, small outputs are printed
  and large ones shown by their shape. -n 3 filters the first channel only and
  returns its state history and, per sample, how much the counters of the three
  arithmetic quantizers rose.
  --report FILE writes the same JSON as DIR/report.json: command line, variant,
  shapes, each role's SPEC and statistics, compare metrics, notes, run time.
  --trace records per role the first overflows and underflows (--trace-limit,
  default 1000 each) with sample, channel, stage, path, operation and the value
  before and after, and names the first ones on stderr.

NOTES (stderr, exit status unchanged, also in the report)
  three outputs with several channels; X with more channels than samples;
  coefficients given as a matrix; NaN or infinity in an input; earlier outputs
  removed from DIR.

PROGRESS
  On a terminal, a run expected to take more than about a second shows samples
  done, rate and time left (not with --quiet). It then runs in blocks of
  samples with the states carried over, which changes no output, statistic or
  count (--block-size N asks for blocks).

EXIT STATUS
  0 success; 1 the plug-in reported an error (its message on stderr);
  2 a usage or input error; 130 interrupted by Ctrl-C. Nothing is written when
  there is an error or an interrupt.

EXAMPLES
  tarvolin filter -k 0.5,-0.25 -x 1,0,0,0
  tarvolin filter -k k.csv -x x.npy --multiplicand q15 --product q31 --sum q31 --stats
  tarvolin filter -k k.npy -x x.npy --product fixed:32:30,rounding=floor,overflow=wrap \
      --sum same:product --compare -o out --format csv
  tarvolin filter -k k.csv -x speech.wav --sum q15 --trace -o out --format wav \
      --wav-subtype pcm16
  tarvolin filter -k k.csv -x pcm.npy --scale 2^-15 --multiplicand q15 --report r.json
  cat x.csv | tarvolin filter -k 0.9 -x - --stdin-format csv
  tarvolin filter -k 0.9 -x x.csv -n 3 --sum half
  tarvolin filter -k frames.npy --frame 128 -x x.npy --sum q31 --compare
)";

std::string filterFooter() {
    return std::string(inputsFooter) +
           "SPEC (for --q4 --q5 --q6 --multiplicand --product --sum; default exact)\n" +
           tarvolin::quantizerSpecHelp(2) + specFooter;
}

struct TextChoices {
    std::string format = "npy";
    std::string wavSubtype = "float";
    std::string stdinFormat = "detect";
    bool quiet = false;
};

void addFilterOptions(CLI::App& filter, FilterOptions& options, TextChoices& text) {
    filter
        .add_option("-k,--coefficients", options.coefficients,
                    "Lattice coefficients (input 1): FILE, - or LIST; any shape, read as one "
                    "column")
        ->type_name("FILE|LIST")
        ->required();
    filter
        .add_option("-x,--data", options.data,
                    "Data X (input 2): FILE, - or LIST; samples down the rows, one channel "
                    "per column")
        ->type_name("FILE|LIST")
        ->required();
    filter
        .add_option("-z,--states", options.states,
                    "Initial states ZI (input 3): FILE, - or LIST; default zeros, one more "
                    "row than there are coefficients, one column per channel of X")
        ->type_name("FILE|LIST");
    filter
        .add_option("--stdin-format", text.stdinFormat,
                    "What - reads from standard input: npy, csv, or detect (.npy when the "
                    "stream starts with the .npy magic string)")
        ->check(CLI::IsMember({"detect", "npy", "csv"}))
        ->capture_default_str();
    filter
        .add_option("--scale", options.scale,
                    "Multiply X by FACTOR as it is read: a number or 2^E (exact); "
                    "--scale 2^-15 reads int16 PCM codes as Q15")
        ->type_name("FACTOR");
    const char* roleHelp[] = {"Quantizer input 4 (working precision only)",
                              "Quantizer input 5 (working precision only)",
                              "Quantizer input 6 (working precision only)",
                              "Quantizer of every multiplication's right operand (input 7)",
                              "Quantizer of every product (input 8)",
                              "Quantizer of every sum (input 9)"};
    for (std::size_t i = 0; i < tarvolin::roleCount; ++i) {
        filter
            .add_option(tarvolin::roleOption(static_cast<Role>(i)), options.quantizers[i],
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
    filter
        .add_option("--format", text.format,
                    "File format with --out: npy, csv, or wav (Y as a WAV file, the states and "
                    "counts as .npy)")
        ->check(CLI::IsMember({"npy", "csv", "wav"}))
        ->needs(out)
        ->capture_default_str();
    filter
        .add_option("--wav-subtype", text.wavSubtype,
                    "Sample format of y.wav: pcm16, pcm24, pcm32, float or double")
        ->check(CLI::IsMember({"pcm16", "pcm24", "pcm32", "float", "double"}))
        ->capture_default_str();
    filter
        .add_option("--sample-rate", options.sampleRate,
                    "Sample rate of y.wav in Hz; default X's when X is a sound file, else 48000")
        ->check(CLI::Range(1, 1 << 30))
        ->type_name("HZ");
    filter
        .add_option("--report", options.report,
                    "Write a JSON report of the run to FILE (-o DIR always writes "
                    "DIR/report.json)")
        ->type_name("FILE");
    filter.add_flag("--stats", options.stats,
                    "Print what each quantizer saw: calls, overflows, underflows, min, max");
    filter.add_flag("--compare", options.compare,
                    "Run again with every quantizer exact and print the maximum and RMS error "
                    "and the SNR of Y against that run, pooled and per channel");
    filter
        .add_option("--compare-precision", options.comparePrecision,
                    "Bits of the exact reference run of --compare")
        ->type_name("BITS")
        ->capture_default_str();
    filter.add_flag("--trace", options.trace,
                    "Record where the first overflows and underflows of each quantizer happen "
                    "(DIR/trace.json with -o) and name the first ones on stderr");
    filter
        .add_option("--trace-limit", options.traceLimit,
                    "Overflows and underflows --trace records per quantizer, each")
        ->type_name("N")
        ->capture_default_str();
    filter
        .add_option("--block-size", options.blockSamples,
                    "Run the plug-in on N samples at a time, the states carried over (the "
                    "results are the same; needs a sum quantizer whose values are doubles)")
        ->type_name("N")
        ->check(CLI::PositiveNumber);
    filter.add_flag("-q,--quiet", text.quiet, "No progress line on the terminal");
    filter.add_flag("-v,--verbose", options.verbose,
                    "Say which variant runs and which header rows were skipped");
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
    filter
        .add_option("-j,--jobs", options.jobs,
                    "Split X's channels across N worker processes (0: one per core); Y, the "
                    "states and every statistic are those of one call")
        ->type_name("N")
        ->check(CLI::Range(0u, 4096u))
        ->excludes("--frame")
        ->excludes("--block-size")
        ->excludes("--trace");
}

// Edit distance, for suggesting the option or subcommand that was meant.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::optional<std::string> nearest(std::string_view word, const std::vector<std::string>& names) {
    std::optional<std::string> best;
    std::size_t bestDistance = std::max<std::size_t>(2, word.size() / 3) + 1;
    for (const std::string& name : names) {
        const std::size_t distance = editDistance(word, name);
        if (distance < bestDistance) {
            best = name;
            bestDistance = distance;
        }
    }
    return best;
}

std::vector<std::string> optionNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        for (const std::string& name : option->get_snames()) names.push_back("-" + name);
    }
    return names;
}

// The first word that looks like an option and is none, with the option
// most like it.
std::optional<std::string> unknownOptionMessage(const CLI::App& subcommand, int first, int argc,
                                                char** argv) {
    const std::vector<std::string> names = optionNames(subcommand);
    for (int i = first; i < argc; ++i) {
        std::string_view word = argv[i];
        if (word.size() < 2 || word.front() != '-' || word == "--") continue;
        // A negative number is a value, not an option.
        if (std::isdigit(static_cast<unsigned char>(word[1])) || word[1] == '.') continue;
        const std::string name(word.substr(0, word.find('=')));
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        if (!name.starts_with("--") && name.size() > 2 &&
            std::find(names.begin(), names.end(), name.substr(0, 2)) != names.end()) {
            continue;  // -k0.5: a short option with its value attached
        }
        std::string message = "unknown option " + name;
        if (auto best = nearest(name, names)) message += " (did you mean " + *best + "?)";
        return message;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    tarvolin::cli::stopOnInterrupt();
    CLI::App app("tarvolin: a lattice filter in simulated finite-precision arithmetic", "tarvolin");
    // The command has one subcommand, so its help explains that one in full.
    // Help on the command alone explains `filter` in full; lpc and convert have
    // their own.
    app.footer(std::string(overview) + tarvolin::cli::lpcExamples + filterFooter());
    app.require_subcommand(1);
    app.set_version_flag("--version", "tarvolin " TARVOLIN_VERSION);

    FilterOptions options;
    TextChoices text;
    CLI::App* filter = app.add_subcommand("filter", "Filter data through the lattice plug-in");
    filter->footer(filterFooter());
    addFilterOptions(*filter, options, text);
    tarvolin::cli::LpcSubcommands lpcCommands;
    tarvolin::cli::addLpcSubcommands(app, lpcCommands);
    tarvolin::cli::SweepCommandOptions sweepOptions;
    CLI::App* sweep = tarvolin::cli::addSweepCommand(app, sweepOptions);

    // A first word that is no option names the subcommand; say so when it is none.
    if (argc > 1 && argv[1][0] != '-') {
        std::vector<std::string> subcommands;
        for (const CLI::App* sub : app.get_subcommands({})) subcommands.push_back(sub->get_name());
        if (std::find(subcommands.begin(), subcommands.end(), argv[1]) == subcommands.end()) {
            std::cerr << "tarvolin: unknown subcommand \"" << argv[1] << "\"";
            if (auto best = nearest(argv[1], subcommands)) {
                std::cerr << " (did you mean \"" << *best << "\"?)";
            }
            std::cerr << "; run tarvolin --help for the subcommands\n";
            return tarvolin::cli::exitUsageError;
        }
    }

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
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) return app.exit(error);
        // The subcommand that was given, for its options and its help.
        // The subcommand that was given, for its options and its help; an
        // option before any subcommand is one of the command's own.
        const CLI::App* given = filter;
        for (const CLI::App* sub : app.get_subcommands({})) {
            if (argc > 1 && sub->get_name() == argv[1]) given = sub;
        }
        const bool commandOption = argc < 2 || argv[1][0] == '-';
        std::string message = error.what();
        if (auto unknown = unknownOptionMessage(commandOption ? app : *given, commandOption ? 1 : 2,
                                                argc, argv)) {
            message = *unknown;
        }
        std::cerr << "tarvolin: " << message << "\nRun tarvolin "
                  << (commandOption ? "" : given->get_name() + " ") << "--help for the options.\n";
        return tarvolin::cli::exitUsageError;
    }
    options.format = text.format == "csv"   ? OutputFormat::csv
                     : text.format == "wav" ? OutputFormat::wav
                                            : OutputFormat::npy;
    const std::pair<const char*, WavSubtype> subtypes[] = {{"pcm16", WavSubtype::pcm16},
                                                           {"pcm24", WavSubtype::pcm24},
                                                           {"pcm32", WavSubtype::pcm32},
                                                           {"float", WavSubtype::float32},
                                                           {"double", WavSubtype::float64}};
    for (const auto& [name, subtype] : subtypes) {
        if (text.wavSubtype == name) options.wavSubtype = subtype;
    }
    options.stdinFormat = text.stdinFormat == "npy"   ? StreamFormat::npy
                          : text.stdinFormat == "csv" ? StreamFormat::csv
                                                      : StreamFormat::detect;
    options.progress = !text.quiet && isatty(STDERR_FILENO) != 0;
    options.commandLine.assign(argv, argv + argc);
    try {
        if (sweep->parsed())
            return tarvolin::cli::runSweepCommand(sweepOptions, std::cout, std::cerr);
        if (auto status = tarvolin::cli::runLpcSubcommands(lpcCommands, std::cout, std::cerr)) {
            return *status;
        }
        return tarvolin::cli::runFilter(options, std::cout, std::cerr);
    } catch (const tarvolin::cli::Interrupted& interrupted) {
        std::cerr << "tarvolin: " << interrupted.what() << '\n';
        return tarvolin::cli::exitInterrupted;
    } catch (const std::exception& error) {
        // Out of memory and the like: not the user's fault, not the plug-in's message.
        std::cerr << "tarvolin: " << error.what() << '\n';
        return tarvolin::cli::exitPluginError;
    }
}
