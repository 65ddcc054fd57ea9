/*
 * Defines the lpc and convert subcommands in CLI11 and, after the parse, starts whichever was
 * given. addLpcSubcommands binds the options to fields of the caller's LpcSubcommands, so the
 * parse fills that struct in place and runLpcSubcommands hands its option structs on. It must run
 * first, because it also sets the two App pointers that runLpcSubcommands dereferences. The output
 * format travels as a name in a string of its own and becomes an OutputFormat only at the run.
 */
#include "lpc_subcommands.h"

#include "count_option.h"
#include "tarvolin/host/lpc.h"

namespace tarvolin::cli {
namespace {

// man_pages.cpp turns each line that starts at the margin with an upper-case word of two or more
// letters into a section of the manual page, so headings stay at the margin and body text stays
// indented. As a case of the frame rule, L = 600 and H = 128 give ceil(600/128) = 5 frames; with N
// = 256 the last covers samples 512 to 767, zeros from 600 on.
constexpr const char* lpcFooter = R"(
ANALYSIS
  The autocorrelation method: each frame is windowed, its autocorrelation
  r[0..M] taken with zeros outside the frame, and Levinson-Durbin gives the
  reflection coefficients k in the lattice's own sign convention, so that the
  lattice with them, `tarvolin filter -k k.npy`, is the prediction-error filter
  A(z) = 1 + a_1 z^-1 + ... + a_M z^-M and outputs the prediction error.
  gain is 10 log10(r[0] / E), E the power of the error A(z) leaves.
  --frame N --hop H: frame i covers samples i*H ... i*H+N-1 (zeros past the
  end); there are ceil(L/H) frames, so `tarvolin filter --frame H` gives frame
  i's coefficients to samples i*H ... (i+1)*H-1. A silent frame gets k = 0.
  A frame whose coefficients are not all of magnitude below 1 is reported (its
  recursion stops at the first such coefficient; the later ones are 0).

QUANTIZING
  --quantize SPEC rounds every coefficient with the host's quantizer of that
  SPEC (the same formats, rounding and saturation as the filter's --sum and
  the others); a, gain and the stability report then follow the rounded k, and
  the largest change of a coefficient is printed.

OUTPUTS
  k (M values, or frames x M), a (M+1 values, or frames x (M+1)) and gain (dB,
  one per frame); printed, or with -o DIR written as k, a and gain in --format
  npy or csv, all or nothing.

EXAMPLES
  tarvolin lpc -x vowel.npy --order 10
  tarvolin lpc -x recording.csv --columns left --order 10
  tarvolin lpc -x speech.npy --order 12 --window hamming --frame 256 --hop 128 \
      --quantize q15 -o coefficients
  tarvolin filter -k coefficients/k.npy --frame 128 -x speech.npy \
      --multiplicand q15 --product q31 --sum q31 --compare
  tarvolin filter -k coefficients/k.npy --frame 128 -x speech.npy --sum q15 -o residual
  tarvolin filter --structure synthesis -k coefficients/k.npy --frame 128 \
      -x residual/y.npy --sum q15 -o decoded --format wav
)";

// In the first example step-up goes from 1 to 1, 0.5 with k_0 = 0.5, and then with k_1 = -0.25 to
// 1, 0.5 - 0.25 * 0.5, -0.25, which is 1, 0.375, -0.25.
constexpr const char* convertFooter = R"(
  -k K converts reflection coefficients to the prediction-error polynomial
  (step-up: a_0 = 1, A_(i+1)(z) = A_i(z) + k_i z^-(i+1) A_i(1/z)); -a A converts
  a polynomial with a_0 = 1 back (step-down), which fails with the stage where
  |k| >= 1 when the polynomial is not minimum phase. Without --frames the input
  is one vector (a column or a row); with --frames each row is one set, as
  `tarvolin lpc --frame` writes them.

EXAMPLES
  tarvolin convert -k 0.5,-0.25
  tarvolin convert -a 1,-0.25,-0.125
  tarvolin convert --frames -k coefficients/k.npy -o polynomials --format csv
)";

// The string must hold its default before this call, since capture_default_str copies the current
// value into the help. needs(out) refuses a --format given without --out, while the default alone
// does not count as given.
void addFormat(CLI::App& command, std::string& format, CLI::Option* out) {
    command.add_option("--format", format, "File format with --out: npy or csv")
        ->check(CLI::IsMember(outputFormatNames(false)))
        ->needs(out)
        ->capture_default_str();
}

}  // namespace

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be local to this source file.
const char* const lpcExamples =
    R"(  tarvolin lpc -x speech.npy --order 10 --frame 256 --hop 128 --quantize q15 -o k
  tarvolin filter -k k/k.npy --frame 128 -x speech.npy --sum q31 --compare
  tarvolin convert -k 0.5,-0.25
)";

