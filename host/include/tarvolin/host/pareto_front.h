// The points that no other point beats on both counts: a cost to keep low and
// a quality to keep high.
#pragma once

#include <vector>

#include "tarvolin/platform/api.h"

namespace tarvolin {

struct CostAndQuality {
    double cost = 0.0;
    double quality = 0.0;
};

// One flag per point: true when no other point has a cost no higher and a
// quality no lower, one of them strictly. Equal points are on the front
// together.
TARVOLIN_API std::vector<bool> paretoFront(const std::vector<CostAndQuality>& points);

}  // namespace tarvolin
