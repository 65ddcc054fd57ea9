/*
 * Declares the options of the `filter` subcommand and turns what the user typed into a
 * FilterOptions for the run. CLI11 writes most values straight into the options inside the
 * caller's FilterCommandLine while it parses; the file format, WAV subtype and stdin format land
 * there as words, and --quiet as a flag. Once parsing has succeeded, filterOptions copies those
 * options, replaces the words by their enumerators and adds what depends on the process, namely
 * the terminal and the argument vector. The tables of words serve both the parse-time checks and
 * this later lookup, so the two agree. Inputs, quantizer SPECs, scale and frame lengths stay text
 * here.
 */
#include "filter_options.h"

#include <unistd.h>

#include <string_view>
#include <utility>
#include <vector>

#include "count_option.h"
#include "structure_option.h"
#include "tarvolin/host/quantizer_set.h"
#include "tarvolin/host/quantizer_spec.h"

namespace tarvolin::cli {
namespace {

// The literal opens with a newline and ends with a blank line, which sets the SPEC heading that
// filterFooter adds apart from the FRAMES section. The equations can be checked by hand with the
// first example, k = 0.5,-0.25 and x = 1,0,0,0 from zero states. Sample 0 gives y = 1 and leaves
// s_0 = 1, s_1 = 0.5. Sample 1 gives f_1 = 0.5 and y = 0.5 - 0.25 * 0.5 = 0.375, leaving s_0 = 0,
// s_1 = 1. Sample 2 gives y = -0.25 and sample 3 gives 0.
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

