// `tarvolin filter`: one run of the plug-in on the user's inputs.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include "output_files.h"
#include "roles.h"

namespace tarvolin::cli {

inline constexpr int exitPluginError = 1;  // the plug-in's own message
inline constexpr int exitUsageError = 2;   // the command line or an input is wrong

// The precision of the exact reference run of --compare.
inline constexpr unsigned compareReferencePrecision = 256;

struct FilterOptions {
    std::string coefficients;
    std::string data;
    std::optional<std::string> states;  // default: zeros of the right size
    std::array<std::string, roleCount> quantizers = {"exact", "exact", "exact",
                                                     "exact", "exact", "exact"};
    int outputs = 2;
    std::optional<std::string> outDirectory;
    FileFormat format = FileFormat::npy;
    bool stats = false;
    bool compare = false;
    std::optional<std::string> plugin;  // default: the plug-in installed with the host
    // Filter frame by frame: -k holds one row of coefficients per frame of this
    // many samples, and each frame is one call that starts from the states the
    // previous one ended with.
    std::optional<std::size_t> frame;
};

// Runs the plug-in and reports on `out`; errors go to `err`. Returns the exit
// status. Nothing is written to the output directory unless everything succeeded.
int runFilter(const FilterOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tarvolin::cli
