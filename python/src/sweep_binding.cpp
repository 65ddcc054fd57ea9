/*
 * Connects Python to the sweep engine. Strings are parsed and checked into a plan of points, and
 * the input arrays are converted once into a shared object that the evaluations read. Points then
 * run one at a time in this process or all together through the engine, and a separate call splits
 * one lattice call by channels. The long computations go through runOffInterpreter, so Python
 * objects are built before or after them, not inside. Measures cross as tuples read by position,
 * so the function that writes them and the one that reads them must change together.
 */
#include "sweep_binding.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tarvolin/host/channel_split.h>
#include <tarvolin/host/framewise.h>
#include <tarvolin/host/lattice_area.h>
#include <tarvolin/host/loader.h>
#include <tarvolin/host/sweep.h>

#include "arguments.h"
#include "call_thread.h"
#include "conversion.h"
#include "limit_cycles_binding.h"
#include "python_quantizer.h"
#include "typed_argument.h"

namespace tarvolin::python {
namespace {

// The inputs of a sweep as host arrays, the lattice its points run, framewise
// the samples per row of k, and their reference: the user's, or the exact one
// through that lattice once asked for (a sweep in worker processes computes
// its own beside the first points).
struct SweepData {
    LatticeInputs inputs;
    Structure structure = Structure::analysis;
    // Null until the user gives one or referenceOf computes it.
    HostArrayPtr reference;
    // 0 means the sweep is not framewise.
    sweep::FrameLength frame = 0;
};

// The lookup uses the engine's own names while the message spells them out, so a new measure needs
// both changed.
sweep::SnrMeasure snrMeasure(const std::string& name) {
    if (auto measure = sweep::snrMeasureNamed(name)) return *measure;
    throw py::value_error("snr must be \"overall\", \"segmental\" or \"worst-frame\", not \"" +
                          name + "\"");
}

// Computed on the first call, with the GIL held on either side of it: two
// threads asking at once compute the same reference, and one keeps it.
const HostArray& referenceOf(SweepData& data) {
    // Callers must hold the GIL, since it guards this test and the store below.
    if (!data.reference) {
        Plugin& plugin = hostedPlugin(data.structure);
        HostArrayPtr made = runOffInterpreter(
            {}, [&] { return sweep::computeReference(plugin, data.inputs, data.frame); });
        // Tested again because another thread may have stored its result while the GIL was
        // released. The first one stays and this one is dropped, so a reference already returned
        // to a caller remains valid.
        if (!data.reference) data.reference = std::move(made);
    }
    return *data.reference;
}

// The count is checked before the copy, which writes as many entries as it is given into a fixed
// array: a seventh text would land outside it, and a missing one would leave a role empty.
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
    // An error tied to no variable keeps its own text, as there is no key to name.
    if (error.variable().empty()) return py::value_error(error.what());
    return py::value_error("vary[\"" + error.variable() + "\"]: " + error.what());
}

sweep::SweepPlan plan(const std::vector<std::string>& names,
                      const std::vector<std::string>& templates,
                      const std::vector<std::string>& variables,
                      const std::optional<std::string>& coefficients) {
    std::vector<sweep::Variable> parsed;
    sweep::CoefficientTemplate coefficientTemplate;
    if (coefficients) coefficientTemplate = sweep::NamedTemplate{"coefficients=", *coefficients};
    // Covers both parsing and planning, so a malformed variable and a bad point are reported
    // alike. The wrong-count error of roleTexts is already a ValueError and passes this handler
    // untouched.
    try {
        for (const std::string& text : variables) parsed.push_back(sweep::parseVariable(text));
        return sweep::planSweep(roleTexts(names, "names"), roleTexts(templates, "templates"),
                                parsed, coefficientTemplate);
    } catch (const sweep::GridError& error) {
        throw gridError(error);
    }
}

// The constructor of _SweepInputs. It returns a shared_ptr because that is the holder the class is
// registered with. The arrays are converted here once, and every later point, sweep or cost
// calculation reads the same ones.
std::shared_ptr<SweepData> data(py::handle k, py::handle x, py::handle zi, py::handle reference,
                                sweep::FrameLength frame, StrArg structure) {
    auto made = std::make_shared<SweepData>();
    made->frame = frame;
    made->structure = structureArgument(structure);
    made->inputs.coefficients = toHostArray(k, "k");
    made->inputs.data = toHostArray(x, "x");
    made->inputs.states = toHostArray(zi, "zi");
    if (frame != 0) {
        // Coefficients that do not make the frames are the caller's error, at once.
        try {
            checkFrames(*made->inputs.coefficients, *made->inputs.data, frame);
        } catch (const FramingError& error) {
            throw py::value_error(std::string("frame: ") + error.what());
        }
    }
    // A given reference keeps referenceOf from computing one; None leaves the pointer null, which
    // postpones that work until something asks.
    if (!reference.is_none()) made->reference = toHostArray(reference, "reference");
    return made;
}

// The `seen` flag is not sent as an entry of its own: NaN in place of min and max carries it, and
// readStats recovers it from there.
py::tuple statsTuple(const QuantizerStats& stats) {
    return py::make_tuple(stats.calls, stats.overflows, stats.underflows,
                          stats.seen ? stats.min : NAN, stats.seen ? stats.max : NAN);
}

// The inverse of statsTuple. For a quantizer that saw nothing, (0, 0, 0, NaN, NaN) comes back as
// seen = false with min and max 0, so the NaN marker does not enter the engine's own statistics.
void readStats(py::handle stats, QuantizerStats& into) {
    into.calls = stats[py::int_(0)].cast<std::uint64_t>();
    into.overflows = stats[py::int_(1)].cast<std::uint64_t>();
    into.underflows = stats[py::int_(2)].cast<std::uint64_t>();
    const double min = stats[py::int_(3)].cast<double>();
    into.seen = !std::isnan(min);  // NaN never enters the range log
    into.min = into.seen ? min : 0.0;
    into.max = into.seen ? stats[py::int_(4)].cast<double>() : 0.0;
}

// (snr_db, max_abs_error, rms_error, overflows, underflows, seconds, roles,
// segmental_snr_db, worst_frame, worst_frame_snr_db, ringing_starts, coefficient,
// largest_change, stable) with roles six and coefficient one (calls, overflows,
// underflows, min, max); min and max are NaN for a quantizer that saw no value,
// the frame measures NaN (and 0) unless framewise, ringing_starts None without a
// limit-cycle check.
py::tuple measuresTuple(const sweep::PointMeasures& measures) {
    py::tuple roles(sweep::sweepRoles);
    for (std::size_t role = 0; role < sweep::sweepRoles; ++role) {
        roles[role] = statsTuple(measures.roles[role]);
    }
    py::object ringing = py::none();
    // A count of 0 means the check ran and found no ringing, so it must stay distinct from None,
    // which means no check was made.
    if (measures.ringingStarts) ringing = py::int_(*measures.ringingStarts);
    // measuresOf reads these 14 entries by number, and accepts shorter tuples that lack the last
    // ones. Inserting an entry anywhere but at the end shifts the positions it relies on.
    return py::make_tuple(measures.snrDb, measures.maxAbsError, measures.rmsError,
                          measures.overflows, measures.underflows, measures.seconds, roles,
                          measures.segmentalSnrDb, measures.worstFrame, measures.worstFrameSnrDb,
                          ringing, statsTuple(measures.coefficient),
                          measures.largestCoefficientChange, measures.coefficientsStable);
}

// The measures a tuple of measuresTuple holds.
sweep::PointMeasures measuresOf(py::handle tuple) {
    // Needs at least the first ten entries. What a shorter tuple lacks keeps the default of
    // PointMeasures, so rows without the later measures can still be read.
    sweep::PointMeasures measures;
    measures.snrDb = tuple[py::int_(0)].cast<double>();
    measures.maxAbsError = tuple[py::int_(1)].cast<double>();
    measures.rmsError = tuple[py::int_(2)].cast<double>();
    measures.overflows = tuple[py::int_(3)].cast<std::uint64_t>();
    measures.underflows = tuple[py::int_(4)].cast<std::uint64_t>();
    measures.seconds = tuple[py::int_(5)].cast<double>();
    py::handle roles = tuple[py::int_(6)];
    for (std::size_t role = 0; role < sweep::sweepRoles; ++role) {
        readStats(roles[py::int_(role)], measures.roles[role]);
    }
    measures.segmentalSnrDb = tuple[py::int_(7)].cast<double>();
    measures.worstFrame = tuple[py::int_(8)].cast<std::uint64_t>();
    measures.worstFrameSnrDb = tuple[py::int_(9)].cast<double>();
    // The length is tested first, because indexing a missing entry would raise. Either a missing
    // entry or None leaves ringingStarts unset.
    if (py::len(tuple) > 10 && !tuple[py::int_(10)].is_none()) {
        measures.ringingStarts = tuple[py::int_(10)].cast<std::uint64_t>();
    }
    // The last three entries come together: a tuple longer than 11 is read up to position 13, so
    // it must have all 14.
    if (py::len(tuple) > 11) {
        readStats(tuple[py::int_(11)], measures.coefficient);
        measures.largestCoefficientChange = tuple[py::int_(12)].cast<double>();
        measures.coefficientsStable = tuple[py::int_(13)].cast<bool>();
    }
    return measures;
}

// Rows of (point, measures tuple) as the engine keeps them.
std::vector<std::pair<std::size_t, sweep::PointMeasures>> rowsOf(py::list rows) {
    // Everything is copied out of Python here, in list order with repeats kept, so that a row's
    // place in the vector is its place in the caller's list.
    std::vector<std::pair<std::size_t, sweep::PointMeasures>> evaluated;
    for (py::handle row : rows) {
        evaluated.emplace_back(row[py::int_(0)].cast<std::size_t>(), measuresOf(row[py::int_(1)]));
    }
    return evaluated;
}

sweep::Minimize minimizing(const std::string& what) {
    if (what == "bits") return sweep::Minimize::bits;
    if (what == "cost") return sweep::Minimize::cost;
    throw py::value_error("minimize must be \"bits\" or \"cost\", not \"" + what + "\"");
}

// The names of the measure and of what to minimize are resolved before any point runs, so a
// misspelled one fails at once and not after a long sweep. The engine gets a borrowed pointer to
// the reference, null when the user gave none and nothing has asked for it yet, so `data` must
// outlive the run.
py::tuple runSweep(const sweep::SweepPlan& plan, const SweepData& data, unsigned jobs,
                   std::optional<double> targetSnrDb, bool noOverflow, bool bisect,
                   const std::string& snr, bool noLimitCycles, std::size_t trials,
                   const std::string& minimize) {
    sweep::SweepOptions options;
    options.jobs = jobs;
    // Filled by position. The two flags are both bool, so swapping them would compile and silently
    // change the goal.
    options.goal = {targetSnrDb, noOverflow, noLimitCycles, snrMeasure(snr), minimizing(minimize)};
    options.frame = data.frame;
    // The inputs' reference, computed once when they were made, or the user's.
    options.reference = data.reference.get();
    options.bisect = bisect;
    // Checking for limit cycles takes the synthesis plug-in besides the one the points run on.
    // Without the check `trials` has no effect.
    if (noLimitCycles) options.limitCycles = {{&hostedPlugin(Structure::synthesis), trials}};
    sweep::SweepResult result;
    try {
        // The points run in forked workers or, with one job, on the call
        // thread, which holds the plug-in lock throughout, so that no other
        // thread calls the plug-in meanwhile.
        Plugin& plugin = hostedPlugin(data.structure);
        result = runOffInterpreter(
            {}, [&] { return sweep::runSweep(plugin, data.inputs, plan, options); });
    } catch (const sweep::GridError& error) {
        throw gridError(error);
    }
    py::list rows;
    // Built after runOffInterpreter has returned, because creating tuples needs the GIL.
    for (const auto& [point, measures] : result.rows) {
        rows.append(py::make_tuple(point, measuresTuple(measures)));
    }
    // Row 0 can be the best, so Python must compare with None rather than test for truth.
    py::object best = py::none();
    if (result.best) best = py::int_(*result.best);
    return py::make_tuple(rows, best, result.bisected);
}

// The lattice with x's channels split across `jobs` worker processes; the
// quantizers are the tarvolin objects that lattice() made or was given.
py::tuple callChannels(py::handle k, py::handle x, py::handle zi, const py::list& quantizers,
                       int nargout, unsigned jobs, StrArg structure) {
    const Structure lattice = structureArgument(structure);
    LatticeInputs inputs;
    inputs.coefficients = toHostArray(k, "k");
    inputs.data = toHostArray(x, "x");
    inputs.states = toHostArray(zi, "zi");
    // Checked before the loop below, which indexes the list once per role.
    if (quantizers.size() != sweep::sweepRoles) {
        throw py::value_error("six quantizers are needed, one per role");
    }
    QuantizerInputs arrays{};
    for (std::size_t role = 0; role < sweep::sweepRoles; ++role) {
        // A borrowed pointer: the array belongs to the PythonQuantizer, which must live until the
        // call has returned. An element of another type makes the cast raise.
        arrays[role] = quantizers[role].cast<PythonQuantizer&>().hostArray();
    }
    Plugin& plugin = hostedPlugin(lattice);
    // The quantizers are handed to runOffInterpreter as well as to the engine. The other calls
    // here pass {}, since their points hold SPEC texts and no quantizer objects.
    const std::vector<HostArrayPtr> outputs = runOffInterpreter(arrays, [&] {
        return sweep::callAcrossChannels(plugin, nargout, inputs.coefficients.get(),
                                         inputs.data.get(), inputs.states.get(), arrays, jobs);
    });
    // The length is that of what came back, not `nargout`, and the conversion to numpy waits until
    // the GIL is held again.
    py::tuple result(outputs.size());
    for (std::size_t i = 0; i < outputs.size(); ++i) result[i] = toNumpyArray(*outputs[i]);
    return result;
}

}  // namespace

