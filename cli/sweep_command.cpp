/*
 * Carries one sweep from parsed options to table and files. Templates and variables become a plan
 * of points, the inputs are loaded, the points get their costs, and then they run in local workers
 * or on a Dask cluster. Both ways end in the same SweepResult, and one SweepReport built from it
 * feeds the table, the CSV, the JSON and the page. Refusals travel as exceptions and become a
 * message and an exit status at the end of runSweepCommand.
 */
#include "sweep_command.h"

#include <unistd.h>

#include <fstream>
#include <optional>

#include "array_view.h"
#include "cluster_handoff.h"
#include "filter_command.h"
#include "frame_lengths.h"
#include "interrupt_signal.h"
#include "lattice_inputs.h"
#include "limit_cycles_command.h"
#include "output_files.h"
#include "progress_meter.h"
#include "sweep_page.h"
#include "sweep_report.h"
#include "tarvolin/host/framewise.h"
#include "tarvolin/host/lattice_area.h"
#include "tarvolin/host/quantizer_set.h"
#include "tarvolin/host/sweep.h"
#include "usage_error.h"

namespace tarvolin::cli {
namespace {

// The stream is closed before the test because buffered text may be written only then. A failed
// open also leaves the stream in a failed state, so the one check covers opening, writing and
// closing.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    file.close();
    if (!file) throw UsageError(path + ": cannot write");
}

// Variables keep the order of the --vary options. A GridError is not caught here; runSweepCommand
// reports it as a usage error.
sweep::SweepPlan plan(const SweepCommandOptions& options) {
    std::vector<sweep::Variable> variables;
    for (const std::string& text : options.vary) variables.push_back(sweep::parseVariable(text));
    sweep::RoleTexts names;
    sweep::RoleTexts templates;
    for (std::size_t role = 0; role < roleCount; ++role) {
        names[role] = roleOption(static_cast<Role>(role));
        templates[role] = options.templates[role];
    }
    sweep::CoefficientTemplate coefficients;
    if (options.coefficientFormat) {
        coefficients = sweep::NamedTemplate{"--coefficient-format", *options.coefficientFormat};
    }
    return sweep::planSweep(names, templates, variables, coefficients);
}

// A grid's error as the command says it: a variable by its --vary.
std::string gridMessage(const sweep::GridError& error) {
    if (error.variable().empty()) return error.what();
    return "--vary " + error.given() + ": " + error.what();
}

// The parser admits only these three names, so the throw serves callers that fill the options
// themselves.
sweep::SnrMeasure snrMeasure(const std::string& text) {
    if (auto measure = sweep::snrMeasureNamed(text)) return *measure;
    throw UsageError("--snr " + text + ": give overall, segmental or worst-frame");
}

// The points' costs; with yosys before anything runs, so that a refused point
// or a missing yosys ends the sweep as a usage error.
void costGrid(sweep::SweepPlan& grid, const SweepCommandOptions& options,
              const LatticeShape& shape) {
    sweep::CostOptions cost{sweep::costKindNamed(options.cost).value_or(sweep::CostKind::model),
                            options.structure, options.jobs};
    if (cost.kind == sweep::CostKind::yosys && !options.coefficientFormat) {
        throw UsageError(
            "--cost yosys needs --coefficient-format: the hardware multiplies by the "
            "coefficients' codes, so they need a fixed-point format");
    }
    try {
        sweep::costPoints(grid, shape, cost);
    } catch (const sweep::GridError& error) {
        // Rethrown so that the message names --cost yosys; left as a GridError it would be
        // reported through gridMessage instead.
        throw UsageError("--cost yosys: " + std::string(error.what()));
    } catch (const rtl::YosysMissing& error) {
        throw UsageError("--cost yosys: " + std::string(error.what()) +
                         "; --cost model needs nothing");
    }
}

}  // namespace

