// `tarvolin sweep`: the plug-in over a grid of quantizer SPEC templates.
#pragma once

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tarvolin/host/roles.h"
#include "tarvolin/host/structures.h"

namespace tarvolin::cli {

struct SweepCommandOptions {
    Structure structure = Structure::analysis;  // which lattice every point runs
    std::string coefficients;
    std::string data;
    std::optional<std::string> states;
    std::array<std::string, roleCount> templates = {"exact", "exact", "exact",
                                                    "exact", "exact", "exact"};
    // A SPEC template with which k is rounded before each point's call.
    std::optional<std::string> coefficientFormat;
    std::vector<std::string> vary;  // NAME=A..B[:STEP] or NAME=V1,V2,...
    unsigned jobs = 0;              // 0: every core
    std::optional<double> targetSnrDb;
    bool noOverflow = false;
    bool bisect = false;
    // "bits" or "cost"; default cost with a coefficient format, bits without.
    std::optional<std::string> minimize;
    std::string cost = "model";        // what the cost counts: model or yosys
    bool noLimitCycles = false;        // goal: no point's decoder rings
    std::size_t limitCycleTrials = 8;  // random starts of its check
    std::optional<std::string> outDirectory;
    bool quiet = false;
    bool progressOnTerminal = true;  // false: never a progress display
    std::optional<std::string> plugin;
    std::optional<std::string> scheduler;   // a Dask scheduler's address
    double schedulerTimeoutSeconds = 30.0;  // how long to wait for it
    // Framewise: -k holds a row of coefficients per hop of X (frame_lengths.h).
    std::optional<std::string> frame;
    std::optional<std::string> hop;
    std::optional<double> sampleRate;      // for lengths in time; default X's when a sound file
    std::optional<std::string> reference;  // a signal to measure against, not the exact run
    std::string snr = "overall";           // the SNR of the goal: overall, segmental, worst-frame
};

// Runs the sweep, prints its table on `out` and writes sweep.csv, sweep.json
// and report.html with --out. Returns the exit status: 1 when a point fails (named,
// with the plug-in's message or why its SNR is no number) or the cluster cannot
// run the points, 2 for a usage or input error or a scheduler out of reach; no
// file is written on an error.
int runSweepCommand(const SweepCommandOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tarvolin::cli