// Arguments are converted when a function is called, not when it is registered, so set_costs may
// take a SweepData although that class is added further down.
void bindSweep(py::module_& module) {
    py::class_<sweep::SweepPlan>(module, "_SweepPlan",
                                 "The points of a sweep, expanded and checked (private)")
        .def_property_readonly("variables",
                               [](const sweep::SweepPlan& plan) {
                                   // A new list on every read, in plan order; changing it in
                                   // Python leaves the plan as it is.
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
        .def("coefficient_spec",
             [](const sweep::SweepPlan& plan, std::size_t point) {
                 // at() checks the index, so a point past the end raises IndexError. The result is
                 // None for a point without a coefficient SPEC.
                 return plan.points.at(point).coefficientSpec;
             })
        .def("coefficient_described",
             [](const sweep::SweepPlan& plan, std::size_t point) {
                 return plan.points.at(point).coefficientDescribed;
             })
        .def("cost",
             [](const sweep::SweepPlan& plan, std::size_t point) {
                 const HardwareCost& cost = plan.points.at(point).cost;
                 // Python reads this by position, the total first and then its parts.
                 return py::make_tuple(cost.total(), cost.multipliers, cost.adders, cost.registers);
             })
        .def_property_readonly(
            "cost_kind",
            [](const sweep::SweepPlan& plan) { return sweep::costKindName(plan.costKind); })
        .def(
            "set_costs",
            [](sweep::SweepPlan& plan, const SweepData& data, const std::string& kind,
               unsigned jobs) {
                // The name is resolved before the shape is worked out or any point costed, so an
                // unknown one leaves the plan unchanged.
                const std::optional<sweep::CostKind> named = sweep::costKindNamed(kind);
                if (!named) {
                    throw py::value_error("cost must be \"model\" or \"yosys\", not \"" + kind +
                                          "\"");
                }
                // The costs depend on the shape of these inputs and on whether they are framewise,
                // so a costed plan describes hardware for that shape only.
                const LatticeShape shape =
                    latticeShape(*data.inputs.coefficients, *data.inputs.data, *data.inputs.states,
                                 data.frame != 0);
                try {
                    // yosys runs in forked workers, as the points do.
                    runOffInterpreter({}, [&] {
                        // Writes the costs into `plan` itself while other Python threads may run,
                        // so callers must not use the plan until set_costs returns.
                        sweep::costPoints(plan, shape, {*named, data.structure, jobs});
                        // A placeholder, as the answer is already in `plan`.
                        return 0;
                    });
                } catch (const sweep::GridError& error) {
                    throw py::value_error("cost=\"yosys\": " + std::string(error.what()));
                } catch (const rtl::AreaError& error) {
                    // Grid errors become ValueError, while area errors become RuntimeError through
                    // pybind11's translation of std::runtime_error, so Python can tell the two
                    // apart.
                    throw std::runtime_error("cost=\"yosys\": " + std::string(error.what()));
                }
            },
            py::arg("inputs"), py::arg("cost") = "model", py::arg("jobs") = 0)
        .def("front", [](const sweep::SweepPlan& plan,
                         py::list rows) { return sweep::onCostFront(plan, rowsOf(rows)); })
        .def("name", &sweep::pointName);

    // Reading `reference` may be slow: the first read computes and stores it when the user gave
    // none, which is why that getter takes the object as non-const.
    py::class_<SweepData, std::shared_ptr<SweepData>>(
        module, "_SweepInputs",
        "k, x, zi as host arrays and, once asked for, their exact reference (private)")
        .def(py::init(&data), py::arg("k"), py::arg("x"), py::arg("zi"),
             py::arg("reference") = py::none(), py::arg("frame") = 0,
             py::arg("structure") = "analysis")
        .def_property_readonly(
            "structure",
            [](const SweepData& data) { return std::string(structureName(data.structure)); })
        .def_property_readonly("reference",
                               [](SweepData& data) { return toNumpyArray(referenceOf(data)); });

    module.def("_call_channels", &callChannels, py::arg("k"), py::arg("x"), py::arg("zi"),
               py::arg("quantizers"), py::arg("nargout"), py::arg("jobs"),
               py::arg("structure") = "analysis",
               "call() with x's channels split across worker processes, equal to one call.");
    module.def("_sweep_plan", &plan, py::arg("names"), py::arg("templates"), py::arg("variables"),
               py::arg("coefficients") = py::none(),
               "Expands and checks every point; ValueError names the first bad one.");
    module.def(
        "_sweep_point",
        [](SweepData& data, const std::vector<std::string>& specs, const std::string& name,
           const std::optional<std::string>& coefficients) {
            // Built directly from texts and not taken from a plan, so only the SPECs are set and
            // the other fields of the point keep their defaults.
            sweep::SweepPoint point;
            point.specs = roleTexts(specs, "specs");
            point.coefficientSpec = coefficients;
            Plugin& plugin = hostedPlugin(data.structure);
            try {
                // Must come before runOffInterpreter, because referenceOf expects the GIL. It sits
                // inside the try, so a plug-in failure while computing the reference is also
                // reported under the point's name.
                const HostArray& reference = referenceOf(data);
                return measuresTuple(runOffInterpreter({}, [&] {
                    return sweep::evaluatePoint(plugin, data.inputs, reference, point, data.frame);
                }));
            } catch (const PluginCallInterrupted&) {
                // Placed ahead of the next handler so that an interruption keeps its type and is
                // not reported as a failure of the point.
                throw;
            } catch (const PluginCallError& error) {
                // Without a name there is nothing to add, and the bare throw passes on the
                // original exception with its type.
                if (name.empty()) throw;
                throw PluginCallError(sweep::pointFailure(name, error.what()));
            }
        },
        py::arg("inputs"), py::arg("specs"), py::arg("name") = "",
        py::arg("coefficients") = py::none(),
        "One point in this process: its measures tuple; a failure names the point.");
    // Returned as bytes because pybind11 would decode a std::string as UTF-8, which a binary
    // encoding need not be.
    module.def(
        "_sweep_encode",
        [](py::handle tuple) { return py::bytes(sweep::encodeMeasures(measuresOf(tuple))); },
        py::arg("measures"), "A measures tuple in the engine's own encoding.");
    // The keyword names are matched to runSweep's parameters by position, so reordering one list
    // without the other would bind values to the wrong options.
    module.def("_sweep_run", &runSweep, py::arg("plan"), py::arg("inputs"), py::arg("jobs"),
               py::arg("target_snr"), py::arg("no_overflow"), py::arg("bisect"),
               py::arg("snr") = "overall", py::arg("no_limit_cycles") = false,
               py::arg("trials") = 8, py::arg("minimize") = "bits",
               "The whole sweep in worker processes: (rows, best row, bisected).");
    module.def(
        "_sweep_cheapest",
        [](const sweep::SweepPlan& plan, py::list rows, std::optional<double> targetSnrDb,
           bool noOverflow, const std::string& snr,
           const std::string& minimize) -> std::optional<std::size_t> {
            // Ranks rows that were already measured, without running a point. The limit-cycle goal
            // is fixed to false, so a row is not ruled out here for ringing.
            return sweep::cheapest(
                {targetSnrDb, noOverflow, false, snrMeasure(snr), minimizing(minimize)}, plan,
                rowsOf(rows));
        },
        py::arg("plan"), py::arg("rows"), py::arg("target_snr"), py::arg("no_overflow"),
        py::arg("snr") = "overall", py::arg("minimize") = "bits",
        "The row of the cheapest point meeting the goal, or None.");
}

}  // namespace tarvolin::python
