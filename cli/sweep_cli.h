// The command line of `tarvolin sweep`.
#pragma once

#include <CLI/CLI.hpp>

#include "sweep_command.h"

namespace tarvolin::cli {

// Adds the subcommand and its options to `app`; they fill `options`.
CLI::App* addSweepCommand(CLI::App& app, SweepCommandOptions& options);

}  // namespace tarvolin::cli
