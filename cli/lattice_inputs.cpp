#include "lattice_inputs.h"

#include "array_view.h"
#include "numeric_input.h"
#include "usage_error.h"

namespace tarvolin::cli {

LatticeInputs loadLatticeInputs(const std::string& coefficients, const std::string& data,
                                const std::optional<std::string>& states) {
    LatticeInputs inputs;
    inputs.coefficients = loadNumericInput("--coefficients", coefficients);
    inputs.data = loadNumericInput("--data", data);
    if (states) {
        inputs.states = loadNumericInput("--states", *states);
    } else {
        inputs.states =
            makeArray({elementCount(*inputs.coefficients) + 1, haGetN(inputs.data.get())}, false);
    }
    return inputs;
}

Plugin loadPlugin(const std::optional<std::string>& path) {
    try {
        return Plugin(path.value_or(defaultPluginPath()));
    } catch (const PluginLoadError& error) {
        throw UsageError(std::string(path ? "--plugin: " : "") +
                         "cannot load the plug-in: " + error.what());
    }
}

}  // namespace tarvolin::cli
