// The command line of `tarvolin limit-cycles`.
#pragma once

#include <CLI/CLI.hpp>

#include "limit_cycles_command.h"

namespace tarvolin::cli {

CLI::App* addLimitCyclesCommand(CLI::App& app, LimitCyclesOptions& options);

}  // namespace tarvolin::cli
