// The command line of `tarvolin rtl`.
#pragma once

#include <CLI/CLI.hpp>

#include "rtl_command.h"

namespace tarvolin::cli {

// Adds the subcommand and its options to `app`; they fill `options`.
CLI::App* addRtlCommand(CLI::App& app, RtlOptions& options);

}  // namespace tarvolin::cli
