/*
 * Exposes the limit-cycle search to Python as one function. Inputs are checked and converted to
 * host arrays while the GIL is held, the search runs on a call thread, and its results become
 * Python objects only after that thread is done. The starts, given or drawn at random, are
 * returned with the records.
 */
#include "limit_cycles_binding.h"

#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tarvolin/host/limit_cycles.h>
#include <tarvolin/host/loader.h>

#include "call_thread.h"
#include "conversion.h"

namespace tarvolin::python {

namespace {

template <typename Value>
py::object noneOr(const std::optional<Value>& value) {
    // Tests whether a value is held, not what it is, so a stored 0 stays 0.
    return value ? py::cast(*value) : py::none();
}

// (starts, [(outcome, start_sample, period, peak, peak_lsbs)]) with None where
// a field does not apply; `names` are the roles as the caller's messages name
// them.
py::tuple limitCycles(py::handle k, py::handle zi, const std::vector<std::string>& specs,
                      const std::vector<std::string>& names, std::optional<std::size_t> trials,
                      std::uint64_t seed, std::uint64_t samples) {
    // Checked before the copies below, which do not test the destination's size themselves.
    if (specs.size() != roleCount || names.size() != roleCount) {
        throw py::value_error("_limit_cycles needs six SPECs and six names, one per role");
    }
    limit_cycles::SearchSetup setup;
    HostArrayPtr coefficients = toHostArray(k, "k");
    // A borrowed pointer: coefficients must stay alive until the search ends.
    setup.coefficients = coefficients.get();
    std::copy(specs.begin(), specs.end(), setup.specs.begin());
    std::copy(names.begin(), names.end(), setup.names.begin());
    setup.statesName = "zi";
    setup.samples = samples;
    HostArrayPtr starts;
    // True when both are given or both are missing: with zi None and no trials, both sides are
    // true.
    if (zi.is_none() == !trials.has_value()) {
        throw py::value_error("give the starts either as zi or as trials, one of them");
    }
    if (trials) {
        if (*trials < 1) throw py::value_error("trials must be at least 1");
        starts = limit_cycles::randomStarts(limit_cycles::sumFormat(setup),
                                            setup.names[static_cast<std::size_t>(Role::sum)],
                                            haGetNumberOfElements(setup.coefficients), *trials,
                                            seed, haIsComplex(setup.coefficients));
    } else {
        starts = toHostArray(zi, "zi");
    }
    Plugin& plugin = hostedPlugin(Structure::synthesis);
    // The lambda may capture locals by reference because this call returns only once the work has
    // finished or can no longer start. The empty list means no quantizer state is restored after
    // an interrupt.
    std::vector<limit_cycles::StartResult> results = runOffInterpreter(
        {}, [&] { return limit_cycles::findLimitCycles(plugin, setup, *starts); });
    py::list records;
    for (const limit_cycles::StartResult& result : results) {
        records.append(py::make_tuple(std::string(outcomeName(result.outcome)),
                                      noneOr(result.startSample), noneOr(result.period),
                                      noneOr(result.peak), noneOr(result.peakLsbs)));
    }
    return py::make_tuple(toNumpyArray(*starts), records);
}

}  // namespace

void bindLimitCycles(py::module_& module) {
    // No argument has a default, so callers pass None for whichever of zi and trials they leave
    // out.
    module.def("_limit_cycles", &limitCycles, py::arg("k"), py::arg("zi"), py::arg("specs"),
               py::arg("names"), py::arg("trials"), py::arg("seed"), py::arg("samples"),
               "The limit-cycle search: (starts, records); see tarvolin.limit_cycles.");
}

}  // namespace tarvolin::python
