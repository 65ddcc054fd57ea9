// Linear prediction from the host library for the package's lpc() and the
// conversions between reflection coefficients and polynomials.
#pragma once

#include <pybind11/pybind11.h>

namespace tarvolin::python {

namespace py = pybind11;

void bindLpc(py::module_& module);

}  // namespace tarvolin::python
