// `tarvolin sweep --scheduler ADDRESS`: the points on a Dask cluster, run by
// the tarvolin Python package (tarvolin._cluster_sweep) with the same engine.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "tarvolin/host/lattice_call.h"
#include "tarvolin/host/sweep.h"

namespace tarvolin::cli {

// Writes the inputs and the points' SPECs into a private directory, runs
// /usr/bin/python3 (or $TARVOLIN_PYTHON) -m tarvolin._cluster_sweep on them and
// reads the measures back. Nothing, once the interpreter said on stderr why
// (a point's plug-in message, an unreachable cluster).
std::optional<sweep::SweepResult> runOnScheduler(const std::string& address,
                                                 const sweep::SweepPlan& plan,
                                                 const LatticeInputs& inputs,
                                                 const sweep::Goal& goal, std::ostream& err);

}  // namespace tarvolin::cli
