// Test vectors and the codes of a format, from the host library that
// `tarvolin vectors` uses too.
#pragma once

#include <pybind11/pybind11.h>

namespace tarvolin::python {

namespace py = pybind11;

void bindVectors(py::module_& module);

}  // namespace tarvolin::python
