/*
 * Reads one array, splits it into sets of values, converts each set and packs the results into one
 * array that is either written to a directory or printed. Which of the two options is present
 * decides the direction, and with it the option name in messages, the width of the result and the
 * stem of the output. Bad input of any of these steps surfaces as UsageError, which ends the run
 * with a message and the usage exit code.
 */
#include "convert_command.h"

#include "filter_command.h"
#include "numeric_input.h"
#include "output_print.h"
#include "tarvolin/host/lpc.h"
#include "usage_error.h"
#include "value_sets.h"

namespace tarvolin::cli {

int runConvert(const ConvertOptions& options, std::ostream& out, std::ostream& err) {
    try {
        // Equal flags mean both options or neither, so one test refuses both cases.
        if (options.reflection.has_value() == options.polynomial.has_value()) {
            throw UsageError(
                "give either -k (reflection coefficients, to the polynomial) or "
                "-a (the polynomial, to reflection coefficients)");
        }
        const bool toPolynomial = options.reflection.has_value();
        const std::string option = toPolynomial ? "-k" : "-a";
        HostArrayPtr input =
            loadNumericInput(option, toPolynomial ? *options.reflection : *options.polynomial)
                .array;
        const ValueSets sets = readValueSets(option, *input, options.frames);

        ValueSets converted;
        for (std::size_t i = 0; i < sets.size(); ++i) {
            try {
                converted.push_back(toPolynomial ? lpc::reflectionToPolynomial(sets[i])
                                                 : lpc::polynomialToReflection(sets[i]));
            } catch (const lpc::PolynomialError& error) {
                // The row is counted from 0 and named only when each row is a set of its own.
                const std::string where = options.frames ? "row " + std::to_string(i) + ": " : "";
                throw UsageError(option + ": " + where + error.what());
            }
        }
        // Taken from the input sets, because front() may not be called on an empty list: 10
        // reflection coefficients give 11 polynomial values, and 11 give 10 back.
        const std::size_t width = sets.empty()   ? 0
                                  : toPolynomial ? sets.front().size() + 1
                                                 : sets.front().size() - 1;
        HostArrayPtr result = valueSetArray(converted, width, options.frames);
        // Holds only a pointer, so `result` must outlive the writing below.
        const NamedOutput output{toPolynomial ? "a" : "k", result.get()};
        if (options.outDirectory) {
            const std::string& read = toPolynomial ? *options.reflection : *options.polynomial;
            const std::vector<std::string> left =
                writeOutputs(*options.outDirectory, {output}, options.format, {read});
            // Files left in place are merely noted; the exit code stays 0.
            if (!left.empty())
                err << "tarvolin: " << leftInPlaceNote(*options.outDirectory, left) << '\n';
        } else {
            out << formatOutput(output.stem, *output.array);
        }
        return 0;
    } catch (const UsageError& error) {
        err << "tarvolin: " << error.what() << '\n';
        return exitUsageError;
    }
}

}  // namespace tarvolin::cli
