// The raw call of the plug-in's entry point with its nine inputs.
#pragma once

#include <pybind11/pybind11.h>

namespace tarvolin::python {

namespace py = pybind11;

// Adds call() to the module.
void bindCall(py::module_& module);

}  // namespace tarvolin::python
