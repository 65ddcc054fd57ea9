// The order update shared by Levinson-Durbin and the step-up conversion.
#pragma once

#include <vector>

namespace tarvolin::lpc {

// a (a_0 = 1, order i) becomes the polynomial of order i + 1 with reflection
// coefficient k: a_j += k a_(i+1-j) for j = 1 ... i + 1, with a_(i+1) = 0 before.
inline void appendStage(std::vector<double>& a, double k) {
    const std::size_t order = a.size();  // i + 1
    a.push_back(0.0);
    for (std::size_t j = 1, mirror = order - 1; j <= mirror; ++j, --mirror) {
        const double low = a[j];
        const double high = a[mirror];
        a[j] = low + k * high;
        if (j != mirror) a[mirror] = high + k * low;
    }
    a[order] = k;
}

}  // namespace tarvolin::lpc
