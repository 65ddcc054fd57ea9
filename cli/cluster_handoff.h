// `tarvolin sweep --scheduler ADDRESS`: the points on a Dask cluster, run by
// the tarvolin Python package (tarvolin._cluster_sweep) with the same engine.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "tarvolin/host/lattice_call.h"
#include "tarvolin/host/structures.h"
#include "tarvolin/host/sweep.h"

namespace tarvolin::cli {

// What the cluster gave: the result, or the exit status of a run that failed
// once the interpreter said on stderr why, in one line.
struct ClusterOutcome {
    std::optional<sweep::SweepResult> result;
    int failureStatus = 0;  // 1: a point or the cluster failed; 2: no scheduler
};

// Writes the inputs, the structure, the points' SPECs and their names into a private
// directory, runs /usr/bin/python3 (or $TARVOLIN_PYTHON) -m
// tarvolin._cluster_sweep on them, waiting `timeoutSeconds` for the scheduler,
// and reads the measures back.
ClusterOutcome runOnScheduler(const std::string& address, double timeoutSeconds,
                              const sweep::SweepPlan& plan, const LatticeInputs& inputs,
                              const sweep::Goal& goal, Structure structure, std::ostream& err);

}  // namespace tarvolin::cli
