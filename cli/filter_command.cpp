#include "filter_command.h"

#include <utility>
#include <vector>

#include "array_view.h"
#include "error_metrics.h"
#include "numeric_input.h"
#include "output_print.h"
#include "quantizer_set.h"
#include "stats_report.h"
#include "tarvolin/host/framewise.h"
#include "tarvolin/host/loader.h"
#include "usage_error.h"

namespace tarvolin::cli {
namespace {

constexpr const char* outputStems[] = {"y", "states", "counts"};

struct NumericInputs {
    HostArrayPtr coefficients;
    HostArrayPtr data;
    HostArrayPtr states;
};

NumericInputs loadInputs(const FilterOptions& options) {
    NumericInputs inputs;
    inputs.coefficients = loadNumericInput("--coefficients", options.coefficients);
    inputs.data = loadNumericInput("--data", options.data);
    if (options.states) {
        inputs.states = loadNumericInput("--states", *options.states);
    } else {
        // One more state than there are coefficients (per frame: per row), one
        // column per channel.
        const std::size_t order =
            options.frame ? haGetN(inputs.coefficients.get()) : elementCount(*inputs.coefficients);
        inputs.states = makeArray({order + 1, haGetN(inputs.data.get())}, false);
    }
    return inputs;
}

Plugin loadPlugin(const FilterOptions& options) {
    try {
        return Plugin(options.plugin.value_or(defaultPluginPath()));
    } catch (const PluginLoadError& error) {
        throw UsageError(std::string(options.plugin ? "--plugin: " : "") +
                         "cannot load the plug-in: " + error.what());
    }
}

std::vector<HostArrayPtr> callPlugin(Plugin& plugin, const FilterOptions& options,
                                     const NumericInputs& numeric, const QuantizerSet& set) {
    std::vector<const HostArray*> inputs = {numeric.coefficients.get(), numeric.data.get(),
                                            numeric.states.get()};
    inputs.insert(inputs.end(), set.inputs.begin(), set.inputs.end());
    if (!options.frame) return plugin.call(options.outputs, inputs);
    try {
        return callFramewise(plugin, options.outputs, inputs, *options.frame);
    } catch (const FramingError& error) {
        throw UsageError(std::string("--frame: ") + error.what());
    }
}

std::vector<NamedOutput> named(const std::vector<HostArrayPtr>& outputs) {
    std::vector<NamedOutput> result;
    for (std::size_t i = 0; i < outputs.size() && i < std::size(outputStems); ++i) {
        result.push_back({outputStems[i], outputs[i].get()});
    }
    return result;
}

}  // namespace

int runFilter(const FilterOptions& options, std::ostream& out, std::ostream& err) {
    try {
        QuantizerSet quantizers = buildQuantizers(options.quantizers);
        NumericInputs inputs = loadInputs(options);
        Plugin plugin = loadPlugin(options);

        std::vector<HostArrayPtr> outputs;
        std::vector<HostArrayPtr> reference;
        try {
            outputs = callPlugin(plugin, options, inputs, quantizers);
            if (options.compare) {
                QuantizerSet exact = exactQuantizers(compareReferencePrecision);
                reference = callPlugin(plugin, options, inputs, exact);
            }
        } catch (const PluginCallError& error) {
            err << error.what() << '\n';
            return exitPluginError;
        }

        if (options.outDirectory) {
            writeOutputs(*options.outDirectory, named(outputs), options.format);
        } else {
            for (const NamedOutput& output : named(outputs)) {
                out << formatOutput(output.stem, *output.array);
            }
        }
        if (options.stats) out << formatStats(quantizers);
        if (options.compare) {
            out << formatMetrics(measureError(*outputs.front(), *reference.front()),
                                 compareReferencePrecision);
        }
        return 0;
    } catch (const UsageError& error) {
        err << "tarvolin: " << error.what() << '\n';
        return exitUsageError;
    }
}

}  // namespace tarvolin::cli
