// The `lpc` and `convert` subcommands of the tarvolin command: their options,
// help text and run.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <ostream>
#include <string>

#include "convert_command.h"
#include "lpc_command.h"

namespace tarvolin::cli {

struct LpcSubcommands {
    CLI::App* lpc = nullptr;
    CLI::App* convert = nullptr;
    LpcOptions lpcOptions;
    ConvertOptions convertOptions;
    std::string lpcFormat = "npy";
    std::string convertFormat = "npy";
};

// Adds both subcommands to `app`; `commands` must outlive the parse.
void addLpcSubcommands(CLI::App& app, LpcSubcommands& commands);

// After the parse: runs whichever of the two was given and returns its exit
// status, or nothing when neither was.
std::optional<int> runLpcSubcommands(LpcSubcommands& commands, std::ostream& out,
                                     std::ostream& err);

// Help text for the command's overview: one example of each.
extern const char* const lpcExamples;

}  // namespace tarvolin::cli
