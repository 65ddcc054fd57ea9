#include "sweep_cli.h"

#include "tarvolin/host/quantizer_set.h"

namespace tarvolin::cli {
namespace {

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
  fixed W, float 1+E+M, trim P, exact 0), wall time.

GOAL
  --target-snr DB (and/or --no-overflow) marks the cheapest point that meets
  it: fewest total bits, ties to the higher SNR. --no-limit-cycles also runs
  the synthesis lattice of -k in each point's formats on zero input from
  --trials T random starts (seed 0; see `tarvolin limit-cycles --help`) and
  leaves out a point where any start ends in a limit cycle: its decoder rings.
  The table's "ringing" column counts those starts. --bisect searches for it with
  a few points per round instead of running all of them; it needs one variable
  whose points grow in total bits and takes the goal to be met from some point
  on. The output says when it bisected.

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
  each role's full SPEC as --stats writes it, written whole or not at all.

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
  tarvolin sweep -k k.csv -x x.npy --vary W=8..16 --vary R=nearest,zero \
      --multiplicand 'fixed:{W}:{W-1},rounding={R}' --product 'fixed:{W}:{W-1},rounding={R}' \
      --sum 'fixed:{W}:{W-1},rounding={R}' --target-snr 40 --no-limit-cycles --trials 16
)";

}  // namespace

CLI::App* addSweepCommand(CLI::App& app, SweepCommandOptions& options) {
    CLI::App* sweep = app.add_subcommand(
        "sweep",
        "Run the plug-in over a grid of number formats and find the cheapest that will do");
    sweep->footer(sweepFooter);
    sweep
        ->add_option("-k,--coefficients", options.coefficients,
                     "Lattice coefficients: FILE or LIST")
        ->type_name("FILE|LIST")
        ->required();
    sweep->add_option("-x,--data", options.data, "Data X: FILE or LIST")
        ->type_name("FILE|LIST")
        ->required();
    sweep
        ->add_option("-z,--states", options.states,
                     "Initial states ZI: FILE or LIST; default zeros")
        ->type_name("FILE|LIST");
    for (std::size_t i = 0; i < roleCount; ++i) {
        sweep
            ->add_option(roleOption(static_cast<Role>(i)), options.templates[i],
                         "SPEC template of the " + std::string(roleNames[i]) + " quantizer")
            ->type_name("TEMPLATE")
            ->capture_default_str();
    }
    sweep
        ->add_option("--vary", options.vary,
                     "A variable of the templates: NAME=A..B[:STEP] or NAME=V1,V2,...")
        ->type_name("NAME=VALUES")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    sweep->add_option("-j,--jobs", options.jobs, "Worker processes; default one per core")
        ->check(CLI::Range(1u, 4096u));
    sweep->add_option("--target-snr", options.targetSnrDb, "Goal: SNR of at least DB")
        ->type_name("DB");
    sweep->add_flag("--no-overflow", options.noOverflow, "Goal: no overflow in any quantizer");
    CLI::Option* noLimitCycles = sweep->add_flag(
        "--no-limit-cycles", options.noLimitCycles,
        "Goal: no zero-input limit cycle in the synthesis lattice with the point's formats");
    sweep
        ->add_option("--trials", options.limitCycleTrials,
                     "Random starts of the limit-cycle check; default 8")
        ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 20))
        ->needs(noLimitCycles);
    sweep->add_flag("--bisect", options.bisect,
                    "Bisect for the goal instead of running every point (one variable)");
    sweep->add_option("-o,--out", options.outDirectory, "Write sweep.csv and sweep.json into DIR")
        ->type_name("DIR");
    sweep->add_flag("-q,--quiet", options.quiet, "No progress display");
    sweep
        ->add_option("--scheduler", options.scheduler,
                     "Run the points on the Dask cluster of this scheduler, through the "
                     "Python package (tcp://HOST:PORT)")
        ->type_name("ADDRESS")
        ->excludes("--bisect")
        ->excludes(noLimitCycles);
    sweep
        ->add_option("--scheduler-timeout", options.schedulerTimeoutSeconds,
                     "How long to wait for the scheduler of --scheduler; default 30")
        ->type_name("SECONDS")
        ->check(CLI::Range(0.001, 86400.0))
        ->needs("--scheduler");
    sweep->add_option("--plugin", options.plugin, "The plug-in library to load")->type_name("PATH");
    return sweep;
}

}  // namespace tarvolin::cli
