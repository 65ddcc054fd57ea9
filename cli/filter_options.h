// The command line of `tarvolin filter`: its options, its help text and the
// choices its words make.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "filter_command.h"

namespace tarvolin::cli {

// What the parse fills: the options, and the words that name a choice, which
// filterOptions turns into it.
struct FilterCommandLine {
    FilterOptions options;
    std::string format = "npy";
    std::string wavSubtype = "float";
    std::string stdinFormat = "detect";
    bool quiet = false;
};

// Adds the subcommand and its options to `app`; `line` must outlive the parse.
CLI::App* addFilterCommand(CLI::App& app, FilterCommandLine& line);

// After the parse: the options of the run, with argv as the report's command line.
FilterOptions filterOptions(const FilterCommandLine& line, int argc, char** argv);

// The filter's help beyond its options, which the command's own help repeats.
std::string filterFooter();

}  // namespace tarvolin::cli
