// The compiled side of tarvolin.limit_cycles: the search on the synthesis
// plug-in, which the module loads beside the analysis one.
#pragma once

#include <pybind11/pybind11.h>

#include <tarvolin/host/loader.h>

namespace tarvolin::python {

namespace py = pybind11;

// Adds the private _limit_cycles function to the module.
void bindLimitCycles(py::module_& module);

// The synthesis plug-in: loaded on first use (with the GIL held) and kept, as
// hostedPlugin() keeps the analysis plug-in; a failed load is tried again on
// the next use.
Plugin& synthesisPlugin();

}  // namespace tarvolin::python
