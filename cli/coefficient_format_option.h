#pragma once

namespace tarvolin::cli {

// The coefficients' format in the commands that take one: `vectors` and `rtl`
// kept their first spelling, and `--coefficient-format` is the one that every
// command (filter and sweep too, whose --coefficients names K) understands.
inline constexpr const char* coefficientFormatOptionNames = "--coefficients,--coefficient-format";

}  // namespace tarvolin::cli
