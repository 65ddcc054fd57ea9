// Design sweeps: one whole plug-in call per point of a grid of quantizer SPECs,
// each measured against one exact reference of the same inputs.
//
// With a frame length, every call is framewise (framewise.h): the coefficients
// hold one row per frame, the states carried from frame to frame, and the
// frames are measured one by one as well as the whole signal.
//
// A point starts from fresh quantizer objects and the number library's initial
// defaults, so its result never depends on which points ran before it, nor in
// which process; the points run in worker processes (worker_pool.h).
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tarvolin/host/arrays.h"
#include "tarvolin/host/hardware_cost.h"
#include "tarvolin/host/lattice_call.h"
#include "tarvolin/host/limit_cycles.h"
#include "tarvolin/host/loader.h"
#include "tarvolin/host/roles.h"
#include "tarvolin/host/structures.h"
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
    // The coefficient format's expanded template and full SPEC, when k is
    // rounded before the call (coefficient_format.h).
    std::optional<std::string> coefficientSpec;
    std::string coefficientDescribed;
    unsigned totalBits = 0;  // word lengths of the formats (the coefficients' too); exact adds 0
    DatapathWords words;     // the word lengths the hardware cost reads
    HardwareCost cost;       // set by costPoints
};

// What a point's cost counts: the model's full-adder cells (hardware_cost.h),
// or the cells yosys synthesizes for the generated lattice (lattice_area.h).
enum class CostKind : std::uint8_t { model, yosys };

struct SweepPlan {
    std::vector<Variable> variables;
    std::vector<SweepPoint> points;       // in grid order (sweep_grid.h)
    CostKind costKind = CostKind::model;  // set by costPoints
};

// The template of the coefficient format and its name in messages
// ("--coefficient-format").
using CoefficientTemplate = std::optional<NamedTemplate>;

// Expands the templates (named for messages, e.g. "--product") and makes every
// point's quantizers once: a GridError names the first bad point's values and
// what is wrong with its SPEC. Nothing is run.
TARVOLIN_API SweepPlan planSweep(const RoleTexts& names, const RoleTexts& templates,
                                 const std::vector<Variable>& variables,
                                 const CoefficientTemplate& coefficients = std::nullopt);

// The kind's word, as --cost and the records write it: "model", "yosys"; and
// the kind of a word, if it is one.
TARVOLIN_API const char* costKindName(CostKind kind);
TARVOLIN_API std::optional<CostKind> costKindNamed(const std::string& name);

struct CostOptions {
    CostKind kind = CostKind::model;
    Structure structure = Structure::analysis;  // of the lattice yosys synthesizes
    unsigned jobs = 0;                          // worker processes for yosys; 0: every core
};

// Every point's hardware cost for a lattice of this shape. With yosys: the cell
// count of the lattice generated for the point's formats (its coefficient
// format; the multiplicand, product and sum; the samples in the sum format),
// each distinct design synthesized once in the workers, and remembered by the
// process for later sweeps. A point the generator refuses is a GridError naming
// the point and the role, raised before yosys runs; then rtl::YosysMissing
// without yosys, rtl::AreaError when yosys fails.
TARVOLIN_API void costPoints(SweepPlan& plan, const LatticeShape& shape,
                             const CostOptions& options = {});

struct PointMeasures {
    double snrDb = 0.0;        // of Y against the reference
    double maxAbsError = 0.0;  // largest |y - reference|
    double rmsError = 0.0;
    // Framewise only (error_metrics.h), NaN otherwise: the segmental SNR and
    // the worst active frame.
    double segmentalSnrDb = NAN;
    double worstFrameSnrDb = NAN;
    std::uint64_t worstFrame = 0;
    std::array<QuantizerStats, sweepRoles> roles{};  // a same:ROLE role shows its object's
    std::uint64_t overflows = 0;                     // over the distinct quantizer objects
    std::uint64_t underflows = 0;                    // likewise
    // With a coefficient format: its quantizer's statistics, the largest change
    // of a coefficient and whether the rounded set is stable (all |k| < 1).
    QuantizerStats coefficient{};
    double largestCoefficientChange = 0.0;
    bool coefficientsStable = true;
    double seconds = 0.0;  // wall time of the point's call
    // With a limit-cycle check: how many of its starts ring with the point's formats.
    std::optional<std::uint64_t> ringingStarts;
};

// Samples per row of framewise coefficients; 0: one call over the whole signal.
using FrameLength = std::size_t;

// Y of the inputs with every quantizer exact at referencePrecision. Throws
// PluginCallError with the plug-in's message, FramingError for coefficients
// that do not make the frames.
TARVOLIN_API HostArrayPtr computeReference(Plugin& plugin, const LatticeInputs& inputs,
                                           FrameLength frame = 0);

