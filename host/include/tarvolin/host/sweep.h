// Design sweeps: one whole plug-in call per point of a grid of quantizer SPECs,
// each measured against one exact reference of the same inputs.
//
// A point starts from fresh quantizer objects and the number library's initial
// defaults, so its result never depends on which points ran before it, nor in
// which process; the points run in worker processes (worker_pool.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tarvolin/host/arrays.h"
#include "tarvolin/host/lattice_call.h"
#include "tarvolin/host/loader.h"
#include "tarvolin/host/roles.h"
#include "tarvolin/host/sweep_grid.h"
#include "tarvolin/platform/quantizer.h"

namespace tarvolin::sweep {

// The six quantizer inputs of a call, in the plug-in's order: q4, q5, q6,
// multiplicand, product, sum.
inline constexpr std::size_t sweepRoles = roleCount;
using RoleTexts = std::array<std::string, sweepRoles>;

// Every quantizer exact at this precision gives the reference.
inline constexpr unsigned referencePrecision = 256;

struct SweepPoint {
    std::vector<std::string> values;  // the variables' values
    RoleTexts specs;                  // the expanded templates
    RoleTexts described;              // each role as --stats writes it: full SPEC or same:ROLE
    unsigned totalBits = 0;           // word lengths of the six roles' formats; exact adds 0
};

struct SweepPlan {
    std::vector<Variable> variables;
    std::vector<SweepPoint> points;  // in grid order (sweep_grid.h)
};

// Expands the templates (named for messages, e.g. "--product") and makes every
// point's quantizers once: a GridError names the first bad point's values and
// what is wrong with its SPEC. Nothing is run.
TARVOLIN_API SweepPlan planSweep(const RoleTexts& names, const RoleTexts& templates,
                                 const std::vector<Variable>& variables);

struct PointMeasures {
    double snrDb = 0.0;        // of Y against the reference
    double maxAbsError = 0.0;  // largest |y - reference|
    double rmsError = 0.0;
    std::array<QuantizerStats, sweepRoles> roles{};  // a same:ROLE role shows its object's
    std::uint64_t overflows = 0;                     // over the distinct quantizer objects
    std::uint64_t underflows = 0;                    // likewise
    double seconds = 0.0;                            // wall time of the point's call
};

// Y of the inputs with every quantizer exact at referencePrecision. Throws
// PluginCallError with the plug-in's message.
TARVOLIN_API HostArrayPtr computeReference(Plugin& plugin, const LatticeInputs& inputs);

// One point: fresh quantizers, the number library's initial defaults (the
// caller's are restored afterwards), one call. Throws PluginCallError with the
// plug-in's message, or saying that the SNR is not a number (a NaN in Y, or an
// infinite reference and error), which no goal could rank.
TARVOLIN_API PointMeasures evaluatePoint(Plugin& plugin, const LatticeInputs& inputs,
                                         const HostArray& reference, const SweepPoint& point);
// The same, asking for the reference only once the point's call is over, so
// that it may still be computed elsewhere while the call runs.
TARVOLIN_API PointMeasures evaluatePoint(Plugin& plugin, const LatticeInputs& inputs,
                                         const std::function<const HostArray&()>& reference,
                                         const SweepPoint& point);

// "point 3 (W=7, R=floor)", or "point 3" without variables.
TARVOLIN_API std::string pointName(const SweepPlan& plan, std::size_t point);

// The message of a failed point: "tarvolin: point 3 (W=7): " and `why` (a
// plug-in's message without its own "tarvolin: ").
TARVOLIN_API std::string pointFailure(const std::string& name, const std::string& why);

// The measures as bytes and back, to cross a process boundary: field by field,
// encodedMeasuresSize bytes, the same whatever the struct's padding held.
// A role's statistics are three counts, the seen flag as one byte, min and max.
inline constexpr std::size_t encodedMeasuresSize =
    3 * sizeof(double) + sweepRoles * (3 * sizeof(std::uint64_t) + 1 + 2 * sizeof(double)) +
    2 * sizeof(std::uint64_t) + sizeof(double);
TARVOLIN_API std::string encodeMeasures(const PointMeasures& measures);
TARVOLIN_API PointMeasures decodeMeasures(const std::string& bytes);

struct Goal {
    std::optional<double> targetSnrDb;  // SNR at least this
    bool noOverflow = false;            // and, with it, no overflow anywhere

    bool any() const { return targetSnrDb.has_value() || noOverflow; }
    bool metBy(const PointMeasures& measures) const;
};

// Of the evaluated points (point index, measures), the one meeting the goal
// with the fewest total bits, ties broken by the higher SNR, then by the
// earlier point. Returns an index into `evaluated`.
TARVOLIN_API std::optional<std::size_t> cheapest(
    const Goal& goal, const SweepPlan& plan,
    const std::vector<std::pair<std::size_t, PointMeasures>>& evaluated);

struct SweepOptions {
    unsigned jobs = 0;  // worker processes; 0: every core
    Goal goal;
    // With one variable whose points grow in total bits, search for the
    // cheapest point that meets the goal by bisection, taking the goal to be
    // met from some point on, instead of running every point.
    bool bisect = false;
    std::function<void(std::size_t done, std::size_t total)> progress;
};

struct SweepResult {
    std::vector<std::pair<std::size_t, PointMeasures>> rows;  // evaluated, in grid order
    std::optional<std::size_t> best;                          // index into rows
    bool bisected = false;
};

// Whether the plan allows bisection; otherwise `why` says why not.
TARVOLIN_API bool canBisect(const SweepPlan& plan, std::string& why);

// Runs the sweep. A point that fails ends it: PluginCallError naming the point
// and its variable values, "tarvolin: point 3 (W=7): " and evaluatePoint's reason. A bisection that
// the plan does not allow is a GridError.
TARVOLIN_API SweepResult runSweep(Plugin& plugin, const LatticeInputs& inputs,
                                  const SweepPlan& plan, const SweepOptions& options);

}  // namespace tarvolin::sweep
