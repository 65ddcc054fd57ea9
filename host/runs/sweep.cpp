#include "tarvolin/host/sweep.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <string_view>

#include "background_reference.h"
#include "field_bytes.h"
#include "tarvolin/host/error_metrics.h"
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
                                 const std::vector<Variable>& variables, const SweepPoint& point,
                                 unsigned& totalBits) {
    std::string at = describeValues(variables, point.values);
    auto bad = [&](std::size_t role, const std::string& why) {
        std::string text = names[role] + " \"" + templates[role] + "\"";
        if (!at.empty()) text += " at " + at;
        if (point.specs[role] != templates[role]) text += " gives \"" + point.specs[role] + "\"";
        return GridError(text + ": " + why);
    };
    std::array<unsigned, sweepRoles> bits{};
    std::array<std::optional<Role>, sweepRoles> same{};
    for (std::size_t role = 0; role < sweepRoles; ++role) {
        try {
            RoleSpec parsed = parseRoleSpec(point.specs[role]);
            same[role] = parsed.same;
            if (!parsed.same) {
                makeQuantizer(parsed.spec);
                bits[role] = formatTraits(parsed.spec).bits;
            }
        } catch (const std::invalid_argument& error) {
            throw bad(role, error.what());
        }
    }
    QuantizerSet set;
    try {
        set = buildQuantizers(point.specs, names);
    } catch (const QuantizerSetError& error) {
        std::string text = error.what();
        throw GridError(at.empty() ? text : text + " at " + at);
    }
    totalBits = 0;
    for (std::size_t role = 0; role < sweepRoles; ++role) {
        std::size_t target = role;
        while (same[target]) target = static_cast<std::size_t>(*same[target]);
        totalBits += bits[target];
    }
    return set;
}

// A double as a message shows it: "nan", "inf", "1.99e+192".
std::string numberText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

}  // namespace

SweepPlan planSweep(const RoleTexts& names, const RoleTexts& templates,
                    const std::vector<Variable>& variables) {
    std::vector<NamedTemplate> named;
    for (std::size_t role = 0; role < sweepRoles; ++role) {
        named.push_back({names[role], templates[role]});
    }
    SweepPlan plan;
    plan.variables = variables;
    for (GridPoint& grid : expandGrid(named, variables)) {
        SweepPoint point;
        point.values = std::move(grid.values);
        std::move(grid.specs.begin(), grid.specs.end(), point.specs.begin());
        QuantizerSet set = makePointQuantizers(names, templates, variables, point, point.totalBits);
        for (std::size_t role = 0; role < sweepRoles; ++role) {
            point.described[role] = set.sameAs[role]
                                        ? "same:" + std::string(roleName(*set.sameAs[role]))
                                        : set.quantizers[role]->describe();
        }
        plan.points.push_back(std::move(point));
    }
    return plan;
}

HostArrayPtr computeReference(Plugin& plugin, const LatticeInputs& inputs) {
    InitialNumberDefaults defaults;
    return std::move(
        callLattice(plugin, 1, inputs, exactQuantizers(referencePrecision).inputs).front());
}

PointMeasures evaluatePoint(Plugin& plugin, const LatticeInputs& inputs, const HostArray& reference,
                            const SweepPoint& point) {
    return evaluatePoint(
        plugin, inputs, [&]() -> const HostArray& { return reference; }, point);
}

PointMeasures evaluatePoint(Plugin& plugin, const LatticeInputs& inputs,
                            const std::function<const HostArray&()>& reference,
                            const SweepPoint& point) {
    InitialNumberDefaults defaults;
    QuantizerSet set = buildQuantizers(point.specs);
    auto start = std::chrono::steady_clock::now();
    std::vector<HostArrayPtr> outputs = callLattice(plugin, 1, inputs, set.inputs);
    auto stop = std::chrono::steady_clock::now();

    PointMeasures measures;
    ErrorMetrics error = measureError(*outputs.front(), reference());
    if (std::isnan(error.snrDb)) {
        // Nothing can be ranked by it: neither better nor worse than a goal.
        throw PluginCallError("the SNR is not a number (maximum error " +
                              numberText(error.maxAbsError) + ", RMS error " +
                              numberText(error.rmsError) + ")");
    }
    measures.snrDb = error.snrDb;
    measures.maxAbsError = error.maxAbsError;
    measures.rmsError = error.rmsError;
    for (std::size_t role = 0; role < sweepRoles; ++role) {
        measures.roles[role] = set.quantizers[role]->stats();
        if (set.sameAs[role]) continue;
        measures.overflows += measures.roles[role].overflows;
        measures.underflows += measures.roles[role].underflows;
    }
    measures.seconds = std::chrono::duration<double>(stop - start).count();
    return measures;
}

std::string encodeMeasures(const PointMeasures& measures) {
    FieldWriter writer;
    writer.put(measures.snrDb);
    writer.put(measures.maxAbsError);
    writer.put(measures.rmsError);
    for (const QuantizerStats& stats : measures.roles) writer.putStats(stats);
    writer.put(measures.overflows);
    writer.put(measures.underflows);
    writer.put(measures.seconds);
    return writer.take();
}

