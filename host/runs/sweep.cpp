/*
 * Turns templates and variables into a plan of points, prices the points, measures them against a
 * reference and picks the cheapest that meets a goal. planSweep expands the grid and tries out
 * each point's quantizers, and costPoints adds the costs. runSweep then has tasks call
 * evaluatePoint, whose measures come back as bytes through encodeMeasures and decodeMeasures.
 * Costs must be in the plan before anything ranks by them, since cheapest, canBisect and
 * onCostFront only read them. A result row pairs a point's index in the plan with its measures.
 */
#include "tarvolin/host/sweep.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "background_reference.h"
#include "field_bytes.h"
#include "synthesized_cost.h"
#include "tarvolin/host/coefficient_format.h"
#include "tarvolin/host/error_metrics.h"
#include "tarvolin/host/framewise.h"
#include "tarvolin/host/pareto_front.h"
#include "tarvolin/host/quantizer_set.h"
#include "tarvolin/host/quantizer_spec.h"
#include "tarvolin/host/roles.h"
#include "tarvolin/host/worker_pool.h"
#include "tarvolin/platform/number.h"

namespace tarvolin::sweep {

namespace {

// The number library's defaults as a process starts, for the length of a scope.
class InitialNumberDefaults {
  public:
    // The initializers read both settings before the body overwrites them, so the destructor can
    // put the caller's back, also when the scope ends in an exception.
    InitialNumberDefaults()
        : precision_(number::getDefaultPrecision()),
          forced_(number::getDefaultForceMultiplePrecision()) {
        number::setDefaultPrecision(number::doublePrecision, false);
    }
    ~InitialNumberDefaults() { number::setDefaultPrecision(precision_, forced_); }
    InitialNumberDefaults(const InitialNumberDefaults&) = delete;
    InitialNumberDefaults& operator=(const InitialNumberDefaults&) = delete;

