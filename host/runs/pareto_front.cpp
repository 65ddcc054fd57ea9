#include "tarvolin/host/pareto_front.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <numeric>

namespace tarvolin {

std::vector<bool> paretoFront(const std::vector<CostAndQuality>& points) {
    // Cheapest first, and at one cost the best first: a point is on the front
    // when it is the best of its cost and better than everything cheaper.
    std::vector<std::size_t> order(points.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (points[a].cost != points[b].cost) return points[a].cost < points[b].cost;
        return points[a].quality > points[b].quality;
    });
    std::vector<bool> front(points.size(), false);
    double bestCheaper = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < order.size();) {
        const double cost = points[order[i]].cost;
        const double best = points[order[i]].quality;
        std::size_t end = i;
        for (; end < order.size() && points[order[end]].cost == cost; ++end) {
            if (points[order[end]].quality == best && best > bestCheaper) front[order[end]] = true;
        }
        bestCheaper = std::max(bestCheaper, best);
        i = end;
    }
    return front;
}

}  // namespace tarvolin