// One point: fresh quantizers, the number library's initial defaults (the
// caller's are restored afterwards), one call, and with `limitCycles` the
// limit-cycle check of its formats on the coefficients. Throws PluginCallError with the
// plug-in's message, or saying that the SNR is not a number (a NaN in Y, or an
// infinite reference and error), which no goal could rank.
TARVOLIN_API PointMeasures evaluatePoint(Plugin& plugin, const LatticeInputs& inputs,
                                         const HostArray& reference, const SweepPoint& point,
                                         FrameLength frame = 0,
                                         const limit_cycles::RingingCheck* limitCycles = nullptr);
// The same, asking for the reference only once the point's call is over, so
// that it may still be computed elsewhere while the call runs.
TARVOLIN_API PointMeasures evaluatePoint(Plugin& plugin, const LatticeInputs& inputs,
                                         const std::function<const HostArray&()>& reference,
                                         const SweepPoint& point, FrameLength frame = 0,
                                         const limit_cycles::RingingCheck* limitCycles = nullptr);

// "point 3 (W=7, R=floor)", or "point 3" without variables.
TARVOLIN_API std::string pointName(const SweepPlan& plan, std::size_t point);

// The message of a failed point: "tarvolin: point 3 (W=7): " and `why` (a
// plug-in's message without its own "tarvolin: ").
TARVOLIN_API std::string pointFailure(const std::string& name, const std::string& why);

// The measures as bytes and back, to cross a process boundary: field by field,
// encodedMeasuresSize bytes, the same whatever the struct's padding held.
// A role's statistics are three counts, the seen flag as one byte, min and max;
// the ringing starts a flag byte and a count; then the coefficient format's
// statistics, its largest change and the stable flag as one byte.
inline constexpr std::size_t encodedStatsSize = 3 * sizeof(std::uint64_t) + 1 + 2 * sizeof(double);
inline constexpr std::size_t encodedMeasuresSize =
    5 * sizeof(double) + sizeof(std::uint64_t) + sweepRoles * encodedStatsSize +
    2 * sizeof(std::uint64_t) + sizeof(double) + 1 + sizeof(std::uint64_t) + encodedStatsSize +
    sizeof(double) + 1;
TARVOLIN_API std::string encodeMeasures(const PointMeasures& measures);
TARVOLIN_API PointMeasures decodeMeasures(const std::string& bytes);

// Which SNR a goal reads: the whole signal's, the segmental one or the worst
// active frame's (the last two framewise only).
enum class SnrMeasure { overall, segmental, worstFrame };

TARVOLIN_API double snrOf(const PointMeasures& measures, SnrMeasure measure);

// The measure's word, as --snr and sweep.json write it: "overall",
// "segmental", "worst-frame"; and the measure of a word, if it is one.
TARVOLIN_API const char* snrMeasureName(SnrMeasure measure);
TARVOLIN_API std::optional<SnrMeasure> snrMeasureNamed(const std::string& name);

// What the goal search keeps low: the total bits, or the hardware cost.
enum class Minimize : std::uint8_t { bits, cost };

struct Goal {
    std::optional<double> targetSnrDb;  // SNR at least this
    bool noOverflow = false;            // and, with it, no overflow anywhere
    bool noLimitCycles = false;         // and no start of the limit-cycle check ringing
    SnrMeasure snr = SnrMeasure::overall;
    Minimize minimize = Minimize::bits;

    bool any() const { return targetSnrDb.has_value() || noOverflow || noLimitCycles; }
    bool metBy(const PointMeasures& measures) const;
};

// Of the evaluated points (point index, measures), the one meeting the goal
// with the fewest total bits or the lowest cost, as the goal minimizes, ties
// broken by the higher SNR (the goal's), then by the earlier point. Returns an
// index into `evaluated`.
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
    // Each point also checked for limit cycles (the goal's noLimitCycles asks
    // for it).
    std::optional<limit_cycles::RingingCheck> limitCycles = std::nullopt;
    FrameLength frame = 0;
    // Measure against this signal (Y's shape) instead of the exact run.
    const HostArray* reference = nullptr;
};

struct SweepResult {
    std::vector<std::pair<std::size_t, PointMeasures>> rows;  // evaluated, in grid order
    std::optional<std::size_t> best;                          // index into rows
    bool bisected = false;
};

// One flag per evaluated row: on the front of SNR against hardware cost
// (pareto_front.h).
TARVOLIN_API std::vector<bool> onCostFront(
    const SweepPlan& plan, const std::vector<std::pair<std::size_t, PointMeasures>>& evaluated);

// Whether the plan allows bisection for a goal that minimizes `by` (the points
// must grow in it); otherwise `why` says why not.
TARVOLIN_API bool canBisect(const SweepPlan& plan, std::string& why, Minimize by = Minimize::bits);

// Runs the sweep. A point that fails ends it: PluginCallError naming the point
// and its variable values, "tarvolin: point 3 (W=7): " and evaluatePoint's reason. A bisection that
// the plan does not allow is a GridError.
TARVOLIN_API SweepResult runSweep(Plugin& plugin, const LatticeInputs& inputs,
                                  const SweepPlan& plan, const SweepOptions& options);

}  // namespace tarvolin::sweep
