/*
 * Takes a limit-cycle search from the parsed options to a table on `out` and, on request, a JSON
 * file. Input is read and checked first, then the plug-in is loaded and the search run, and the
 * file is written before the table is printed. Both renderings read one LimitCyclesReport, which
 * holds references to the run's arrays, specs and results and so must not outlive them. Usage
 * errors and errors of the plug-in's calls end in different exit statuses.
 */
#include "limit_cycles_command.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "array_view.h"
#include "complex_text.h"
#include "file_io.h"
#include "file_versions.h"
#include "filter_command.h"
#include "interrupt_signal.h"
#include "lattice_inputs.h"
#include "numeric_input.h"
#include "output_files.h"
#include "progress_meter.h"
#include "tarvolin/host/quantizer_set.h"
#include "text_columns.h"
#include "usage_error.h"

namespace tarvolin::cli {
namespace {

using Json = nlohmann::ordered_json;

// Element `at` of an array: a number, or [re, im] when the array is complex.
Json element(const HostArray& array, std::size_t at) {
    // imagData is read only for a complex array; a real one gives a bare number, not a pair with a
    // zero.
    if (!haIsComplex(&array)) return array.realData[at];
    return Json::array({array.realData[at], array.imagData[at]});
}

// JSON has no infinity or NaN, so these become null just as a missing value does.
Json optionalNumber(const std::optional<double>& value) {
    return value && std::isfinite(*value) ? Json(*value) : Json(nullptr);
}

Json optionalCount(const std::optional<std::uint64_t>& value) {
    return value ? Json(*value) : Json(nullptr);
}

std::string countText(const std::optional<std::uint64_t>& value) {
    return value ? std::to_string(*value) : "-";
}

// Prefers the peak in LSBs and falls back to the plain value. Six significant digits are for
// reading only: 1234567 shows as 1.23457e+06, while the JSON gets the number unrounded. The
// longest such text, like -1.23457e+308, is 13 characters and fits the buffer.
std::string peakText(const limit_cycles::StartResult& result) {
    std::optional<double> peak = result.peakLsbs ? result.peakLsbs : result.peak;
    if (!peak) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", *peak);
    return text;
}

}  // namespace

std::string limitCyclesTable(const LimitCyclesReport& report) {
    // The lambda returns the optional itself, so any_of tests whether a peak in LSBs is present,
    // not its size: a peak of 0 LSBs still counts. One such result sets the heading for the whole
    // column.
    const bool fixedSum = std::any_of(report.results.begin(), report.results.end(),
                                      [](const auto& result) { return result.peakLsbs; });
    TextRows rows = {{"start", "outcome", "S", "P", fixedSum ? "peak LSBs" : "peak |y|"}};
    // Indexed by the outcome's enum value, so these values must stay 0, 1 and 2 in the order the
    // last line prints them: decays, limit cycle, undecided.
    std::array<std::size_t, 3> counts{};
    for (std::size_t start = 0; start < report.results.size(); ++start) {
        const limit_cycles::StartResult& result = report.results[start];
        ++counts[static_cast<std::size_t>(result.outcome)];
        rows.push_back({std::to_string(start), std::string(outcomeName(result.outcome)),
                        countText(result.startSample), countText(result.period), peakText(result)});
    }
    const std::size_t count = report.results.size();
    std::string text = "limit cycles: " + std::to_string(count) +
                       (count == 1 ? " start, " : " starts, ") + std::to_string(report.samples) +
                       " samples at most, sum " +
                       report.specs[static_cast<std::size_t>(Role::sum)] + "\n";
    text += alignColumns(rows, 0);
    text += "  decays " + std::to_string(counts[0]) + ", limit cycles " +
            std::to_string(counts[1]) + ", undecided " + std::to_string(counts[2]) + "\n";
    return text;
}

// Json is ordered_json, so the keys appear in the file in the order they are added here.
std::string limitCyclesJson(const LimitCyclesReport& report) {
    Json json;
    json["version"] = limitCyclesFileVersion;
    Json coefficients = Json::array();
    for (std::size_t i = 0; i < elementCount(report.coefficients); ++i) {
        coefficients.push_back(element(report.coefficients, i));
    }
    json["coefficients"] = coefficients;
    Json specs = Json::object();
    // The SPECs are stored as the user typed them, or as "exact" where none was given.
    for (std::size_t role = 0; role < roleCount; ++role) {
        specs[std::string(roleNames[role])] = report.specs[role];
    }
    json["specs"] = specs;
    json["samples"] = report.samples;
    json["trials"] = report.trials ? Json(*report.trials) : Json(nullptr);
    json["seed"] = report.seed ? Json(*report.seed) : Json(nullptr);
    // Starts are stored column after column, so element i of a start is at start * rows + i: with
    // 3 rows, start 2 takes elements 6, 7 and 8. This relies on the results being in the order of
    // the columns.
    const std::size_t rows = haGetDimensions(&report.starts)[0];
    Json starts = Json::array();
    for (std::size_t start = 0; start < report.results.size(); ++start) {
        const limit_cycles::StartResult& result = report.results[start];
        Json zi = Json::array();
        for (std::size_t i = 0; i < rows; ++i)
            zi.push_back(element(report.starts, start * rows + i));
        // nlohmann turns a braced list of pairs that each begin with a string into an object, so
        // this adds one object per start.
        starts.push_back({{"start", start},
                          {"zi", zi},
                          {"outcome", outcomeName(result.outcome)},
                          {"start_sample", optionalCount(result.startSample)},
                          {"period", optionalCount(result.period)},
                          {"peak", optionalNumber(result.peak)},
                          {"peak_lsbs", optionalNumber(result.peakLsbs)}});
    }
    json["starts"] = starts;
    return json.dump(2) + "\n";
}

int runLimitCyclesCommand(const LimitCyclesOptions& options, std::ostream& out, std::ostream& err) {
    try {
        // Equal flags mean both or neither were given, and either case is refused.
        if (options.states.has_value() == options.trials.has_value()) {
            throw UsageError("give the starts either with -z ZI or with --trials T, one of them");
        }
        limit_cycles::SearchSetup setup;
        // `coefficients` owns the array and setup holds just a raw pointer to it, so it has to
        // stay alive until the search and the report are done.
        HostArrayPtr coefficients = loadNumericInput("--coefficients", options.coefficients).array;
        setup.coefficients = coefficients.get();
        if (!isVector(*setup.coefficients)) {
            throw UsageError(
                "--coefficients: limit-cycles takes one set of coefficients (a "
                "vector); got " +
                dimensionsText(*setup.coefficients));
        }
        setup.specs = options.specs;
        for (std::size_t role = 0; role < roleCount; ++role) {
            setup.names[role] = roleOption(static_cast<Role>(role));
        }
        setup.samples = options.samples;
        HostArrayPtr starts;
        // sumFormat runs even with -z, where its result is not used, so that a sum format it
        // refuses is reported before the plug-in is loaded. Random starts are sized by the number
        // of coefficients and are complex when the coefficients are.
        try {
            QuantizerSpec sum = limit_cycles::sumFormat(setup);
            starts = options.states
                         ? loadNumericInput("--states", *options.states).array
                         : limit_cycles::randomStarts(
                               sum, "--sum", elementCount(*setup.coefficients), *options.trials,
                               options.seed, haIsComplex(setup.coefficients));
        } catch (const std::invalid_argument& error) {
            throw UsageError(error.what());
        }
        Plugin plugin = loadPlugin(options.plugin, Structure::synthesis);

        std::vector<limit_cycles::StartResult> results;
        try {
            // The meter lives inside the try block, so it is destroyed before a handler prints its
            // message. setup.progress refers to it and outlives it, so the callback must not be
            // used after this block.
            std::optional<ProgressMeter> meter;
            if (!options.quiet && ::isatty(STDERR_FILENO) == 1) {
                meter.emplace(err, "samples");
                setup.progress = [&meter](std::uint64_t done, std::uint64_t total) {
                    meter->update(done, total);
                };
            }
            results = limit_cycles::findLimitCycles(plugin, setup, *starts);
        } catch (const PluginCallError& error) {
            // Ctrl-C ends the call in flight.
            throwIfInterrupted();
            // Reached only when no interrupt is pending; otherwise the failed call would be
            // reported as the plug-in's error.
            err << error.what() << '\n';
            return exitPluginError;
        } catch (const std::invalid_argument& error) {
            throw UsageError(error.what());
        }
        // The search may also return normally after an interrupt, so this is checked again before
        // a file or table is produced.
        throwIfInterrupted();
        // options.seed is 0 even when --seed was not given, so the seed is reported only with
        // --trials; with -z it becomes null.
        LimitCyclesReport report{*setup.coefficients,
                                 *starts,
                                 options.specs,
                                 options.samples,
                                 options.trials,
                                 options.trials ? std::optional(options.seed) : std::nullopt,
                                 results};
        // The JSON text is complete before any writing begins. A write that throws also skips the
        // table, so stdout never shows a result whose file failed.
        if (options.outDirectory) {
            std::string json = limitCyclesJson(report);
            writeFilesWhole(*options.outDirectory,
                            {{"limit_cycles.json",
                              [&](const std::string& path) { writeFileBytes(path, json); }}});
        }
        out << limitCyclesTable(report);
        return 0;
    } catch (const UsageError& error) {
        err << "tarvolin: " << error.what() << '\n';
        return exitUsageError;
    }
}

}  // namespace tarvolin::cli
