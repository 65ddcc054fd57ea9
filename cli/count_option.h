// The check of an option that takes a count (a frame length, a hop, a block
// size, a limit), whose message says the allowed values in words instead of
// CLI11's numeric range of a double, and which refuses a negative count that
// an unsigned option would otherwise take modulo 2^64.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace tarvolin::cli {

// A whole number written in decimal digits, at least `minimum` (0 or 1), of
// the things `what` names ("samples", "events").
inline CLI::Validator countCheck(int minimum, const std::string& what) {
    return CLI::Validator(
        [minimum, what](std::string& text) -> std::string {
            const bool digits =
                !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
            const bool zero = digits && text.find_first_not_of('0') == std::string::npos;
            if (!digits || (zero && minimum > 0)) {
                return "\"" + text + "\" is not a count of " + what + ": give a whole number, " +
                       std::to_string(minimum) + " or more";
            }
            return {};
        },
        "", "count of " + what);
}

inline CLI::Validator sampleCountCheck() {
    return countCheck(1, "samples");
}

}  // namespace tarvolin::cli
