// The check of an option that takes a count of samples (a frame length, a hop,
// a block size), whose message says the allowed values in words instead of
// CLI11's numeric range of a double.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace tarvolin::cli {

// A whole number, 1 or more, written in decimal digits.
inline CLI::Validator sampleCountCheck() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            const bool digits =
                !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
            if (!digits || text.find_first_not_of('0') == std::string::npos) {
                return "\"" + text + "\" is not a count of samples: give a whole number, 1 or more";
            }
            return {};
        },
        "", "sample count");
}

}  // namespace tarvolin::cli