  private:
    unsigned long precision_;
    bool forced_;
};

// The point's quantizers; a GridError names the point and the role.
QuantizerSet makePointQuantizers(const RoleTexts& names, const RoleTexts& templates,
                                 const std::vector<Variable>& variables, SweepPoint& point) {
    // Empty when there are no variables; the messages then leave out their "at" part.
    std::string at = describeValues(variables, point.values);
    // For the template "a{W}" with W=8 the message reads: NAME "a{W}" at W=8 gives "a8": reason.
    // The "gives" part is dropped when expansion changed nothing.
    auto bad = [&](std::size_t role, const std::string& why) {
        std::string text = names[role] + " \"" + templates[role] + "\"";
        if (!at.empty()) text += " at " + at;
        if (point.specs[role] != templates[role]) text += " gives \"" + point.specs[role] + "\"";
        return GridError(text + ": " + why);
    };
    std::array<unsigned, sweepRoles> bits{};
    // For a role that takes over another role's quantizer, that other role. Its own entry in bits
    // then stays zero and is not to be read directly; bitsOf follows the link.
    std::array<std::optional<Role>, sweepRoles> same{};
    for (std::size_t role = 0; role < sweepRoles; ++role) {
        // Each role is tried on its own before the set is built, so that an error can be tied to
        // the one role and template it comes from.
        try {
            RoleSpec parsed = parseRoleSpec(point.specs[role]);
            same[role] = parsed.same;
            if (!parsed.same) {
                // The quantizer is dropped at once: the call is here for the exception it throws
                // on a spec that parses but cannot be built.
                makeQuantizer(parsed.spec);
                bits[role] = formatTraits(parsed.spec).bits;
            }
        } catch (const std::invalid_argument& error) {
            throw bad(role, error.what());
        }
    }
    QuantizerSet set;
    // What is wrong with the roles taken together shows only here. The error's own text knows
    // nothing of the grid, so the point is added to it.
    try {
        set = buildQuantizers(point.specs, names);
    } catch (const QuantizerSetError& error) {
        std::string text = error.what();
        throw GridError(at.empty() ? text : text + " at " + at);
    }
    // Walks from role to role until one has a format of its own. The walk ends only if the links
    // form no cycle, so it is used after buildQuantizers has accepted the set.
    auto bitsOf = [&](std::size_t role) {
        while (same[role]) role = static_cast<std::size_t>(*same[role]);
        return bits[role];
    };
    // A role that follows another counts that role's bits again: one role of 16 bits and a second
    // one the same as it add 32 to the total.
    point.totalBits = 0;
    for (std::size_t role = 0; role < sweepRoles; ++role) point.totalBits += bitsOf(role);
    point.words.multiplicand = bitsOf(static_cast<std::size_t>(Role::multiplicand));
    point.words.sum = bitsOf(static_cast<std::size_t>(Role::sum));
    return set;
}

// Y of one call, or of the framewise calls with a frame length, with these
// coefficients.
HostArrayPtr callPoint(Plugin& plugin, const HostArray* coefficients, const LatticeInputs& inputs,
                       const QuantizerInputs& quantizers, FrameLength frame) {
    const LatticeArguments arguments =
        latticeArguments(coefficients, inputs.data.get(), inputs.states.get(), quantizers);
    // A frame length of zero means one call over the whole input. Either way the result is a list
    // of arrays, of which the first is moved out as Y.
    if (frame == 0) return std::move(callLattice(plugin, 1, arguments).front());
    return std::move(callFramewise(plugin, 1, arguments, frame).front());
}

// The point's coefficient format: its full SPEC and bits; a GridError names the
// template and the point.
void makeCoefficientFormat(const NamedTemplate& coefficients,
                           const std::vector<Variable>& variables, SweepPoint& point) {
    // Needs coefficientSpec to be set, and must run once, after makePointQuantizers: that one
    // assigns totalBits while this one adds to it, so in the other order the coefficient's bits
    // would be lost.
    try {
        QuantizerSpec spec = parseQuantizerSpec(*point.coefficientSpec);
        point.coefficientDescribed = makeQuantizer(spec)->describe();
        point.words.coefficient = formatTraits(spec).bits;
        point.totalBits += point.words.coefficient;
    } catch (const std::invalid_argument& error) {
        std::string text = coefficients.name + " \"" + coefficients.text + "\"";
        std::string at = describeValues(variables, point.values);
        if (!at.empty()) text += " at " + at;
        if (*point.coefficientSpec != coefficients.text) {
            text += " gives \"" + *point.coefficientSpec + "\"";
        }
        throw GridError(text + ": " + error.what());
    }
}

// A double as a message shows it: "nan", "inf", "1.99e+192".
std::string numberText(double value) {
    // Taken out before printf sees it, since some C libraries print a NaN with its sign, as
    // "-nan".
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

}  // namespace

// The first point that cannot be built ends the planning with a GridError, so a returned plan
// holds only points whose quantizers could be made. Costs are left for costPoints to fill in.
SweepPlan planSweep(const RoleTexts& names, const RoleTexts& templates,
                    const std::vector<Variable>& variables,
                    const CoefficientTemplate& coefficients) {
    // The templates go in by role order with the coefficient's last. expandGrid returns each
    // point's specs in that same order, which the moves below rely on to tell them apart.
    std::vector<NamedTemplate> named;
    for (std::size_t role = 0; role < sweepRoles; ++role) {
        named.push_back({names[role], templates[role]});
    }
    if (coefficients) named.push_back(*coefficients);
    SweepPlan plan;
    plan.variables = variables;
    for (GridPoint& grid : expandGrid(named, variables)) {
        SweepPoint point;
        point.values = std::move(grid.values);
        std::move(grid.specs.begin(), grid.specs.begin() + sweepRoles, point.specs.begin());
        if (coefficients) point.coefficientSpec = std::move(grid.specs.back());
        QuantizerSet set = makePointQuantizers(names, templates, variables, point);
        if (coefficients) makeCoefficientFormat(*coefficients, variables, point);
        for (std::size_t role = 0; role < sweepRoles; ++role) {
            // A role that follows another is shown by that role's name instead of repeating its
            // format, so the sharing stays visible.
            point.described[role] = set.sameAs[role]
                                        ? "same:" + std::string(roleName(*set.sameAs[role]))
                                        : set.quantizers[role]->describe();
        }
        plan.points.push_back(std::move(point));
    }
    return plan;
}

namespace {

// The word of a value in a table of an enum's words (the first's when it is
// missing), and the value of a word.
template <typename Enum, std::size_t N>
const char* wordOf(const std::pair<Enum, const char*> (&words)[N], Enum value) {
    for (const auto& [each, word] : words) {
        if (each == value) return word;
    }
    return words[0].second;
}

// The comparison is exact, case included. A word not in the table gives nullopt, unlike wordOf,
// which falls back to the first entry.
template <typename Enum, std::size_t N>
std::optional<Enum> valueOf(const std::pair<Enum, const char*> (&words)[N],
                            const std::string& word) {
    for (const auto& [value, each] : words) {
        if (word == each) return value;
    }
    return std::nullopt;
}

// Read in both directions, by costKindName and costKindNamed, so a new kind needs one entry here.
// The first entry doubles as the fallback of wordOf, which gives the order a meaning.
constexpr std::pair<CostKind, const char*> costKindNames[] = {{CostKind::model, "model"},
                                                              {CostKind::yosys, "yosys"}};

// "overall" stands first and is thus the fallback word, which agrees with snrOf, where a value
// outside the enum also ends at the overall SNR.
constexpr std::pair<SnrMeasure, const char*> snrMeasureNames[] = {
    {SnrMeasure::overall, "overall"},
    {SnrMeasure::segmental, "segmental"},
    {SnrMeasure::worstFrame, "worst-frame"}};

}  // namespace

const char* costKindName(CostKind kind) {
    return wordOf(costKindNames, kind);
}

std::optional<CostKind> costKindNamed(const std::string& name) {
    return valueOf(costKindNames, name);
}

// The model prices each point by itself from its word lengths and the shape. The yosys branch
// hands over the whole plan and returns, so costKind is set here for the model alone.
void costPoints(SweepPlan& plan, const LatticeShape& shape, const CostOptions& options) {
    if (options.kind == CostKind::yosys) {
        synthesizeCosts(plan, shape, options);
        return;
    }
    for (SweepPoint& point : plan.points) point.cost = hardwareCost(point.words, shape);
    plan.costKind = CostKind::model;
}

// Uses the coefficients as given, unrounded, with exact quantizers at referencePrecision. The
// frame length must be the one the points run with, or their outputs would not be computed alike.
HostArrayPtr computeReference(Plugin& plugin, const LatticeInputs& inputs, FrameLength frame) {
    // Keeps number defaults that the caller has changed from influencing the reference; they come
    // back on return or throw.
    InitialNumberDefaults defaults;
    return callPoint(plugin, inputs.coefficients.get(), inputs,
                     exactQuantizers(referencePrecision).inputs, frame);
}

PointMeasures evaluatePoint(Plugin& plugin, const LatticeInputs& inputs, const HostArray& reference,
                            const SweepPoint& point, FrameLength frame,
                            const limit_cycles::RingingCheck* limitCycles) {
    // The return type is spelled out because a lambda without it would return the array by value,
    // and the function type promises a reference to something that outlives the call.
    return evaluatePoint(
        plugin, inputs, [&]() -> const HostArray& { return reference; }, point, frame, limitCycles);
}

// Rounds the coefficients if the point has a format for them, runs the plug-in, and compares the
// output with the reference. It then gathers the quantizers' counts and, if asked, checks for
// ringing. A point whose SNR is not a number throws instead of returning measures.
PointMeasures evaluatePoint(Plugin& plugin, const LatticeInputs& inputs,
                            const std::function<const HostArray&()>& reference,
                            const SweepPoint& point, FrameLength frame,
                            const limit_cycles::RingingCheck* limitCycles) {
    InitialNumberDefaults defaults;
    // The set has to live to the end of the function: the plug-in call works through its inputs,
    // and the counts are read from its quantizers afterwards.
    QuantizerSet set = buildQuantizers(point.specs);
    PointMeasures measures;
    const HostArray* coefficients = inputs.coefficients.get();
    // Declared outside the branch because coefficients may point into it, both during the plug-in
    // call and in the ringing check at the end.
    RoundedCoefficients rounded;
    std::shared_ptr<Quantizer> coefficientQuantizer;
    if (point.coefficientSpec) {
        coefficientQuantizer = makeQuantizer(*point.coefficientSpec);
        rounded = roundCoefficients(*coefficients, *coefficientQuantizer);
        coefficients = rounded.coefficients.get();
        // Read after the rounding, which is what fills the counts. They also go into the overflow
        // and underflow totals, so a coefficient that overflows can fail a noOverflow goal.
        measures.coefficient = coefficientQuantizer->stats();
        measures.largestCoefficientChange = rounded.largestChange;
        measures.coefficientsStable = rounded.stable;
        measures.overflows += measures.coefficient.overflows;
        measures.underflows += measures.coefficient.underflows;
    }
    // Only the plug-in call is timed. Rounding, obtaining the reference, the error metrics and the
    // ringing check all lie outside the two clock readings.
    auto start = std::chrono::steady_clock::now();
    HostArrayPtr y = callPoint(plugin, coefficients, inputs, set.inputs, frame);
    auto stop = std::chrono::steady_clock::now();

    // Asked for only once the point's output is there, so a reference still being computed
    // elsewhere does not hold up the call, and time spent waiting for it is not counted in
    // seconds.
    const HostArray& referenceY = reference();
    ErrorMetrics error = measureError(*y, referenceY);
    if (std::isnan(error.snrDb)) {
        // Nothing can be ranked by it: neither better nor worse than a goal.
        throw PluginCallError("the SNR is not a number (maximum error " +
                              numberText(error.maxAbsError) + ", RMS error " +
                              numberText(error.rmsError) + ")");
    }
    measures.snrDb = error.snrDb;
    measures.maxAbsError = error.maxAbsError;
    measures.rmsError = error.rmsError;
    // With a frame length of zero the frame measures keep their initial values.
    if (frame != 0) {
        const std::size_t rows = haGetDimensions(y.get())[0];
        // Dimensions beyond the first are folded into channels: 1000 rows with 2000 elements give
        // 2 channels. An output without rows would otherwise divide by zero.
        const std::size_t channels = rows == 0 ? 0 : haGetNumberOfElements(y.get()) / rows;
        FrameErrorMetrics frames = measureFrames(*y, referenceY, frame, channels);
        measures.segmentalSnrDb = frames.segmentalSnrDb;
        measures.worstFrameSnrDb = frames.worstFrameSnrDb;
        measures.worstFrame = frames.worstFrame;
    }
    for (std::size_t role = 0; role < sweepRoles; ++role) {
        measures.roles[role] = set.quantizers[role]->stats();
        // A role that follows another reports the counts of the quantizer it uses but stays out of
        // the totals. Otherwise 3 overflows in a quantizer used by two roles would count as 6.
        if (set.sameAs[role]) continue;
        measures.overflows += measures.roles[role].overflows;
        measures.underflows += measures.roles[role].underflows;
    }
    measures.seconds = std::chrono::duration<double>(stop - start).count();
    if (limitCycles) {
        RoleTexts names;
        for (std::size_t role = 0; role < sweepRoles; ++role) {
            names[role] = roleOption(static_cast<Role>(role));
        }
        // The decoder holds the coefficients as the point rounds them.
        measures.ringingStarts =
            limit_cycles::ringingStarts(*limitCycles, *coefficients, point.specs, names);
    }
    return measures;
}

// Writes the fields without names or tags, so decodeMeasures must read the same types in the same
// order. A new field goes into both functions at the same place and changes encodedMeasuresSize;
// otherwise decoding throws or takes one field's bytes for another's.
std::string encodeMeasures(const PointMeasures& measures) {
    FieldWriter writer;
    writer.put(measures.snrDb);
    writer.put(measures.maxAbsError);
    writer.put(measures.rmsError);
    writer.put(measures.segmentalSnrDb);
    writer.put(measures.worstFrameSnrDb);
    writer.put(measures.worstFrame);
    for (const QuantizerStats& stats : measures.roles) writer.putStats(stats);
    writer.put(measures.overflows);
    writer.put(measures.underflows);
    writer.put(measures.seconds);
    // A flag and a value are written whether or not there was a check, which keeps the size fixed.
    // It also keeps "not checked" (0, 0) apart from "checked, none found" (1, 0).
    writer.put(static_cast<std::uint8_t>(measures.ringingStarts ? 1 : 0));
    writer.put(measures.ringingStarts.value_or(0));
    writer.putStats(measures.coefficient);
    writer.put(measures.largestCoefficientChange);
    writer.put(static_cast<std::uint8_t>(measures.coefficientsStable ? 1 : 0));
    return writer.take();
}

PointMeasures decodeMeasures(const std::string& bytes) {
    // Tested before anything is read, so a record that is cut short or too long is refused as a
    // whole.
    if (bytes.size() != encodedMeasuresSize) {
        throw std::invalid_argument("the measures of a point have the wrong size");
    }
    FieldReader reader(bytes);
    PointMeasures measures;
    measures.snrDb = reader.get<double>();
    measures.maxAbsError = reader.get<double>();
    measures.rmsError = reader.get<double>();
    measures.segmentalSnrDb = reader.get<double>();
    measures.worstFrameSnrDb = reader.get<double>();
    measures.worstFrame = reader.get<std::uint64_t>();
    for (QuantizerStats& stats : measures.roles) stats = reader.getStats();
    measures.overflows = reader.get<std::uint64_t>();
    measures.underflows = reader.get<std::uint64_t>();
    measures.seconds = reader.get<double>();
    // The count is read even if the flag says there is none: the reader must move past it to reach
    // the coefficient's counts.
    const bool checked = reader.get<std::uint8_t>() != 0;
    const auto ringing = reader.get<std::uint64_t>();
    if (checked) measures.ringingStarts = ringing;
    measures.coefficient = reader.getStats();
    measures.largestCoefficientChange = reader.get<double>();
    measures.coefficientsStable = reader.get<std::uint8_t>() != 0;
    return measures;
}

// For example "point 3 (W=8)", or just "point 3" in a plan without variables. An index outside the
// plan throws std::out_of_range through at().
std::string pointName(const SweepPlan& plan, std::size_t point) {
    std::string values = describeValues(plan.variables, plan.points.at(point).values);
    return "point " + std::to_string(point) + (values.empty() ? "" : " (" + values + ")");
}

std::string pointFailure(const std::string& name, const std::string& why) {
    // After the plug-in's own "tarvolin: ", with which the command's messages begin.
    constexpr std::string_view prefix = "tarvolin: ";
    // The prefix is taken off the reason and put in front of the whole message, so it appears
    // once: "tarvolin: bad size" at point 3 becomes "tarvolin: point 3: bad size".
    std::string_view reason = why;
    if (reason.starts_with(prefix)) reason.remove_prefix(prefix.size());
    return std::string(prefix) + name + ": " + std::string(reason);
}

// The two frame measures hold results only for points evaluated with a frame length. There is no
// default label, so a compiler can warn when a new measure is not handled.
double snrOf(const PointMeasures& measures, SnrMeasure measure) {
    switch (measure) {
        case SnrMeasure::segmental:
            return measures.segmentalSnrDb;
        case SnrMeasure::worstFrame:
            return measures.worstFrameSnrDb;
        case SnrMeasure::overall:
            break;
    }
    return measures.snrDb;
}

const char* snrMeasureName(SnrMeasure measure) {
    return wordOf(snrMeasureNames, measure);
}

std::optional<SnrMeasure> snrMeasureNamed(const std::string& name) {
    return valueOf(snrMeasureNames, name);
}

// Each condition is tested only if it is set, so a goal without conditions is met by every point.
bool Goal::metBy(const PointMeasures& measures) const {
    // Written as a negated >= so that a NaN fails the target. evaluatePoint rules out NaN for the
    // overall SNR only, not for the frame measures.
    if (targetSnrDb && !(snrOf(measures, snr) >= *targetSnrDb)) return false;
    // Measures without a ringing check count as zero starts here, so this condition means
    // something only when runSweep was given limitCycles.
    if (noLimitCycles && measures.ringingStarts.value_or(0) > 0) return false;
    return !noOverflow || measures.overflows == 0;
}

// Returns an index into evaluated, not into the plan, and nullopt when no row meets the goal. At
// equal price the higher SNR wins, and at equal SNR the earlier row stays. Prices 40, 30, 30 with
// 60, 50, 55 dB give row 2.
std::optional<std::size_t> cheapest(
    const Goal& goal, const SweepPlan& plan,
    const std::vector<std::pair<std::size_t, PointMeasures>>& evaluated) {
    std::optional<std::size_t> best;
    for (std::size_t row = 0; row < evaluated.size(); ++row) {
        const auto& [point, measures] = evaluated[row];
        if (!goal.metBy(measures)) continue;
        if (!best) {
            best = row;
            continue;
        }
        const auto& [bestPoint, bestMeasures] = evaluated[*best];
        // Takes an index into the plan, which is why the loop unpacks the point from each row
        // before asking for its price.
        auto price = [&](std::size_t p) -> std::uint64_t {
            const SweepPoint& at = plan.points[p];
            return goal.minimize == Minimize::cost ? at.cost.total() : at.totalBits;
        };
        if (price(point) < price(bestPoint) ||
            (price(point) == price(bestPoint) &&
             snrOf(measures, goal.snr) > snrOf(bestMeasures, goal.snr))) {
            best = row;
        }
    }
    return best;
}

// The flags line up with the rows of evaluated. Quality is the overall SNR, whatever measure the
// goal uses.
std::vector<bool> onCostFront(const SweepPlan& plan,
                              const std::vector<std::pair<std::size_t, PointMeasures>>& evaluated) {
    std::vector<CostAndQuality> points;
    for (const auto& [point, measures] : evaluated) {
        points.push_back({static_cast<double>(plan.points[point].cost.total()), measures.snrDb});
    }
    return paretoFront(points);
}

// With prices that strictly grow, the first point meeting the goal is also the cheapest one, which
// is what lets a search by position stand in for a search by price. why is written only when the
// answer is false.
bool canBisect(const SweepPlan& plan, std::string& why, Minimize by) {
    if (plan.variables.size() != 1) {
        why = "bisection needs exactly one variable";
        return false;
    }
    const bool byCost = by == Minimize::cost;
    auto price = [&](std::size_t p) -> std::uint64_t {
        return byCost ? plan.points[p].cost.total() : plan.points[p].totalBits;
    };
    for (std::size_t p = 1; p < plan.points.size(); ++p) {
        // Equal prices are refused as well: 10, 12, 12 fails at the third point. A plan with no
        // point or one point never gets here and passes.
        if (price(p) <= price(p - 1)) {
            why = std::string("bisection needs the ") + (byCost ? "cost" : "total bits") +
                  " to grow from point to point, and " +
                  describeValues(plan.variables, plan.points[p].values) + " has no more than " +
                  describeValues(plan.variables, plan.points[p - 1].values);
            return false;
        }
    }
    return true;
}

// Refuses unusable options before the plug-in is called at all. The rows come back in plan order
// in both modes; a full sweep has one for each point, a bisection only those it tried.
SweepResult runSweep(Plugin& plugin, const LatticeInputs& inputs, const SweepPlan& plan,
                     const SweepOptions& options) {
    std::string why;
    if (options.bisect && !options.goal.any()) {
        throw GridError("bisection needs a goal (a target SNR or no overflow)");
    }
    if (options.bisect && !canBisect(plan, why, options.goal.minimize)) throw GridError(why);

    // A reference given is used as it is. Otherwise, with workers, the exact
    // reference is computed in a process of its own while they run the first
    // points; alone, before the points.
    const unsigned jobs = options.jobs == 0 ? availableCores() : options.jobs;
    std::optional<BackgroundReference> background;
    HostArrayPtr computed;
    if (options.reference == nullptr) {
        if (jobs > 1 && plan.points.size() > 1) {
            background.emplace(plugin, inputs, options.frame);
        } else {
            computed = computeReference(plugin, inputs, options.frame);
        }
    }
    // Exactly one of the three sources exists: the array given, the one computed above, or the
    // background one. That is why the last branch may dereference background without a test.
    auto reference = [&]() -> const HostArray& {
        if (options.reference != nullptr) return *options.reference;
        return computed ? *computed : background->get();
    };
    SweepResult result;
    // Runs these points in the workers and adds them to the rows.
    auto evaluate = [&](const std::vector<std::size_t>& points) {
        auto task = [&](std::size_t i) {
            try {
                return encodeMeasures(
                    evaluatePoint(plugin, inputs, reference, plan.points[points[i]], options.frame,
                                  options.limitCycles ? &*options.limitCycles : nullptr));
            } catch (const PluginCallInterrupted&) {
                // Passed on as it is, so that an interruption is not reported as the failure of a
                // point.
                throw;
            } catch (const std::exception& error) {
                std::string failure = pointFailure(pointName(plan, points[i]), error.what());
                // A reference that failed ends the run with its own message,
                // as when it was computed before every point.
                reference();
                throw PluginCallError(failure);
            }
        };
        // Rows of earlier bisection rounds, so progress keeps counting up across rounds instead of
        // starting again at zero.
        std::size_t before = result.rows.size();
        WorkerOptions workers{options.jobs, {}};
        if (options.progress) {
            workers.progress = [&](std::size_t done, std::size_t) {
                // A bisection cannot know how many points it will need, so its total is what will
                // be done after this round: with 4 rows present and 4 new points, the first to
                // finish reports 5 of 8.
                options.progress(before + done,
                                 options.bisect ? before + points.size() : plan.points.size());
            };
        }
        std::vector<std::string> encoded;
        try {
            encoded = runTasks(points.size(), task, workers);
        } catch (const TaskFailure& failure) {
            // Turned into the error type the plug-in's own failures have, with the text that the
            // task composed.
            throw PluginCallError(failure.what());
        }
        std::vector<bool> passed;
        // encoded[i] belongs to points[i], and passed is filled in the same order, which the
        // bisection needs to match answers to its probes.
        for (std::size_t i = 0; i < points.size(); ++i) {
            result.rows.emplace_back(points[i], decodeMeasures(encoded[i]));
            passed.push_back(options.goal.metBy(result.rows.back().second));
        }
        return passed;
    };

    if (!options.bisect) {
        std::vector<std::size_t> all(plan.points.size());
        for (std::size_t p = 0; p < all.size(); ++p) all[p] = p;
        evaluate(all);
    } else {
        // The first point meeting the goal lies in [low, high]; high = size: none.
        // Each round runs as many points, evenly spread, as there are workers.
        std::size_t low = 0;
        std::size_t high = plan.points.size();
        const std::size_t width =
            std::max<std::size_t>(1, options.jobs == 0 ? availableCores() : options.jobs);
        // Relies on the points after a passing one passing too. Failed probes end up below low and
        // the passing one becomes high, which is itself outside the next round, so no point runs
        // twice.
        while (low < high) {
            std::vector<std::size_t> probes;
            std::size_t span = high - low;
            // Few enough are left to run them all; the bounds then meet whatever the answers are,
            // and the loop ends.
            if (span <= width) {
                for (std::size_t p = low; p < high; ++p) probes.push_back(p);
            } else {
                // From 0 to 100 with four workers the probes are 20, 40, 60 and 80. As span is
                // larger than width, neighbours differ by at least one and each lies strictly
                // between low and high.
                for (std::size_t j = 1; j <= width; ++j)
                    probes.push_back(low + j * span / (width + 1));
            }
            std::vector<bool> passed = evaluate(probes);
            std::size_t newLow = low;
            std::size_t newHigh = high;
            // Stops at the first pass. If 20 and 40 fail and 60 passes, the next range is 41 to
            // 60; if all four fail, it is 81 to 100.
            for (std::size_t j = 0; j < probes.size(); ++j) {
                if (passed[j]) {
                    newHigh = probes[j];
                    break;
                }
                newLow = probes[j] + 1;
            }
            low = newLow;
            high = newHigh;
        }
        // The rounds jump about in the plan, so their rows are put back in its order. This has to
        // come before cheapest, which returns a row index that sorting would make wrong.
        std::sort(result.rows.begin(), result.rows.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        result.bisected = true;
    }
    if (options.goal.any()) result.best = cheapest(options.goal, plan, result.rows);
    return result;
}

}  // namespace tarvolin::sweep
