// The compiled side of tarvolin.sweeps: plans, inputs with their reference,
// single points and whole sweeps in worker processes.
#pragma once

#include <pybind11/pybind11.h>

namespace tarvolin::python {

namespace py = pybind11;

// Adds the private _Sweep* classes and _sweep_* functions to the module.
void bindSweep(py::module_& module);

}  // namespace tarvolin::python
