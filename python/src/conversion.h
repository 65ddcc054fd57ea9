// NumPy arrays to host arrays and back.
//
// The host keeps arrays in column-major order with at least two dimensions: a
// NumPy scalar becomes 1 x 1, a vector of n elements an n x 1 column, and every
// other array keeps all its dimensions. Back from the host, an array has the
// host array's own dimension list as its shape.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <tarvolin/host/arrays.h>

namespace tarvolin::python {

namespace py = pybind11;

// `value` as a Fortran-ordered float64 or complex128 array: any object that
// NumPy turns into an array of booleans, integers, floats or complex numbers
// that convert to those types without loss of range. Anything else is a
// TypeError naming the argument.
py::array asNumericArray(py::handle value, const char* name);

// A new double host array holding the values of `value` (see asNumericArray).
HostArrayPtr toHostArray(py::handle value, const char* name);

// A new NumPy array (float64, or complex128 for a complex host array) of the
// host array's shape.
py::array toNumpyArray(const HostArray& array);

}  // namespace tarvolin::python
