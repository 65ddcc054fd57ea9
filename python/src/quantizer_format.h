// What a Quantizer object says about its format (word, fraction, range, ...),
// equality by format, and copies that keep the format and the statistics.
#pragma once

#include <pybind11/pybind11.h>

#include "python_quantizer.h"

namespace tarvolin::python {

namespace py = pybind11;

// Adds the format attributes, __eq__, __hash__ and __reduce__ (copy, deepcopy,
// pickle) to the Quantizer class, and the function pickle rebuilds with.
void bindQuantizerFormat(py::module_& module, py::class_<PythonQuantizer>& type);

}  // namespace tarvolin::python
