// `tarvolin limit-cycles`: the synthesis lattice on zero input from given or
// random starts, each until its state vector repeats exactly.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tarvolin/host/limit_cycles.h"
#include "tarvolin/host/roles.h"

namespace tarvolin::cli {

struct LimitCyclesOptions {
    std::string coefficients;
    std::array<std::string, roleCount> specs = {"exact", "exact", "exact",
                                                "exact", "exact", "exact"};
    std::optional<std::string> states;  // -z: one start a column
    std::optional<std::size_t> trials;  // random starts
    std::uint64_t seed = 0;
    std::uint64_t samples = limit_cycles::defaultSamples;
    std::optional<std::string> outDirectory;
    bool quiet = false;
    std::optional<std::string> plugin;  // the synthesis plug-in
};

// What the report shows of a search.
struct LimitCyclesReport {
    const HostArray& coefficients;
    const HostArray& starts;
    const std::array<std::string, roleCount>& specs;
    std::uint64_t samples;
    std::optional<std::size_t> trials;
    std::optional<std::uint64_t> seed;
    const std::vector<limit_cycles::StartResult>& results;
};

// The terminal's table: one line a start, then how many ended how.
std::string limitCyclesTable(const LimitCyclesReport& report);
// limit_cycles.json: {"version", "coefficients", "specs", "samples", "trials",
// "seed", "starts": [{"start", "zi", "outcome", "start_sample", "period",
// "peak", "peak_lsbs"}]}; a number that does not apply is null.
std::string limitCyclesJson(const LimitCyclesReport& report);

// Runs the search, prints the table on `out` and writes limit_cycles.json
// with --out. Returns the exit status: 0 when it ran, whatever the outcomes;
// 1 for the plug-in's error; 2 for a usage or input error, before anything is
// written.
int runLimitCyclesCommand(const LimitCyclesOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tarvolin::cli
