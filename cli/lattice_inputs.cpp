/*
 * Loads what a call of the plug-in needs and turns what goes wrong on the way into a UsageError
 * worded for the command line. loadLatticeInputs reads the coefficients and X before the states,
 * because the default ZI takes its rows from the first and its columns from the second. The
 * reference is checked against an X that is already loaded.
 */
#include "lattice_inputs.h"

#include <new>

#include "array_view.h"
#include "numeric_input.h"
#include "tarvolin/host/error.h"
#include "usage_error.h"

namespace tarvolin::cli {

LatticeInputs loadLatticeInputs(const std::string& coefficients, const std::string& data,
                                const std::optional<std::string>& states, bool framewise,
                                std::optional<int>* sampleRate) {
    LatticeInputs inputs;
    inputs.coefficients = loadNumericInput("--coefficients", coefficients).array;
    NumericInput x = loadNumericInput("--data", data);
    inputs.data = std::move(x.array);
    if (sampleRate != nullptr) *sampleRate = x.sampleRate;
    if (states) {
        inputs.states = loadNumericInput("--states", *states).array;
    } else {
        // Ten coefficients give 11 rows of states; framewise, a 50x10 array gives 11 as well,
        // since only the length of a row counts.
        const HostArray& k = *inputs.coefficients;
        inputs.states = defaultStates((framewise ? haGetN(&k) : elementCount(k)) + 1,
                                      haGetN(inputs.data.get()));
    }
    // Comes after the states, so a --states that cannot be read is reported before an empty X.
    requireSamples("--data", data, *inputs.data);
    return inputs;
}

HostArrayPtr loadReference(const std::string& path, const HostArray& x) {
    HostArrayPtr reference = loadNumericInput("--reference", path).array;
    // The count alone would let 200x1 pass for 100x2, so the rows are compared too.
    if (elementCount(*reference) != elementCount(x) ||
        dimensionsOf(*reference).front() != dimensionsOf(x).front()) {
        throw UsageError("--reference " + path + ": " + dimensionsText(*reference) +
                         " values, but Y has X's shape, " + dimensionsText(x));
    }
    return reference;
}

void requireSamples(const std::string& option, const std::string& value, const HostArray& data) {
    if (elementCount(data) != 0) return;
    throw UsageError(option + ": " + (value == "-" ? std::string("standard input") : value) +
                     ": no samples");
}

HostArrayPtr defaultStates(std::size_t rows, std::size_t channels) {
    const std::string zi = "--states: the default ZI, " + std::to_string(rows) + "x" +
                           std::to_string(channels) + " zeros, ";
    try {
        return makeArray({rows, channels}, false);
    } catch (const std::bad_alloc&) {
        // Caught apart from HostError because here the user has a way out: passing ZI explicitly.
        throw UsageError(zi + "is too large to allocate; give ZI with --states");
    } catch (const HostError& error) {
        throw UsageError(zi + "cannot be made: " + error.what());
    }
}

Plugin loadPlugin(const std::optional<std::string>& path, Structure structure) {
    try {
        // value_or evaluates its argument first, so the default path is worked out even when
        // `path` is given.
        return Plugin(path.value_or(defaultPluginPath(structure)));
    } catch (const PluginLoadError& error) {
        // The message names the structure unless it is the default one.
        const std::string which =
            structure == Structure::analysis ? "" : std::string(structureName(structure)) + " ";
        throw UsageError(std::string(path ? "--plugin: " : "") + "cannot load the " + which +
                         "plug-in: " + error.what());
    }
}

}  // namespace tarvolin::cli
