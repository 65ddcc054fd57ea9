#include "sweep_binding.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tarvolin/host/channel_split.h>
#include <tarvolin/host/loader.h>
#include <tarvolin/host/sweep.h>

#include "call_thread.h"
#include "conversion.h"
#include "python_quantizer.h"

namespace tarvolin::python {
namespace {

// The inputs of a sweep as host arrays, and their exact reference once asked
// for: a sweep in worker processes computes its own beside the first points.
struct SweepData {
    LatticeInputs inputs;
    HostArrayPtr reference;
};

// Computed on the first call, with the GIL held on either side of it: two
// threads asking at once compute the same reference, and one keeps it.
const HostArray& referenceOf(SweepData& data) {
    if (!data.reference) {
        Plugin& plugin = hostedPlugin();
        HostArrayPtr made =
            runOffInterpreter({}, [&] { return sweep::computeReference(plugin, data.inputs); });
        if (!data.reference) data.reference = std::move(made);
    }
    return *data.reference;
}

sweep::RoleTexts roleTexts(const std::vector<std::string>& texts, const char* what) {
    if (texts.size() != sweep::sweepRoles) {
        throw py::value_error(std::string(what) + " needs six SPECs, one per role");
    }
    sweep::RoleTexts roles;
    std::copy(texts.begin(), texts.end(), roles.begin());
    return roles;
}

// A grid's error as Python says it: a variable by its key in `vary`.
py::value_error gridError(const sweep::GridError& error) {
    if (error.variable().empty()) return py::value_error(error.what());
    return py::value_error("vary[\"" + error.variable() + "\"]: " + error.what());
}

sweep::SweepPlan plan(const std::vector<std::string>& names,
                      const std::vector<std::string>& templates,
                      const std::vector<std::string>& variables) {
    std::vector<sweep::Variable> parsed;
    try {
        for (const std::string& text : variables) parsed.push_back(sweep::parseVariable(text));
        return sweep::planSweep(roleTexts(names, "names"), roleTexts(templates, "templates"),
                                parsed);
    } catch (const sweep::GridError& error) {
        throw gridError(error);
    }
}

std::shared_ptr<SweepData> data(py::handle k, py::handle x, py::handle zi, py::handle reference) {
    auto made = std::make_shared<SweepData>();
    made->inputs.coefficients = toHostArray(k, "k");
    made->inputs.data = toHostArray(x, "x");
    made->inputs.states = toHostArray(zi, "zi");
    if (!reference.is_none()) made->reference = toHostArray(reference, "reference");
    return made;
}

// (snr_db, max_abs_error, rms_error, overflows, underflows, seconds, roles) with
// roles six (calls, overflows, underflows, min, max); min and max are NaN for a
// quantizer that saw no value.
py::tuple measuresTuple(const sweep::PointMeasures& measures) {
    py::tuple roles(sweep::sweepRoles);
    for (std::size_t role = 0; role < sweep::sweepRoles; ++role) {
        const QuantizerStats& stats = measures.roles[role];
        roles[role] = py::make_tuple(stats.calls, stats.overflows, stats.underflows,
                                     stats.seen ? stats.min : NAN, stats.seen ? stats.max : NAN);
    }
    return py::make_tuple(measures.snrDb, measures.maxAbsError, measures.rmsError,
                          measures.overflows, measures.underflows, measures.seconds, roles);
}

// The measures a tuple of measuresTuple holds.
sweep::PointMeasures measuresOf(py::handle tuple) {
    sweep::PointMeasures measures;
    measures.snrDb = tuple[py::int_(0)].cast<double>();
    measures.maxAbsError = tuple[py::int_(1)].cast<double>();
    measures.rmsError = tuple[py::int_(2)].cast<double>();
    measures.overflows = tuple[py::int_(3)].cast<std::uint64_t>();
    measures.underflows = tuple[py::int_(4)].cast<std::uint64_t>();
    measures.seconds = tuple[py::int_(5)].cast<double>();
    py::handle roles = tuple[py::int_(6)];
    for (std::size_t role = 0; role < sweep::sweepRoles; ++role) {
        py::handle stats = roles[py::int_(role)];
        QuantizerStats& into = measures.roles[role];
        into.calls = stats[py::int_(0)].cast<std::uint64_t>();
        into.overflows = stats[py::int_(1)].cast<std::uint64_t>();
        into.underflows = stats[py::int_(2)].cast<std::uint64_t>();
        const double min = stats[py::int_(3)].cast<double>();
        into.seen = !std::isnan(min);  // NaN never enters the range log
        into.min = into.seen ? min : 0.0;
        into.max = into.seen ? stats[py::int_(4)].cast<double>() : 0.0;
    }
    return measures;
}

py::tuple runSweep(const sweep::SweepPlan& plan, const SweepData& data, unsigned jobs,
                   std::optional<double> targetSnrDb, bool noOverflow, bool bisect) {
    sweep::SweepOptions options;
    options.jobs = jobs;
    options.goal = {targetSnrDb, noOverflow};
    options.bisect = bisect;
    sweep::SweepResult result;
    try {
        // The points run in forked workers or, with one job, on the call
        // thread, which holds the plug-in lock throughout, so that no other
        // thread calls the plug-in meanwhile.
        Plugin& plugin = hostedPlugin();
        result = runOffInterpreter(
            {}, [&] { return sweep::runSweep(plugin, data.inputs, plan, options); });
    } catch (const sweep::GridError& error) {
        throw gridError(error);
    }
    py::list rows;
    for (const auto& [point, measures] : result.rows) {
        rows.append(py::make_tuple(point, measuresTuple(measures)));
    }
    py::object best = py::none();
    if (result.best) best = py::int_(*result.best);
    return py::make_tuple(rows, best, result.bisected);
}

// The lattice with x's channels split across `jobs` worker processes; the
// quantizers are the tarvolin objects that lattice() made or was given.
py::tuple callChannels(py::handle k, py::handle x, py::handle zi, const py::list& quantizers,
                       int nargout, unsigned jobs) {
    LatticeInputs inputs;
    inputs.coefficients = toHostArray(k, "k");
    inputs.data = toHostArray(x, "x");
    inputs.states = toHostArray(zi, "zi");
    if (quantizers.size() != sweep::sweepRoles) {
        throw py::value_error("six quantizers are needed, one per role");
    }
    QuantizerInputs arrays{};
    for (std::size_t role = 0; role < sweep::sweepRoles; ++role) {
        arrays[role] = quantizers[role].cast<PythonQuantizer&>().hostArray();
    }
    Plugin& plugin = hostedPlugin();
    const std::vector<HostArrayPtr> outputs = runOffInterpreter(arrays, [&] {
        return sweep::callAcrossChannels(plugin, nargout, inputs.coefficients.get(),
                                         inputs.data.get(), inputs.states.get(), arrays, jobs);
    });
    py::tuple result(outputs.size());
    for (std::size_t i = 0; i < outputs.size(); ++i) result[i] = toNumpyArray(*outputs[i]);
    return result;
}

}  // namespace

void bindSweep(py::module_& module) {
    py::class_<sweep::SweepPlan>(module, "_SweepPlan",
                                 "The points of a sweep, expanded and checked (private)")
        .def_property_readonly("variables",
                               [](const sweep::SweepPlan& plan) {
                                   std::vector<std::string> names;
                                   for (const auto& variable : plan.variables) {
                                       names.push_back(variable.name);
                                   }
                                   return names;
                               })
        .def("__len__", [](const sweep::SweepPlan& plan) { return plan.points.size(); })
        .def("values", [](const sweep::SweepPlan& plan,
                          std::size_t point) { return plan.points.at(point).values; })
        .def("specs", [](const sweep::SweepPlan& plan,
                         std::size_t point) { return plan.points.at(point).specs; })
        .def("described", [](const sweep::SweepPlan& plan,
                             std::size_t point) { return plan.points.at(point).described; })
        .def("total_bits", [](const sweep::SweepPlan& plan,
                              std::size_t point) { return plan.points.at(point).totalBits; })
        .def("name", &sweep::pointName);

    py::class_<SweepData, std::shared_ptr<SweepData>>(
        module, "_SweepInputs",
        "k, x, zi as host arrays and, once asked for, their exact reference (private)")
        .def(py::init(&data), py::arg("k"), py::arg("x"), py::arg("zi"),
             py::arg("reference") = py::none())
        .def_property_readonly("reference",
                               [](SweepData& data) { return toNumpyArray(referenceOf(data)); });

    module.def("_call_channels", &callChannels, py::arg("k"), py::arg("x"), py::arg("zi"),
               py::arg("quantizers"), py::arg("nargout"), py::arg("jobs"),
               "call() with x's channels split across worker processes, equal to one call.");
    module.def("_sweep_plan", &plan, py::arg("names"), py::arg("templates"), py::arg("variables"),
               "Expands and checks every point; ValueError names the first bad one.");
    module.def(
        "_sweep_point",
        [](SweepData& data, const std::vector<std::string>& specs, const std::string& name) {
            sweep::SweepPoint point;
            point.specs = roleTexts(specs, "specs");
            Plugin& plugin = hostedPlugin();
            try {
                const HostArray& reference = referenceOf(data);
                return measuresTuple(runOffInterpreter({}, [&] {
                    return sweep::evaluatePoint(plugin, data.inputs, reference, point);
                }));
            } catch (const PluginCallInterrupted&) {
                throw;
            } catch (const PluginCallError& error) {
                if (name.empty()) throw;
                throw PluginCallError(sweep::pointFailure(name, error.what()));
            }
        },
        py::arg("inputs"), py::arg("specs"), py::arg("name") = "",
        "One point in this process: its measures tuple; a failure names the point.");
    module.def(
        "_sweep_encode",
        [](py::handle tuple) { return py::bytes(sweep::encodeMeasures(measuresOf(tuple))); },
        py::arg("measures"), "A measures tuple in the engine's own encoding.");
    module.def("_sweep_run", &runSweep, py::arg("plan"), py::arg("inputs"), py::arg("jobs"),
               py::arg("target_snr"), py::arg("no_overflow"), py::arg("bisect"),
               "The whole sweep in worker processes: (rows, best row, bisected).");
    module.def(
        "_sweep_cheapest",
        [](const sweep::SweepPlan& plan, py::list rows, std::optional<double> targetSnrDb,
           bool noOverflow) -> std::optional<std::size_t> {
            std::vector<std::pair<std::size_t, sweep::PointMeasures>> evaluated;
            for (py::handle row : rows) {
                evaluated.emplace_back(row[py::int_(0)].cast<std::size_t>(),
                                       measuresOf(row[py::int_(1)]));
            }
            return sweep::cheapest({targetSnrDb, noOverflow}, plan, evaluated);
        },
        py::arg("plan"), py::arg("rows"), py::arg("target_snr"), py::arg("no_overflow"),
        "The row of the cheapest point meeting the goal, or None.");
}

}  // namespace tarvolin::python
