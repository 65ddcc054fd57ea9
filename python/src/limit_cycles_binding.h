// The compiled side of tarvolin.limit_cycles: the search on the synthesis
// plug-in, which the module loads beside the analysis one.
#pragma once

#include <pybind11/pybind11.h>

#include <tarvolin/host/loader.h>

namespace tarvolin::python {

namespace py = pybind11;

// Adds the private _limit_cycles function to the module.
void bindLimitCycles(py::module_& module);

}  // namespace tarvolin::python
