// What a sweep shows: the terminal table and the two result files.
//
// Every record holds the point's index, its variable values, each role's full
// SPEC as --stats writes it (so that a row can be run again by `tarvolin
// filter`), the coefficient format's, the total bits, the hardware cost, its kind and
// whether the point is on the front of SNR against cost, the SNR, the maximum
// and RMS error, the overflows and underflows over the distinct quantizers, the
// wall time, each role's calls, overflows, underflows, min and max, and the
// coefficient quantizer's with the largest change and the stability of the
// rounded coefficients.
#pragma once

#include <string>

#include <optional>

#include "frame_lengths.h"
#include "tarvolin/host/structures.h"
#include "tarvolin/host/sweep.h"

namespace tarvolin::cli {

struct SweepReport {
    const sweep::SweepPlan& plan;
    const sweep::SweepResult& result;
    const sweep::Goal& goal;
    Structure structure;        // the lattice every point ran
    std::string filterCommand;  // "tarvolin filter -k K -x X", to which a point adds its SPECs
    // Framewise: the records add the segmental SNR and the worst frame.
    std::optional<FrameLengths> framing;
};

// One line per evaluated point, then the goal's answer.
std::string formatSweepTable(const SweepReport& report);
// The text as one word of a POSIX shell command line: as it is, or quoted.
std::string shellWord(const std::string& text);
// The `tarvolin filter` options that run a point again.
std::string filterOptionsOf(const sweep::SweepPoint& point);

// What the cost counts, as the table and the page say it: "full-adder cells".
const char* costUnit(sweep::CostKind kind);

// sweep.csv: a header line, then one line per evaluated point. A SPEC with
// commas is quoted; numbers are the shortest text that reads back to the same
// double ("inf" for an infinite SNR). Framewise, segmental_snr_db,
// worst_frame, worst_frame_start (its first sample) and worst_frame_snr_db
// follow snr_db.
std::string sweepCsv(const SweepReport& report);
// sweep.json: {"version", "structure", "variables", "goal", "cost_kind",
// "filter", "bisected", "best", "points": [...]}; an infinite or NaN number is null. Framewise,
// "framing" follows "variables" and each point has the fields of the CSV's frame columns; the goal
// names its SNR.
std::string sweepJson(const SweepReport& report);

}  // namespace tarvolin::cli