// CLI11 keeps references to the fields bound here, so the struct must stay at the same address
// until the parse is done.
void addLpcSubcommands(CLI::App& app, LpcSubcommands& commands) {
    LpcOptions& lpc = commands.lpcOptions;
    commands.lpc = app.add_subcommand(
        "lpc", "Reflection coefficients of a signal (autocorrelation method, Levinson-Durbin)");
    CLI::App& analysis = *commands.lpc;
    analysis.footer(lpcFooter);
    analysis.add_option("-x,--data", lpc.data, "The signal: FILE or LIST, one real channel")
        ->type_name("FILE|LIST")
        ->required();
    // Taken as text because it may be a number or a name, which cannot be told apart from a bad
    // value until the data's header row is known.
    analysis
        .add_option("--columns", lpc.columns,
                    "The column of -x that holds the signal: a number from 1, or a name from "
                    "the CSV's header row (-x only); e.g. --columns 2 skips a time column")
        ->type_name("N|NAME");
    // Both ends of the range are allowed, so an order of 0 or above lpc::maxOrder is refused by
    // the parse and does not reach runLpc.
    analysis.add_option("--order", lpc.order, "Number of reflection coefficients M")
        ->type_name("M")
        ->check(CLI::Range(std::size_t{1}, lpc::maxOrder))
        ->required();
    analysis.add_option("--window", lpc.window, "Window on each frame: " + lpc::windowNames())
        ->capture_default_str();
    // Frame and hop stay text here, since a length such as 30ms becomes samples only once the
    // sample rate is known. Left out, they stay empty optionals, which is how the run can tell a
    // default from a given value.
    analysis
        .add_option("--frame", lpc.frame,
                    "Frame length N in samples, or a time (30ms) where X has a sample rate; "
                    "default one frame")
        ->type_name("N");
    analysis
        .add_option("--hop", lpc.hop, "Samples (or a time) from one frame to the next; default N")
        ->type_name("H");
    analysis
        .add_option("--rate", lpc.sampleRate,
                    "Sample rate of X in Hz for lengths in time; default a WAV file's")
        ->type_name("HZ")
        ->check(CLI::PositiveNumber);
    analysis
        .add_option("--quantize", lpc.quantize,
                    "Round the coefficients with the quantizer of SPEC (as for filter)")
        ->type_name("SPEC");
    CLI::Option* lpcOut =
        analysis.add_option("-o,--out", lpc.outDirectory, "Write k, a and gain into DIR")
            ->type_name("DIR");
    addFormat(analysis, commands.lpcFormat, lpcOut);

    ConvertOptions& convert = commands.convertOptions;
    commands.convert = app.add_subcommand(
        "convert", "Reflection coefficients to the prediction-error polynomial and back");
    CLI::App& conversion = *commands.convert;
    conversion.footer(convertFooter);
    CLI::Option* k = conversion
                         .add_option("-k,--reflection", convert.reflection,
                                     "Reflection coefficients to step up: FILE or LIST")
                         ->type_name("FILE|LIST");
    CLI::Option* a = conversion
                         .add_option("-a,--polynomial", convert.polynomial,
                                     "Prediction-error polynomial (a_0 = 1) to step down")
                         ->type_name("FILE|LIST");
    // The exclusion works in both directions. Neither option is marked as required, so a command
    // line with neither passes the parse and is left to runConvert.
    k->excludes(a);
    conversion.add_flag("--frames", convert.frames, "One set per row (as lpc --frame writes)");
    CLI::Option* convertOut =
        conversion.add_option("-o,--out", convert.outDirectory, "Write a (or k) into DIR")
            ->type_name("DIR");
    addFormat(conversion, commands.convertFormat, convertOut);
}

std::optional<int> runLpcSubcommands(LpcSubcommands& commands, std::ostream& out,
                                     std::ostream& err) {
    if (commands.lpc->parsed()) {
        // The name is either the default or one that passed the IsMember check of addFormat.
        commands.lpcOptions.format = outputFormatNamed(commands.lpcFormat);
        return runLpc(commands.lpcOptions, out, err);
    }
    if (commands.convert->parsed()) {
        commands.convertOptions.format = outputFormatNamed(commands.convertFormat);
        return runConvert(commands.convertOptions, out, err);
    }
    // The empty result tells main to go on to the filter command, so it must stay distinct from
    // exit status 0.
    return std::nullopt;
}

}  // namespace tarvolin::cli