PointMeasures decodeMeasures(const std::string& bytes) {
    if (bytes.size() != encodedMeasuresSize) {
        throw std::invalid_argument("the measures of a point have the wrong size");
    }
    FieldReader reader(bytes);
    PointMeasures measures;
    measures.snrDb = reader.get<double>();
    measures.maxAbsError = reader.get<double>();
    measures.rmsError = reader.get<double>();
    for (QuantizerStats& stats : measures.roles) stats = reader.getStats();
    measures.overflows = reader.get<std::uint64_t>();
    measures.underflows = reader.get<std::uint64_t>();
    measures.seconds = reader.get<double>();
    return measures;
}

std::string pointName(const SweepPlan& plan, std::size_t point) {
    std::string values = describeValues(plan.variables, plan.points.at(point).values);
    return "point " + std::to_string(point) + (values.empty() ? "" : " (" + values + ")");
}

std::string pointFailure(const std::string& name, const std::string& why) {
    // After the plug-in's own "tarvolin: ", with which the command's messages begin.
    constexpr std::string_view prefix = "tarvolin: ";
    std::string_view reason = why;
    if (reason.starts_with(prefix)) reason.remove_prefix(prefix.size());
    return std::string(prefix) + name + ": " + std::string(reason);
}

bool Goal::metBy(const PointMeasures& measures) const {
    if (targetSnrDb && !(measures.snrDb >= *targetSnrDb)) return false;
    return !noOverflow || measures.overflows == 0;
}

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
        unsigned bits = plan.points[point].totalBits;
        unsigned bestBits = plan.points[bestPoint].totalBits;
        if (bits < bestBits || (bits == bestBits && measures.snrDb > bestMeasures.snrDb)) {
            best = row;
        }
    }
    return best;
}

bool canBisect(const SweepPlan& plan, std::string& why) {
    if (plan.variables.size() != 1) {
        why = "bisection needs exactly one variable";
        return false;
    }
    for (std::size_t p = 1; p < plan.points.size(); ++p) {
        if (plan.points[p].totalBits <= plan.points[p - 1].totalBits) {
            why = "bisection needs the total bits to grow from point to point, and " +
                  describeValues(plan.variables, plan.points[p].values) + " has no more than " +
                  describeValues(plan.variables, plan.points[p - 1].values);
            return false;
        }
    }
    return true;
}

SweepResult runSweep(Plugin& plugin, const LatticeInputs& inputs, const SweepPlan& plan,
                     const SweepOptions& options) {
    std::string why;
    if (options.bisect && !options.goal.any()) {
        throw GridError("bisection needs a goal (a target SNR or no overflow)");
    }
    if (options.bisect && !canBisect(plan, why)) throw GridError(why);

    // With workers, the reference is computed in a process of its own while
    // they run the first points; alone, before the points.
    const unsigned jobs = options.jobs == 0 ? availableCores() : options.jobs;
    std::optional<BackgroundReference> background;
    HostArrayPtr computed;
    if (jobs > 1 && plan.points.size() > 1) {
        background.emplace(plugin, inputs);
    } else {
        computed = computeReference(plugin, inputs);
    }
    auto reference = [&]() -> const HostArray& { return computed ? *computed : background->get(); };
    SweepResult result;
    // Runs these points in the workers and adds them to the rows.
    auto evaluate = [&](const std::vector<std::size_t>& points) {
        auto task = [&](std::size_t i) {
            try {
                return encodeMeasures(
                    evaluatePoint(plugin, inputs, reference, plan.points[points[i]]));
            } catch (const PluginCallInterrupted&) {
                throw;
            } catch (const std::exception& error) {
                std::string failure = pointFailure(pointName(plan, points[i]), error.what());
                // A reference that failed ends the run with its own message,
                // as when it was computed before every point.
                reference();
                throw PluginCallError(failure);
            }
        };
        std::size_t before = result.rows.size();
        WorkerOptions workers{options.jobs, {}};
        if (options.progress) {
            workers.progress = [&](std::size_t done, std::size_t) {
                options.progress(before + done,
                                 options.bisect ? before + points.size() : plan.points.size());
            };
        }
        std::vector<std::string> encoded;
        try {
            encoded = runTasks(points.size(), task, workers);
        } catch (const TaskFailure& failure) {
            throw PluginCallError(failure.what());
        }
        std::vector<bool> passed;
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
        while (low < high) {
            std::vector<std::size_t> probes;
            std::size_t span = high - low;
            if (span <= width) {
                for (std::size_t p = low; p < high; ++p) probes.push_back(p);
            } else {
                for (std::size_t j = 1; j <= width; ++j)
                    probes.push_back(low + j * span / (width + 1));
            }
            std::vector<bool> passed = evaluate(probes);
            std::size_t newLow = low;
            std::size_t newHigh = high;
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
        std::sort(result.rows.begin(), result.rows.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        result.bisected = true;
    }
    if (options.goal.any()) result.best = cheapest(options.goal, plan, result.rows);
    return result;
}

}  // namespace tarvolin::sweep
