// "Did you mean": the option or subcommand most like a word the command does
// not know.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolin::cli {

// The name of `names` nearest to `word` in edit distance, if one is near
// enough to have been meant.
std::optional<std::string> nearestName(std::string_view word,
                                       const std::vector<std::string>& names);

// The first word of argv[first ..] that looks like an option and is none of
// `subcommand`'s, as "unknown option --sun (did you mean --sum?)".
std::optional<std::string> unknownOptionMessage(const CLI::App& subcommand, int first, int argc,
                                                char** argv);

}  // namespace tarvolin::cli
