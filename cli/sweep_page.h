// report.html: a sweep as one page to look at, SNR against hardware cost.
//
// The page stands alone (no script, style sheet or image from elsewhere; the
// plot is inline SVG): every point is a mark labelled with its variable values
// and overflows, the front of SNR against cost is joined by a line, the target
// SNR is a dashed line and the cheapest point meeting the goal is ringed; a
// table repeats the numbers, and the best point's `tarvolin filter` line can be
// pasted. Every mark carries data-point, data-cost, data-snr and
// data-overflows, the numbers as sweep.json writes them.
#pragma once

#include <string>

#include "sweep_report.h"

namespace tarvolin::cli {

std::string sweepPage(const SweepReport& report);

}  // namespace tarvolin::cli