  --structure synthesis runs the inverse, the all-pole lattice (a decoder):
    f_M = x
    f_i     = f_(i+1) - k_i * s_i    (forward path, i = M-1 down to 0)
    g_(i+1) = s_i + h_i * f_i        (backward path)
    then s_(i+1) holds g_(i+1) (not g_M) and s_0 = y = f_0.
  With the same coefficients and ZI it gives back the X whose residual it is
  handed, exactly in exact arithmetic, with the same final states. The
  difference goes through the sum quantizer. It has feedback: a coefficient
  with |k| >= 1 makes it unstable (a note says so).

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
  --columns LIST takes only some of X's columns (not of -k or -z), by number
  from 1 or by the names of a CSV's header row: a spreadsheet's export with a
  time column first, "time,left,right", is -x rec.csv --columns 2,3 or
  --columns left,right (or 2-3).
  int16 PCM codes as Q15: -x codes.npy --scale 2^-15 (a power of two scales
  exactly; --scale applies to X only).

FRAMES
  --frame N: -k holds one row of M coefficients per frame of N samples (frame i
  is samples i*N ... (i+1)*N-1, the last may be shorter; ceil(rows of X / N)
  rows). Each frame is one plug-in call with its row, starting from the states
  the previous frame ended with; the outputs, --stats and --compare cover the
  whole signal, bit for bit as the chained calls give them.
  --frame N --hop H: the frames of `tarvolin lpc --frame N --hop H`; row i
  filters samples i*H ... (i+1)*H-1 (H defaults to N).
  N and H are samples, or times (20ms, 0.01s) where X has a sample rate: a WAV
  file's, or --rate HZ; report.json states both.
  --compare adds, per frame of H samples, the segmental SNR (the mean of each
  frame's SNR clamped to [-10, 35] dB, over the frames whose reference has an
  energy per sample no more than 40 dB below the loudest frame's) and the worst
  of those frames (index, sample, time, SNR); report.json has every frame's.
  --trace names each event's frame and its sample within the frame as well.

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
  inverse of reading, and a value outside [-1, 1) is an error unless --clip
  clips it, counted in a note; the sample rate is X's or --sample-rate). DIR
  also gets report.json and, with --trace, trace.json. The files are moved
  into DIR together under a lock on DIR, and the outputs of an earlier run that
  this run does not write are removed, so DIR holds one run's files; other
  files stay.
  One line says what was written where. Without -o, small outputs are printed
  and large ones shown by their shape. -n 3 filters the first channel only and
  returns its state history and, per sample, how much the counters of the three
  arithmetic quantizers rose.
  --report FILE writes the same JSON as DIR/report.json: command line,
  structure, variant, shapes, each role's SPEC and statistics, compare
  metrics, notes, run time.
  --trace records per role the first overflows and underflows (--trace-limit,
  default 1000 each) with sample, channel, stage, path, operation and the value
  before and after, and names the first ones on stderr.

NOTES (stderr, exit status unchanged, also in the report)
  three outputs with several channels; X with more channels than samples;
  coefficients given as a matrix; NaN or infinity in an input; earlier outputs
  removed from DIR; samples clipped by --clip; |k| >= 1 in synthesis; rounded
  coefficients (of --coefficient-format) with some |k| >= 1.

COEFFICIENT FORMAT
  --coefficient-format SPEC rounds every coefficient with that quantizer in
  the host before the run (a complex one part by part), as tarvolin lpc
  --quantize does; --compare's reference keeps k as given, so its error
  includes the rounding's. --stats adds a "coefficient" line; --stats and
  --compare print the largest change and whether every rounded |k| < 1 (a
  stable synthesis lattice); the report has them as coefficient_format.

PROGRESS
  On a terminal, a run expected to take more than about a second shows samples
  done, rate and time left (not with --quiet). It then runs in blocks of
  samples with the states carried over, which changes no output, statistic or
  count (--block-size N asks for blocks).

EXIT STATUS
  0 success; 1 the plug-in reported an error (its message on stderr);
  2 a usage or input error (also an input too large for the memory: the
  message says what and how many bytes); 130 interrupted by Ctrl-C. Nothing is
  written when there is an error or an interrupt.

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
  tarvolin filter -k k.csv -x recording.csv --columns left,right --sum q15
  tarvolin filter -k frames.npy --frame 128 -x x.npy --sum q31 --compare
  tarvolin filter -k k.npy -x speech.wav --frame 30ms --hop 20ms --sum q31 --compare \
      --trace -o out
  tarvolin filter --structure synthesis -k frames.npy --frame 128 -x residual.npy \
      --multiplicand q15 --product q15 --sum q15 -o decoded --format wav
  tarvolin filter -k k.csv -x x.npy --coefficient-format fixed:12:11 --multiplicand q15 \
      --product q31 --sum q31 --stats --compare
)";

// The words of --stdin-format and --wav-subtype, each with its choice.
constexpr std::pair<std::string_view, StreamFormat> stdinFormats[] = {
    {"detect", StreamFormat::detect}, {"npy", StreamFormat::npy}, {"csv", StreamFormat::csv}};
// The words are what users type and need not match the enumerators: "float" selects float32 and
// "double" float64. A new row extends the check and the lookup together, but the help text of
// --wav-subtype lists the words by hand and has to be edited as well. The first row is also what
// choiceNamed falls back to.
constexpr std::pair<std::string_view, WavSubtype> wavSubtypes[] = {{"pcm16", WavSubtype::pcm16},
                                                                   {"pcm24", WavSubtype::pcm24},
                                                                   {"pcm32", WavSubtype::pcm32},
                                                                   {"float", WavSubtype::float32},
                                                                   {"double", WavSubtype::float64}};

// Collects the first member of each pair, in table order, for CLI::IsMember. Taking the array by
// reference lets the compiler deduce its size, so a table can grow without a separate count.
template <typename Choice, std::size_t size>
std::vector<std::string> namesOf(const std::pair<std::string_view, Choice> (&choices)[size]) {
    std::vector<std::string> names;
    // emplace_back builds a std::string from the string_view, a conversion that is explicit and
    // that push_back would therefore not do.
    for (const auto& choice : choices) names.emplace_back(choice.first);
    return names;
}

// The choice a word names; the option's check admits no other word.
template <typename Choice, std::size_t size>
Choice choiceNamed(const std::pair<std::string_view, Choice> (&choices)[size],
                   const std::string& word) {
    // The match is exact and case-sensitive: "pcm24" yields WavSubtype::pcm24, while "PCM24"
    // matches no row.
    for (const auto& [name, choice] : choices) {
        if (name == word) return choice;
    }
    // Gives the function a value on every path. CLI11 checks the words given on the command line,
    // not the value a field starts with, so the initial words in FilterCommandLine must come from
    // the tables too; any other would end here as detect or pcm16.
    return choices[0].second;
}

}  // namespace

// Joins the two fixed texts around the quantizer grammar's own help, so the SPEC words shown are
// those the host supplies. Numbers inside the fixed texts are plain characters: the 1000 given for
// --trace-limit, for example, must be edited by hand when defaultTraceLimit changes.
std::string filterFooter() {
    // The first operand has to be a std::string, since two character pointers cannot be added.
    // specFooter begins directly with its same:ROLE entry, so the grammar's help in front of it
    // has to end with a newline.
    return std::string(inputsFooter) +
           "SPEC (for --q4 --q5 --q6 --multiplicand --product --sum; default exact)\n" +
           tarvolin::quantizerSpecHelp(2) + specFooter;
}

// CLI11 keeps references to the fields of `line`, not copies, so `line` must stay alive and at the
// same address until the app has parsed. Defaults shown in the help are captured during this call,
// so the fields must hold them before it. The app owns the returned subcommand; a caller can use
// the pointer to see whether `filter` was chosen, but must not delete it.
CLI::App* addFilterCommand(CLI::App& app, FilterCommandLine& line) {
    CLI::App& filter = *app.add_subcommand("filter", "Filter data through the lattice plug-in");
    filter.footer(filterFooter());
    FilterOptions& options = line.options;
    addStructureOption(filter, options.structure,
                       "The lattice: analysis (the prediction-error filter) or synthesis (its "
                       "all-pole inverse, which turns a residual back into the signal); each "
                       "has its own plug-in library");
    // The value is stored as typed. A file-exists check would not fit here, because an inline list
    // such as 0.5,-0.25 and a lone - are valid inputs too. The comma list arrives as one string,
    // since no delimiter is set on the option.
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
    // The optional stays empty without -z, which tells "use zeros" apart from states the user
    // gave. Two coefficients and a stereo X, for instance, call for 3 rows by 2 columns.
    filter
        .add_option("-z,--states", options.states,
                    "Initial states ZI (input 3): FILE, - or LIST; default zeros, one more "
                    "row than there are coefficients, one column per channel of X")
        ->type_name("FILE|LIST");
    // Columns count from 1 here, while channels in messages and reports count from 0: with
    // --columns 2,3 the file's column 2 becomes channel 0.
    filter
        .add_option("--columns", options.columns,
                    "Take only these columns of X (-x only), in this order: numbers from 1 "
                    "(2,3 or 2-4) or names from a CSV's header row (left,right); "
                    "e.g. --columns 2,3 skips a time column in column 1")
        ->type_name("LIST");
    // Bound to a word in `line`, not to the enumerator in the options; filterOptions translates it
    // after parsing. The check and that translation read the same table.
    filter
        .add_option("--stdin-format", line.stdinFormat,
                    "What - reads from standard input: npy, csv, or detect (.npy when the "
                    "stream starts with the .npy magic string)")
        ->check(CLI::IsMember(namesOf(stdinFormats)))
        ->capture_default_str();
    // Kept as text because 2^-15 is not a number CLI11 can convert; parseScale is the function
    // that reads it. With that factor the int16 code 16384 becomes 0.5.
    filter
        .add_option("--scale", options.scale,
                    "Multiply X by FACTOR as it is read: a number or 2^E (exact); "
                    "--scale 2^-15 reads int16 PCM codes as Q15")
        ->type_name("FACTOR");
    // Indexed by the role's number, so the order must follow Role, and there must be at least
    // roleCount entries: the array takes its size from this list, and the loop below runs to
    // roleCount. Plug-in input numbers are the index plus 4, so entry 3 describes input 7.
    const char* roleHelp[] = {"Quantizer input 4 (working precision only)",
                              "Quantizer input 5 (working precision only)",
                              "Quantizer input 6 (working precision only)",
                              "Quantizer of every multiplication's right operand (input 7)",
                              "Quantizer of every product (input 8)",
                              "Quantizer of every sum (input 9)"};
    // One index ties together the option's name, the string it fills and its help line. The SPEC
    // is only stored here, and each role's initial "exact" is captured as the default the help
    // shows.
    for (std::size_t i = 0; i < roleCount; ++i) {
        filter.add_option(roleOption(static_cast<Role>(i)), options.quantizers[i], roleHelp[i])
            ->type_name("SPEC")
            ->capture_default_str();
    }
    // No default is shown, unlike for the six roles above: an empty optional means that k is not
    // rounded at all.
    filter
        .add_option("--coefficient-format", options.coefficientFormat,
                    "Round k with this quantizer before the run (as tarvolin lpc --quantize "
                    "does); --compare's reference keeps k as given")
        ->type_name("SPEC");
    // A value outside 0 to 3 is refused while parsing. The count also changes what comes back:
    // with 3, the second output is the state history of the first channel instead of the final
    // states.
    filter.add_option("-n,--outputs", options.outputs, "Number of outputs to ask for, 0 to 3")
        ->check(CLI::Range(0, 3))
        ->capture_default_str();
    // The pointer is kept so that --format can name this option as its prerequisite.
    auto* out =
        filter.add_option("-o,--out", options.outDirectory, "Write the outputs into directory DIR")
            ->type_name("DIR");
    // Typing --format without --out is a parse error. The default word does not trigger this,
    // because needs() looks at whether the option was given, not at its value.
    filter
        .add_option("--format", line.format,
                    "File format with --out: npy, csv, or wav (Y as a WAV file, the states and "
                    "counts as .npy)")
        ->check(CLI::IsMember(outputFormatNames(true)))
        ->needs(out)
        ->capture_default_str();
    filter
        .add_option("--wav-subtype", line.wavSubtype,
                    "Sample format of y.wav: pcm16, pcm24, pcm32, float or double")
        ->check(CLI::IsMember(namesOf(wavSubtypes)))
        ->capture_default_str();
    // The top of the range is open: for pcm16, y = 0.5 is stored as 0.5 * 2^15 = 16384, but y =
    // 1.0 would need 32768, one more than the largest code, 32767. A full-scale 1.0 therefore
    // counts as outside.
    filter.add_flag("--clip", options.clip,
                    "With --format wav and a PCM --wav-subtype: clip values of Y outside "
                    "[-1, 1) to the PCM range, counted in a note, instead of failing");
    // Both names fill the same field. It stays empty when neither is given, so that X's own rate
    // can be used first; capturing a default would hide that case. The limit 1 << 30 still fits in
    // an int, and zero and negative rates are refused. The 48000 in the help repeats
    // defaultSampleRate by hand.
    filter
        .add_option("--sample-rate,--rate", options.sampleRate,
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
    // Parsing sets only this field and leaves options.compare as its own flag set it. Code that
    // asks whether a comparison is wanted therefore has to look at both.
    filter
        .add_option("--reference", options.reference,
                    "Compare Y against this signal (Y's shape; e.g. the original of an LPC "
                    "round trip) instead of the exact run; implies --compare")
        ->type_name("FILE");
    filter
        .add_option("--compare-precision", options.comparePrecision,
                    "Bits of the exact reference run of --compare")
        ->type_name("BITS")
        ->capture_default_str();
    filter.add_flag("--trace", options.trace,
                    "Record where the first overflows and underflows of each quantizer happen "
                    "(DIR/trace.json with -o) and name the first ones on stderr");
    // The limit applies to overflows and underflows separately and to each role, so the default of
    // 1000 allows up to 6 * 2 * 1000 = 12000 records in one run.
    filter
        .add_option("--trace-limit", options.traceLimit,
                    "Overflows and underflows --trace records per quantizer, each")
        ->type_name("N")
        ->check(countCheck(0, "events"))
        ->capture_default_str();
    // Blocks can give the same results only because the states move from one to the next: each
    // sample reads the s_i that the sample before it stored, including across a block boundary.
    filter
        .add_option("--block-size", options.blockSamples,
                    "Run the plug-in on N samples at a time, the states carried over (the "
                    "results are the same; needs a sum quantizer whose values are doubles)")
        ->type_name("N")
        ->check(sampleCountCheck());
    // Goes into `line`, since the options have no quiet field; filterOptions combines it with the
    // terminal test into options.progress.
    filter.add_flag("-q,--quiet", line.quiet, "No progress line on the terminal");
    filter.add_flag("-v,--verbose", options.verbose,
                    "Say which variant runs and which header rows were skipped");
    filter
        .add_option("--plugin", options.plugin,
                    "The plug-in library to load; default: the one of --structure installed "
                    "beside the host library")
        ->type_name("PATH");
    // Kept as text because a time becomes a number of samples only with X's sample rate, which is
    // unknown until X is read: 20ms is 320 samples at 16000 Hz. The fields `frame` and `framing`
    // are still empty after parsing.
    filter
        .add_option("--frame", options.frameText,
                    "Filter frame by frame: -k has one row of coefficients per frame of N "
                    "samples or a time (20ms), as tarvolin lpc --frame writes them, the "
                    "states carried from frame to frame")
        ->type_name("N");
    // needs() looks --frame up by name at once and throws if it is not registered, so this option
    // must come after it. As an example, --frame 30ms --hop 20ms at 16000 Hz is N = 480 and H =
    // 320, and row 1 of -k filters samples 320 to 639.
    filter
        .add_option("--hop", options.hopText,
                    "With --frame N: row i of -k filters samples i*H ... (i+1)*H-1, as "
                    "tarvolin lpc --hop H means; default N")
        ->type_name("H")
        ->needs("--frame");
    // Channels can be split because a channel's equations use only its own samples and states,
    // whereas frames and blocks form a chain in time. The exclusions depend on an option being
    // given, not on its value, so even -j 1 is refused together with --frame. They are looked up
    // by name, so this option has to follow the three it excludes. The unsigned bounds match the
    // type of options.jobs.
    filter
        .add_option("-j,--jobs", options.jobs,
                    "Split X's channels across N worker processes (0: one per core); Y, the "
                    "states and every statistic are those of one call")
        ->type_name("N")
        ->check(CLI::Range(0u, 4096u))
        ->excludes("--frame")
        ->excludes("--block-size")
        ->excludes("--trace");
    return &filter;
}

// Call this only after a successful parse, since before it the words are still the defaults and
// the checks have not run. The result is a copy, so it no longer depends on `line` or on argv.
FilterOptions filterOptions(const FilterCommandLine& line, int argc, char** argv) {
    FilterOptions options = line.options;
    // These lookups rely on the IsMember checks having admitted only known words, so a check and
    // its lookup must keep drawing on the same list.
    options.format = outputFormatNamed(line.format);
    options.wavSubtype = choiceNamed(wavSubtypes, line.wavSubtype);
    options.stdinFormat = choiceNamed(stdinFormats, line.stdinFormat);
    // Tests stderr, where the progress line goes, so sending standard output to a file or pipe
    // does not turn progress off. isatty returns 0 for a file, a pipe or a closed descriptor, and
    // --quiet wins even on a terminal.
    options.progress = !line.quiet && isatty(STDERR_FILENO) != 0;
    // Copies each argument into a string, program name included, and stops before the null pointer
    // at argv[argc]. `tarvolin filter -k 0.9 -x 1` gives six entries.
    options.commandLine.assign(argv, argv + argc);
    return options;
}

}  // namespace tarvolin::cli
