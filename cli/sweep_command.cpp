#include "sweep_command.h"

#include <unistd.h>

#include <fstream>
#include <optional>

#include "array_view.h"
#include "cluster_handoff.h"
#include "filter_command.h"
#include "interrupt_signal.h"
#include "lattice_inputs.h"
#include "limit_cycles_command.h"
#include "output_files.h"
#include "progress_meter.h"
#include "sweep_report.h"
#include "tarvolin/host/quantizer_set.h"
#include "tarvolin/host/sweep.h"
#include "usage_error.h"

namespace tarvolin::cli {
namespace {

void writeText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    file.close();
    if (!file) throw UsageError(path + ": cannot write");
}

sweep::SweepPlan plan(const SweepCommandOptions& options) {
    std::vector<sweep::Variable> variables;
    for (const std::string& text : options.vary) variables.push_back(sweep::parseVariable(text));
    sweep::RoleTexts names;
    sweep::RoleTexts templates;
    for (std::size_t role = 0; role < roleCount; ++role) {
        names[role] = roleOption(static_cast<Role>(role));
        templates[role] = options.templates[role];
    }
    return sweep::planSweep(names, templates, variables);
}

// A grid's error as the command says it: a variable by its --vary.
std::string gridMessage(const sweep::GridError& error) {
    if (error.variable().empty()) return error.what();
    return "--vary " + error.given() + ": " + error.what();
}

}  // namespace

int runSweepCommand(const SweepCommandOptions& options, std::ostream& out, std::ostream& err) {
    try {
        sweep::SweepPlan grid = plan(options);
        LatticeInputs inputs =
            loadLatticeInputs(options.coefficients, options.data, options.states);
        if (!isVector(*inputs.coefficients)) {
            // The plug-in would read a matrix as one long lattice, column after column.
            throw UsageError(
                "--coefficients: sweep takes one set of coefficients (a vector); "
                "got " +
                dimensionsText(*inputs.coefficients) +
                " (framewise coefficients, one row per frame, are filtered by "
                "`tarvolin filter --frame`; sweep does not take them yet)");
        }
        Plugin plugin = loadPlugin(options.plugin);
        std::optional<Plugin> synthesis;
        if (options.noLimitCycles) synthesis.emplace(loadSynthesisPlugin(std::nullopt));

        sweep::SweepOptions run;
        run.jobs = options.jobs;
        run.goal = {options.targetSnrDb, options.noOverflow, options.noLimitCycles};
        run.bisect = options.bisect;
        if (synthesis) run.limitCycles = {{&*synthesis, options.limitCycleTrials}};
        sweep::SweepResult result;
        if (options.scheduler) {
            ClusterOutcome onCluster = runOnScheduler(
                *options.scheduler, options.schedulerTimeoutSeconds, grid, inputs, run.goal, err);
            if (!onCluster.result) return onCluster.failureStatus;
            result = std::move(*onCluster.result);
        } else {
            try {
                std::optional<ProgressMeter> meter;
                if (options.progressOnTerminal && !options.quiet && ::isatty(STDERR_FILENO) == 1) {
                    meter.emplace(err, "points");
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
        throwIfInterrupted();
        std::string filter = "tarvolin filter -k " + shellWord(options.coefficients) + " -x " +
                             shellWord(options.data);
        if (options.states) filter += " -z " + shellWord(*options.states);
        SweepReport report{grid, result, run.goal, filter};
        if (options.outDirectory) {
            std::string csv = sweepCsv(report);
            std::string json = sweepJson(report);
            writeFilesWhole(
                *options.outDirectory,
                {{"sweep.csv", [&](const std::string& path) { writeText(path, csv); }},
                 {"sweep.json", [&](const std::string& path) { writeText(path, json); }}});
        }
        out << formatSweepTable(report);
        return 0;
    } catch (const sweep::GridError& error) {
        err << "tarvolin: " << gridMessage(error) << '\n';
        return exitUsageError;
    } catch (const UsageError& error) {
        err << "tarvolin: " << error.what() << '\n';
        return exitUsageError;
    }
}

}  // namespace tarvolin::cli
