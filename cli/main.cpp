// The tarvolin command: runs the lattice filter plug-in on files from a shell.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "filter_options.h"
#include "interrupt_signal.h"
#include "limit_cycles_cli.h"
#include "lpc_subcommands.h"
#include "man_pages.h"
#include "option_suggestions.h"
#include "rtl_cli.h"
#include "sweep_cli.h"
#include "tarvolin/version.h"
#include "vectors_command.h"

namespace {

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
  tarvolin limit-cycles -k 0.9375 --multiplicand fixed:4:3 --product fixed:4:3 \
      --sum fixed:4:3 --trials 10
  tarvolin limit-cycles --help  zero-input limit cycles of the synthesis lattice
  tarvolin rtl --help         the lattice as Verilog for fixed-point formats
  tarvolin vectors --help     test vectors and an ops trace for hardware

Linear prediction (tarvolin lpc --help, tarvolin convert --help):
)";

}  // namespace

int main(int argc, char** argv) {
    tarvolin::cli::stopOnInterrupt();
    CLI::App app("tarvolin: a lattice filter in simulated finite-precision arithmetic", "tarvolin");
    // Help on the command alone lists every subcommand and explains `filter`,
    // the one most runs use, in full; lpc, convert and sweep have their own.
    app.footer(std::string(overview) + tarvolin::cli::lpcExamples +
               "\nTest vectors for hardware:\n" + tarvolin::cli::vectorsExamples +
               tarvolin::cli::filterFooter());
    app.require_subcommand(1);
    app.set_version_flag("--version", "tarvolin " TARVOLIN_VERSION);

    tarvolin::cli::FilterCommandLine filterLine;
    CLI::App* filter = tarvolin::cli::addFilterCommand(app, filterLine);
    tarvolin::cli::LpcSubcommands lpcCommands;
    tarvolin::cli::addLpcSubcommands(app, lpcCommands);
    tarvolin::cli::SweepCommandOptions sweepOptions;
    CLI::App* sweep = tarvolin::cli::addSweepCommand(app, sweepOptions);
    tarvolin::cli::LimitCyclesOptions limitCyclesOptions;
    CLI::App* limitCycles = tarvolin::cli::addLimitCyclesCommand(app, limitCyclesOptions);
    tarvolin::cli::RtlOptions rtlOptions;
    CLI::App* rtl = tarvolin::cli::addRtlCommand(app, rtlOptions);
    tarvolin::cli::VectorsOptions vectorsOptions;
    tarvolin::cli::addVectorsCommand(app, vectorsOptions);

    // Run by the build alone, so not among the options --help lists: the
    // manual pages, from the apps just made.
    if (argc == 3 && std::string(argv[1]) == "--man-pages") {
        return tarvolin::cli::writeManPages(app, argv[2], TARVOLIN_VERSION, std::cerr);
    }

    // A first word that is no option names the subcommand; say so when it is none.
    if (argc > 1 && argv[1][0] != '-') {
        std::vector<std::string> subcommands;
        for (const CLI::App* sub : app.get_subcommands({})) subcommands.push_back(sub->get_name());
        if (std::find(subcommands.begin(), subcommands.end(), argv[1]) == subcommands.end()) {
            std::cerr << "tarvolin: unknown subcommand \"" << argv[1] << "\"";
            if (auto best = tarvolin::cli::nearestName(argv[1], subcommands)) {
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
        if (filter->parsed() || sweep->parsed() || limitCycles->parsed() || rtl->parsed() ||
            lpcCommands.lpc->parsed() || lpcCommands.convert->parsed() ||
            vectorsOptions.command->parsed()) {
            return app.exit(help);
        }
        std::cout << app.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) return app.exit(error);
        // The subcommand that was given, for its options and its help; an
        // option before any subcommand is one of the command's own.
        const CLI::App* given = filter;
        for (const CLI::App* sub : app.get_subcommands({})) {
            if (argc > 1 && sub->get_name() == argv[1]) given = sub;
        }
        const bool commandOption = argc < 2 || argv[1][0] == '-';
        std::string message = error.what();
        if (auto unknown = tarvolin::cli::unknownOptionMessage(commandOption ? app : *given,
                                                               commandOption ? 1 : 2, argc, argv)) {
            message = *unknown;
        }
        std::cerr << "tarvolin: " << message << "\nRun tarvolin "
                  << (commandOption ? "" : given->get_name() + " ") << "--help for the options.\n";
        return tarvolin::cli::exitUsageError;
    }
    try {
        if (sweep->parsed())
            return tarvolin::cli::runSweepCommand(sweepOptions, std::cout, std::cerr);
        if (limitCycles->parsed()) {
            return tarvolin::cli::runLimitCyclesCommand(limitCyclesOptions, std::cout, std::cerr);
        }
        if (rtl->parsed()) return tarvolin::cli::runRtl(rtlOptions, std::cout, std::cerr);
        if (vectorsOptions.command->parsed())
            return tarvolin::cli::runVectors(vectorsOptions, std::cout, std::cerr);
        if (auto status = tarvolin::cli::runLpcSubcommands(lpcCommands, std::cout, std::cerr)) {
            return *status;
        }
        return tarvolin::cli::runFilter(tarvolin::cli::filterOptions(filterLine, argc, argv),
                                        std::cout, std::cerr);
    } catch (const tarvolin::cli::Interrupted& interrupted) {
        std::cerr << "tarvolin: " << interrupted.what() << '\n';
        return tarvolin::cli::interruptedExitStatus();
    } catch (const std::bad_alloc&) {
        // Where the readers cannot say which input asked for it: the run as a
        // whole (its inputs' sizes, channels and outputs) needs more memory.
        std::cerr << "tarvolin: out of memory: the run needs more memory than the system grants "
                     "for inputs and outputs of these sizes\n";
        return tarvolin::cli::exitUsageError;
    } catch (const std::length_error& error) {
        // A container asked to hold more than any can (vector::max_size()).
        std::cerr << "tarvolin: out of memory: the run asks for more than any allocation can "
                     "hold ("
                  << error.what() << ")\n";
        return tarvolin::cli::exitUsageError;
    } catch (const std::exception& error) {
        // Anything else: not the user's fault, not the plug-in's message.
        std::cerr << "tarvolin: " << error.what() << '\n';
        return tarvolin::cli::exitPluginError;
    }
}