// Returns 0, exitUsageError for refused options or inputs, exitPluginError for a failed plug-in
// call or area count, or the status a failed cluster run gives. The option and input checks stand
// before the first point runs.
int runSweepCommand(const SweepCommandOptions& options, std::ostream& out, std::ostream& err) {
    try {
        sweep::SweepPlan grid = plan(options);
        std::optional<int> soundRate;
        LatticeInputs inputs = loadLatticeInputs(options.coefficients, options.data, options.states,
                                                 options.frame.has_value(), &soundRate);
        // --rate wins over the file's rate. It may stay empty, since only lengths given in time
        // need one.
        std::optional<double> rate = options.sampleRate;
        if (!rate && soundRate) rate = *soundRate;
        const std::optional<FrameLengths> framing =
            resolveFrameLengths(options.frame, options.hop, rate);
        if (!framing && !isVector(*inputs.coefficients)) {
            // The plug-in would read a matrix as one long lattice, column after column.
            throw UsageError("--coefficients: a matrix of " + dimensionsText(*inputs.coefficients) +
                             " coefficients needs --frame N (one row per frame, as `tarvolin lpc "
                             "--frame` writes them); without it sweep takes one set (a vector)");
        }
        // Refused before costGrid, which may start yosys for the grid.
        if (options.scheduler && options.coefficientFormat) {
            throw UsageError("--coefficient-format: not yet on a cluster (--scheduler)");
        }
        costGrid(
            grid, options,
            latticeShape(*inputs.coefficients, *inputs.data, *inputs.states, framing.has_value()));
        sweep::SweepOptions run;
        run.jobs = options.jobs;
        run.goal = {options.targetSnrDb, options.noOverflow, options.noLimitCycles,
                    snrMeasure(options.snr)};
        // An explicit --minimize wins, so --minimize bits holds even with a coefficient format.
        const bool byCost =
            options.minimize ? *options.minimize == "cost" : options.coefficientFormat.has_value();
        run.goal.minimize = byCost ? sweep::Minimize::cost : sweep::Minimize::bits;
        if (run.goal.snr != sweep::SnrMeasure::overall && !framing) {
            throw UsageError("--snr " + options.snr + ": frames are measured only with --frame");
        }
        if (framing && options.scheduler) {
            throw UsageError(
                "--scheduler: a framewise sweep runs in local workers (-j), not on a "
                "cluster yet");
        }
        run.bisect = options.bisect;
        // The points run by hop, not by frame length, because row i of the coefficients serves
        // samples i*H to (i+1)*H-1. With a frame of 480 and a hop of 320, row 2 serves samples 640
        // to 959. The frame length goes only into the report.
        if (framing) run.frame = framing->hop;
        // Declared outside the branch because run.reference only borrows the array, which must
        // live until runSweep returns.
        HostArrayPtr reference;
        if (options.reference) {
            if (options.scheduler) {
                throw UsageError(
                    "--scheduler: a sweep against --reference runs in local "
                    "workers (-j), not on a cluster yet");
            }
            reference = loadReference(*options.reference, *inputs.data);
            run.reference = reference.get();
        }
        Plugin plugin = loadPlugin(options.plugin, options.structure);
        // A second library, loaded for the synthesis structure even when the points run analysis
        // or --plugin names another. run.limitCycles points into this optional, so it must not be
        // reset before the sweep ends.
        std::optional<Plugin> synthesis;
        if (options.noLimitCycles)
            synthesis.emplace(loadPlugin(std::nullopt, Structure::synthesis));
        if (synthesis) run.limitCycles = {{&*synthesis, options.limitCycleTrials}};
        if (framing) {
            try {
                checkFrames(*inputs.coefficients, *inputs.data, framing->hop);
            } catch (const FramingError& error) {
                throw UsageError(std::string("--frame: ") + error.what());
            }
        }
        sweep::SweepResult result;
        if (options.scheduler) {
            ClusterOutcome onCluster =
                runOnScheduler(*options.scheduler, options.schedulerTimeoutSeconds, grid, inputs,
                               run.goal, options.structure, err);
            // Without a result there is nothing to report, so neither table nor files are written.
            if (!onCluster.result) return onCluster.failureStatus;
            result = std::move(*onCluster.result);
        } else {
            try {
                std::optional<ProgressMeter> meter;
                if (options.progressOnTerminal && !options.quiet && ::isatty(STDERR_FILENO) == 1) {
                    meter.emplace(err, "points");
                    // run outlives meter, so this callback must not be called once the enclosing
                    // block has ended.
                    run.progress = [&meter](std::size_t done, std::size_t total) {
                        meter->update(done, total);
                    };
                }
                result = sweep::runSweep(plugin, inputs, grid, run);
            } catch (const PluginCallError& error) {
                // Ctrl-C reaches the workers too and ends their calls.
                throwIfInterrupted();
                err << error.what() << '\n';
                return exitPluginError;
            }
        }
        // Stands before the report, so an interrupted sweep prints no table and writes no files.
        throwIfInterrupted();
        // Holds only what all points share; the quantizer options differ from point to point and
        // are not part of it.
        std::string filter = "tarvolin filter ";
        if (options.structure != Structure::analysis) {
            filter += "--structure " + std::string(structureName(options.structure)) + " ";
        }
        filter += "-k " + shellWord(options.coefficients) + " -x " + shellWord(options.data);
        if (options.states) filter += " -z " + shellWord(*options.states);
        if (framing) {
            // Lengths go out in samples even when given as times, so the line needs no --rate:
            // 30ms and 20ms at 16000 Hz give --frame 480 --hop 320. An equal hop is left out,
            // being the default.
            filter += " --frame " + std::to_string(framing->frame);
            if (framing->hop != framing->frame) filter += " --hop " + std::to_string(framing->hop);
        }
        SweepReport report{grid, result, run.goal, options.structure, filter, framing};
        if (options.outDirectory) {
            // The three texts are complete before writeFilesWhole starts, so a failure while
            // building one leaves the directory untouched.
            std::string csv = sweepCsv(report);
            std::string json = sweepJson(report);
            std::string page = sweepPage(report);
            writeFilesWhole(
                *options.outDirectory,
                {{"sweep.csv", [&](const std::string& path) { writeText(path, csv); }},
                 {"sweep.json", [&](const std::string& path) { writeText(path, json); }},
                 {"report.html", [&](const std::string& path) { writeText(path, page); }}});
        }
        // Printed last: if a file cannot be written, the UsageError skips the table and the status
        // tells of the failure.
        out << formatSweepTable(report);
        return 0;
    } catch (const sweep::GridError& error) {
        err << "tarvolin: " << gridMessage(error) << '\n';
        return exitUsageError;
    } catch (const rtl::AreaError& error) {
        // costGrid has already turned a missing yosys into a usage error; other area failures end
        // here with exitPluginError.
        err << "tarvolin: --cost yosys: " << error.what() << '\n';
        return exitPluginError;
    } catch (const UsageError& error) {
        err << "tarvolin: " << error.what() << '\n';
        return exitUsageError;
    }
}

}  // namespace tarvolin::cli
