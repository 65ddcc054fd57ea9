/*
 * Declares the limit-cycles subcommand on a CLI11 app. Its options are bound by reference to the
 * caller's LimitCyclesOptions and filled while the app parses, so that struct has to outlive the
 * parse. The parser itself enforces the ranges, the required -k and the ties between --states,
 * --trials and --seed. Coefficients, SPECs and starts go on as plain text, for the command to read
 * when it runs.
 */
#include "limit_cycles_cli.h"

#include "tarvolin/host/quantizer_set.h"

namespace tarvolin::cli {
namespace {

// A raw string, so the backslashes of the examples are printed as typed. The outcomes, JSON
// contents and exit statuses described here are set in limit_cycles_command.cpp, and a change
// there has to be made here by hand.
constexpr const char* limitCyclesFooter = R"(
WHAT IT DOES
  Runs the synthesis (all-pole) lattice of -k on zero input from each start
  for at most --samples N samples, in the formats of --multiplicand, --product
  and --sum (SPECs as `tarvolin filter --help` gives them), and says of each:
    decays       every state is zero from sample S on
    limit-cycle  the whole state vector repeats exactly from sample S with
                 period P; peak is the largest |y| over one period, in LSBs
                 of a fixed-point sum format (its value otherwise)
    undecided    no state vector repeated within N samples
  Detection compares whole state vectors bit for bit, never a threshold on y;
  the sum format's values must be doubles (fixed point up to 53 bits, float
  within double's format). Samples count from 0: S is the first sample whose
  states (before it runs) come again P samples later.

STARTS
  -z ZI        one start a column, M + 1 rows (the last passes through)
  --trials T   T random starts: every state a code of the fixed-point sum
               format, uniform over its codes, from --seed S (default 0); the
               same seed gives the same starts. Complex with complex -k.

OUTPUTS
  A table on stdout (start, outcome, S, P, peak); a progress line on stderr
  when it is a terminal (not with --quiet). With -o DIR: limit_cycles.json,
  the same per start with its ZI, written whole or not at all.

EXIT STATUS
  0 it ran, whatever the outcomes; 1 the plug-in's error; 2 a usage or input
  error.

EXAMPLES
  tarvolin limit-cycles -k 0.9375 --multiplicand fixed:4:3 --product fixed:4:3 \
      --sum fixed:4:3 -z 0.125,0
  tarvolin limit-cycles -k k.csv --multiplicand q15 --product q31 --sum q15 \
      --trials 100 --seed 1 --samples 100000 -o out
  tarvolin limit-cycles -k 0.9375,0.9375 --multiplicand fixed:5:4 --product fixed:5:4 \
      --sum fixed:5:4,overflow=wrap --trials 20
)";

}  // namespace

// No callback is attached, so parsing alone starts no search: the caller runs the command with the
// filled options. The returned pointer is owned by `app`.
CLI::App* addLimitCyclesCommand(CLI::App& app, LimitCyclesOptions& options) {
    CLI::App* command = app.add_subcommand(
        "limit-cycles",
        "Find the zero-input limit cycles of the synthesis lattice, exactly, from given or "
        "random starts");
    command->footer(limitCyclesFooter);
    command
        ->add_option("-k,--coefficients", options.coefficients,
                     "Lattice coefficients: FILE or LIST")
        ->type_name("FILE|LIST")
        ->required();
    // The index i picks the role's option, its slot in specs and its name in the help, so all
    // three must keep the order of Role. capture_default_str reads the defaults now, which is why
    // `options` must already hold them.
    for (std::size_t i = 0; i < roleCount; ++i) {
        command
            ->add_option(roleOption(static_cast<Role>(i)), options.specs[i],
                         "SPEC of the " + std::string(roleNames[i]) + " quantizer")
            ->type_name("SPEC")
            ->capture_default_str();
    }
    // Kept in a variable because --trials names it in excludes.
    CLI::Option* states =
        command->add_option("-z,--states", options.states, "Starts: ZI, one start a column")
            ->type_name("FILE|LIST");
    // The parser refuses --trials together with -z, but giving neither gets past it and is caught
    // in runLimitCyclesCommand. Both bounds are allowed: 1 to 1048576 trials.
    CLI::Option* trials = command->add_option("--trials", options.trials, "Starts: T random ones")
                              ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 20))
                              ->excludes(states);
    // A seed without --trials is a parse error, since nothing would be drawn from it.
    command->add_option("--seed", options.seed, "Seed of the random starts; default 0")
        ->needs(trials);
    // CLI::Range takes both bounds as one type, hence the explicit std::uint64_t for the 1.
    command
        ->add_option("--samples", options.samples,
                     "Samples to run from each start at most; default " +
                         std::to_string(limit_cycles::defaultSamples))
        ->type_name("N")
        ->check(CLI::Range(std::uint64_t{1}, limit_cycles::maxSamples));
    command->add_option("-o,--out", options.outDirectory, "Write limit_cycles.json into DIR")
        ->type_name("DIR");
    command->add_flag("-q,--quiet", options.quiet, "No progress display");
    command->add_option("--plugin", options.plugin, "The synthesis plug-in library to load")
        ->type_name("PATH");
    return command;
}

}  // namespace tarvolin::cli
