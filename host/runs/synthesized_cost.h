// The sweep's cost counted by yosys: the cells of the lattice generated for
// each point's formats (sweep.h, costPoints).
#pragma once

#include "tarvolin/host/sweep.h"

namespace tarvolin::sweep {

void synthesizeCosts(SweepPlan& plan, const LatticeShape& shape, const CostOptions& options);

}  // namespace tarvolin::sweep
