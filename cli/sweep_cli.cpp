/*
 * Declares the sweep subcommand to CLI11: its options, their checks and the long help text. Each
 * option is bound to a field of the caller's SweepCommandOptions, which CLI11 fills when the
 * command line is parsed, not when addSweepCommand returns. Ranges, fixed lists of names and
 * several option pairs are checked by the parser; conditions that depend on the loaded arrays or
 * on an option's value are left to runSweepCommand.
 */
#include "sweep_cli.h"

#include "structure_option.h"
#include "tarvolin/host/quantizer_set.h"

namespace tarvolin::cli {
namespace {

// A raw string, so the quotes and backslashes of the shell examples stand as typed; a closing
// parenthesis directly followed by a double quote would end it early. The defaults it quotes are
// set elsewhere and must be changed together with it.
constexpr const char* sweepFooter = R"(
TEMPLATES
  Each of --q4 --q5 --q6 --multiplicand --product --sum takes a SPEC (see
  `tarvolin filter --help`) in which braces hold integer expressions of the
  variables: {W}, {2*W-2}, {(W+1)*2} (+ - * and parentheses), or a lone word
  variable: rounding={R}.

VARIABLES (--vary, repeatable)
  W=8..24        8, 9, ..., 24
  W=8..24:2      8, 10, ..., 24
  R=nearest,floor  a list
  Several --vary make a Cartesian grid: the first changes slowest, the last
  fastest. Every point is expanded and its quantizers made before anything
  runs; a bad point is a usage error naming its variable values.

A POINT
  One whole call on the same -k, -x, -z with that point's six SPECs, from fresh
  quantizers and the number library's initial defaults, measured against one
  run with every quantizer exact at 256 bits: SNR, maximum and RMS error of Y,
  overflows and underflows, total bits (the word lengths of the six formats:
  fixed W, float 1+E+M, trim P, exact 0), the hardware cost, wall time.
  --reference FILE measures against that signal (X's shape) instead of the
  exact run.

FRAMES
  --frame N [--hop H]: -k holds one row of coefficients per frame (as `tarvolin
  lpc --frame N --hop H` writes them), row i for samples i*H ... (i+1)*H-1 of
  X (H defaults to N). Every point then runs frame by frame with the states
  carried, as `tarvolin filter --frame N --hop H` does, and adds per frame of H
  samples: the segmental SNR (the mean of each frame's SNR, clamped to
  [-10, 35] dB, over the frames whose reference has an energy per sample no
  more than 40 dB below the loudest frame's) and the worst of those frames
  (index, first sample, SNR). N and H are samples, or times (20ms, 0.01s)
  where X has a sample rate: a WAV file's, or --rate HZ. A matrix of
  coefficients without --frame is a usage error.

COEFFICIENT FORMAT
  --coefficient-format TEMPLATE rounds k with that quantizer before each
  point's call (the reference keeps k as given), so the coefficient word length
  is swept with the others: --vary C=10..16 --coefficient-format 'fixed:{C}:{C-1}'.
  Its statistics, the largest change of a coefficient and whether every
  rounded |k| < 1 are in the records; its word length adds to the total bits.

COST
  In full-adder cells, per stage times M: a multiplier per product step of the
  stage (multiplicand word x coefficient word cells), an adder per sum step
  (sum word cells), a register per part of the state (sum word cells); an exact
  role counts 0 bits. The records flag the points on the front of SNR against
  cost (no other point both cheaper or as cheap and as good or better).
  --cost yosys counts instead the cells yosys synthesizes (synth; stat) for
  the lattice `tarvolin rtl` generates from the point's formats: its
  coefficient format, multiplicand, product and sum, the samples in the sum
  format, each distinct design once, in the workers (-j). It needs yosys on
  PATH and fixed-point formats (a usage error names the point and the role);
  the records say which cost they hold (cost_kind).

GOAL
  --target-snr DB (and/or --no-overflow) marks the cheapest point that meets
  it: fewest total bits, or lowest cost with --minimize cost (the default with
  --coefficient-format), ties to the higher SNR. --no-limit-cycles also runs
  the synthesis lattice of -k (rounded to the coefficient format, if any) in
  each point's formats on zero input from --trials T random starts (seed 0;
  see `tarvolin limit-cycles --help`) and leaves out a point where any start
  ends in a limit cycle: its decoder rings. The table's "ringing" column
  counts those starts. --bisect searches for it with
  a few points per round instead of running all of them; it needs one variable
  whose points grow in what the goal minimizes (total bits or cost) and takes
  the goal to be met from some point on. The output says when it bisected.
  --snr segmental or --snr worst-frame (with --frame) makes the goal read that
  SNR instead of the whole signal's.

RUNNING
  Points run in worker processes (-j N, default one per core): the plug-in
  keeps process-wide state during a call, so calls never share a process.
  --scheduler tcp://HOST:PORT runs them on a Dask cluster instead, through
  /usr/bin/python3 -m tarvolin._cluster_sweep (or $TARVOLIN_PYTHON), waiting
  --scheduler-timeout SECONDS (default 30) for the scheduler. Every worker's
  Python must import tarvolin. A worker of several threads is safe and gives
  the same rows (its calls take turns), but one thread a worker is what scales
  (dask worker ... --nthreads 1).

OUTPUTS
  A table on stdout; a progress line on stderr when it is a terminal (not with
  --quiet). With -o DIR: sweep.csv and sweep.json, one record per point with
  each role's full SPEC as --stats writes it, and report.html, a page with no
  outside links that plots SNR against cost with the front, the target and
  each point's values and overflows, and the best point's filter line; all
  written whole or not at all. sweep.json also names the --structure the
  points ran.

EXIT STATUS
  0 success; 1 a point failed: its plug-in call, or an SNR that is not a
  number (the point, its values and why on stderr; no files), or the cluster
  could not run the points; 2 a usage or input error (a matrix of coefficients,
  an X without samples), or a scheduler that cannot be reached.

EXAMPLES
  tarvolin sweep -k k.csv -x x.npy --vary W=8..24 --multiplicand 'fixed:{W}:{W-1}' \
      --product 'fixed:{2*W}:{2*W-2}' --sum 'fixed:{2*W}:{2*W-2}' --target-snr 60 --no-overflow
  tarvolin sweep -k k.csv -x x.npy --vary M=4..12 --vary R=nearest-even,zero \
      --product 'float:5:{M},rounding={R}' --sum same:product -j 8 -o out
  tarvolin sweep -k k.csv -x x.npy --vary C=10..16 --coefficient-format 'fixed:{C}:{C-1}' \
      --multiplicand q15 --product q31 --sum q31 --target-snr 50 -o out
  tarvolin sweep -k k.csv -x x.npy --vary W=8..12:2 --coefficient-format 'fixed:{W}:{W-1}' \
      --multiplicand 'fixed:{W}:{W-1}' --product 'fixed:{2*W}:{2*W-2}' \
      --sum 'fixed:{W+4}:{W-1}' --cost yosys -o out
  tarvolin sweep -k k.csv -x x.npy --vary W=8..16 --vary R=nearest,zero \
      --multiplicand 'fixed:{W}:{W-1},rounding={R}' --product 'fixed:{W}:{W-1},rounding={R}' \
      --sum 'fixed:{W}:{W-1},rounding={R}' --target-snr 40 --no-limit-cycles --trials 16
  tarvolin sweep -k k.npy -x speech.wav --frame 30ms --hop 20ms --vary W=10..16 \
      --multiplicand 'fixed:{W}:{W-1}' --sum 'fixed:{2*W}:{2*W-2}' \
      --target-snr 40 --snr segmental
  tarvolin sweep -k k.csv -x x.npy --reference wanted.npy --vary W=10..16 \
      --sum 'fixed:{W}:{W-1}' --target-snr 50
  tarvolin sweep --structure synthesis -k k.csv -x residual.npy --vary W=12..20 \
      --multiplicand 'fixed:{W}:{W-1}' --product same:multiplicand --sum same:multiplicand
)";

}  // namespace

// The fields of options are bound by reference, so options must outlive the parse. It must also
// hold its defaults already, because capture_default_str copies the values of this moment into the
// help. needs and excludes given a name look that option up at once, so the named option has to be
// added first. The returned subcommand belongs to app.
CLI::App* addSweepCommand(CLI::App& app, SweepCommandOptions& options) {
    CLI::App* sweep = app.add_subcommand(
        "sweep",
        "Run the plug-in over a grid of number formats and find the cheapest that will do");
    sweep->footer(sweepFooter);
    // Kept as text: whether it is a file or a list, and whether it holds a vector or a matrix, is
    // settled only when runSweepCommand loads it.
    sweep
        ->add_option("-k,--coefficients", options.coefficients,
                     "Lattice coefficients: FILE or LIST")
        ->type_name("FILE|LIST")
        ->required();
    sweep->add_option("-x,--data", options.data, "Data X: FILE or LIST")
        ->type_name("FILE|LIST")
        ->required();
    // Left unset when not given, which also keeps -z out of the report's filter line.
    sweep
        ->add_option("-z,--states", options.states,
                     "Initial states ZI: FILE or LIST; default zeros")
        ->type_name("FILE|LIST");
    // Adds the options in Role order, so templates[i] belongs to the same role as roleOption and
    // roleNames at i. The text may hold braces and is not a SPEC yet, so nothing is checked here:
    // for the point W=12 the template fixed:{2*W}:{2*W-2} stands for fixed:24:22.
    for (std::size_t i = 0; i < roleCount; ++i) {
        sweep
            ->add_option(roleOption(static_cast<Role>(i)), options.templates[i],
                         "SPEC template of the " + std::string(roleNames[i]) + " quantizer")
            ->type_name("TEMPLATE")
            ->capture_default_str();
    }
    // Giving it changes more than the rounding: the goal then minimizes cost unless --minimize
    // says otherwise, --cost yosys becomes possible, and runSweepCommand refuses it together with
    // --scheduler.
    sweep
        ->add_option("--coefficient-format", options.coefficientFormat,
                     "SPEC template of the coefficient format: k is rounded with it before "
                     "each point's call")
        ->type_name("TEMPLATE");
    // expected(1) makes each --vary take one word, where a vector option would otherwise swallow
    // the words after it. TakeAll gathers the repeated ones in the order given, which decides the
    // variable that changes slowest. W=8..24 with R=nearest,floor gives 17 times 2, so 34 points.
    sweep
        ->add_option("--vary", options.vary,
                     "A variable of the templates: NAME=A..B[:STEP] or NAME=V1,V2,...")
        ->type_name("NAME=VALUES")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    // Zero is refused rather than read as a request for the default, which is had by leaving the
    // option out.
    sweep->add_option("-j,--jobs", options.jobs, "Worker processes; default one per core")
        ->check(CLI::Range(1u, 4096u));
    // An SNR in dB may be zero or negative, so no range is set. The number is held against
    // whichever SNR --snr picks.
    sweep->add_option("--target-snr", options.targetSnrDb, "Goal: SNR of at least DB")
        ->type_name("DB");
    sweep->add_flag("--no-overflow", options.noOverflow, "Goal: no overflow in any quantizer");
    // The help shows no captured default because there is no fixed one: the field stays empty
    // unless the option is used, and runSweepCommand then chooses by whether a coefficient format
    // was given.
    sweep
        ->add_option("--minimize", options.minimize,
                     "What the goal keeps low: bits or cost; default cost with "
                     "--coefficient-format, bits without")
        ->type_name("bits|cost")
        ->check(CLI::IsMember({"bits", "cost"}));
    // yosys needs --coefficient-format but model does not, so needs() cannot express the
    // condition; costGrid checks the pair.
    sweep
        ->add_option("--cost", options.cost,
                     "What the cost counts: model (full-adder cells) or yosys (the cells yosys "
                     "synthesizes for the point's lattice)")
        ->type_name("model|yosys")
        ->check(CLI::IsMember({"model", "yosys"}))
        ->capture_default_str();
    // The pointer is kept because --trials requires this flag and --scheduler excludes it.
    CLI::Option* noLimitCycles = sweep->add_flag(
        "--no-limit-cycles", options.noLimitCycles,
        "Goal: no zero-input limit cycle in the synthesis lattice with the point's formats");
    // From 1 to 1048576 starts (2 to the power 20). Without --no-limit-cycles the option is a
    // parse error, as no starts would be run.
    sweep
        ->add_option("--trials", options.limitCycleTrials,
                     "Random starts of the limit-cycle check; default 8")
        ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 20))
        ->needs(noLimitCycles);
    // overall is allowed without --frame and the other two are not, so that dependence is checked
    // in runSweepCommand. The names must stay in step with those sweep::snrMeasureNamed knows, or
    // one accepted here is refused later.
    sweep
        ->add_option("--snr", options.snr,
                     "The SNR of --target-snr: overall, segmental or worst-frame (with --frame)")
        ->type_name("MEASURE")
        ->check(CLI::IsMember({"overall", "segmental", "worst-frame"}))
        ->capture_default_str();
    // A text and not a number, because a time becomes samples only with a sample rate, which may
    // come from the data file: 20ms at 16000 Hz is 320 samples.
    sweep
        ->add_option("--frame", options.frame,
                     "Framewise: -k has one row of coefficients per frame of N samples or a "
                     "time (20ms)")
        ->type_name("N");
    // Without it the hop equals the frame length, so frames follow one another without overlap.
    sweep->add_option("--hop", options.hop, "Samples (or a time) from one frame to the next")
        ->type_name("H")
        ->needs("--frame");
    sweep
        ->add_option("--reference", options.reference,
                     "Measure Y against this signal (X's shape; e.g. the original speech of an "
                     "LPC round trip) instead of the exact run")
        ->type_name("FILE");
    // Wins over the rate read from a sound file. Zero and negative rates are refused here, before
    // any time is turned into samples.
    sweep
        ->add_option("--rate", options.sampleRate,
                     "Sample rate of X in Hz for lengths in time; default a WAV file's")
        ->type_name("HZ")
        ->check(CLI::PositiveNumber);
    // --scheduler excludes this flag, so bisection runs in local workers. The --vary texts are not
    // parsed yet at this stage, so the parser does not judge how many variables there are.
    sweep->add_flag("--bisect", options.bisect,
                    "Bisect for the goal instead of running every point (one variable)");
    // When left out, the field stays empty and the table is the only result written.
    sweep
        ->add_option("-o,--out", options.outDirectory,
                     "Write sweep.csv, sweep.json and report.html into DIR")
        ->type_name("DIR");
    // Progress appears only when this is off, stderr is a terminal and options.progressOnTerminal
    // is set.
    sweep->add_flag("-q,--quiet", options.quiet, "No progress display");
    // CLI11 makes an exclusion mutual, so the order on the command line does not matter. The other
    // combinations not run on a cluster (--coefficient-format, --frame and --reference) are
    // refused in runSweepCommand, each with a message of its own.
    sweep
        ->add_option("--scheduler", options.scheduler,
                     "Run the points on the Dask cluster of this scheduler, through the "
                     "Python package (tcp://HOST:PORT)")
        ->type_name("ADDRESS")
        ->excludes("--bisect")
        ->excludes(noLimitCycles);
    // From a millisecond to a day; a wait of zero is refused.
    sweep
        ->add_option("--scheduler-timeout", options.schedulerTimeoutSeconds,
                     "How long to wait for the scheduler of --scheduler; default 30")
        ->type_name("SECONDS")
        ->check(CLI::Range(0.001, 86400.0))
        ->needs("--scheduler");
    // The name is validated before the setter runs, so the setter can dereference its lookup. The
    // default named there is only help text: without the option, options.structure keeps the value
    // it had before parsing.
    addStructureOption(*sweep, options.structure,
                       "The lattice every point runs: analysis or synthesis (the all-pole "
                       "decoder; see `tarvolin filter --help`)");
    // Replaces only the library that runs the points; the synthesis library for --no-limit-cycles
    // is loaded without regard to it.
    sweep
        ->add_option("--plugin", options.plugin,
                     "The plug-in library to load; default: the one of --structure")
        ->type_name("PATH");
    return sweep;
}

}  // namespace tarvolin::cli
