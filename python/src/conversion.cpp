#include "conversion.h"

#include <complex>
#include <cstddef>
#include <string>
#include <vector>

#include <tarvolin/host/error.h>
#include <tarvolin/platform/host_array.h>

#include "arguments.h"

namespace tarvolin::python {

namespace {

using ComplexArray = py::array_t<std::complex<double>, py::array::f_style>;
using RealArray = py::array_t<double, py::array::f_style>;

std::string dtypeName(const py::object& array) {
    return py::str(array.attr("dtype"));
}

// The dimension list the host keeps for an array of this shape, asked of the
// host before the copy into float64, since a view (a broadcast one) may stand
// for far more elements than memory could hold once copied.
std::vector<std::size_t> hostDimensions(const py::array& array, const char* name) {
    const std::vector<std::size_t> shape(array.shape(), array.shape() + array.ndim());
    try {
        return haCheckedDimensions(shape);
    } catch (const HostError& error) {
        throw py::value_error(std::string(name) + ": " + error.what() + " for the host");
    }
}

}  // namespace

py::array asNumericArray(py::handle value, const char* name) {
    const py::module_ numpy = py::module_::import("numpy");
    const py::object masked = numpy.attr("ma");
    if (py::isinstance(value, masked.attr("MaskedArray")) &&
        masked.attr("is_masked")(value).cast<bool>()) {
        // NumPy would hand over whatever lies under the mask.
        throw py::value_error(std::string(name) +
                              " has masked elements; give them values with filled() first");
    }
    py::object array;
    try {
        array = numpy.attr("asarray")(value);
    } catch (py::error_already_set& error) {
        // What NumPy cannot make an array of (ragged lists, failing __array__);
        // anything else, such as MemoryError or KeyboardInterrupt, goes on.
        if (!error.matches(PyExc_ValueError) && !error.matches(PyExc_TypeError) &&
            !error.matches(PyExc_OverflowError)) {
            throw;
        }
        throw py::type_error(std::string(name) + " must be a numeric array: " + error.what());
    }
    const std::string kind = py::str(array.attr("dtype").attr("kind"));
    if (kind.size() != 1 || std::string("biufc").find(kind) == std::string::npos) {
        throw py::type_error(std::string(name) +
                             " must be a numeric array (bool, integer, float or complex), not " +
                             (py::isinstance<py::array>(value) ? "an array of " + dtypeName(array)
                                                               : typeName(value)));
    }
    const char* target = kind == "c" ? "complex128" : "float64";
    if (!numpy.attr("can_cast")(array.attr("dtype"), numpy.attr(target), "safe").cast<bool>()) {
        throw py::type_error(std::string(name) + " has dtype " + dtypeName(array) +
                             ", which does not convert to " + target + " without loss");
    }
    hostDimensions(py::reinterpret_borrow<py::array>(array), name);
    // Aligned as well as Fortran-ordered: a view at an odd offset into a byte
    // buffer (as arrays arrive from a network or a file) cannot be read as doubles
    // in place.
    return numpy.attr("require")(array, py::arg("dtype") = numpy.attr(target),
                                 py::arg("requirements") = py::make_tuple("F", "A"));
}

HostArrayPtr toHostArray(py::handle value, const char* name) {
    const py::array array = asNumericArray(value, name);
    const std::vector<std::size_t> dims = hostDimensions(array, name);
    const bool complex = std::string(py::str(array.dtype().attr("kind"))) == "c";

    HostArrayPtr host;
    try {
        host = makeDoubleArray(dims, complex);
    } catch (const HostError& error) {
        throw py::value_error(std::string(name) + ": " + error.what());
    }
    if (!host) throw py::value_error(std::string(name) + ": the host could not make the array");

    const auto count = static_cast<std::size_t>(array.size());
    if (complex) {
        const ComplexArray typed = ComplexArray::ensure(array);
        const std::complex<double>* values = typed.data();
        for (std::size_t i = 0; i < count; ++i) {
            host->realData[i] = values[i].real();
            host->imagData[i] = values[i].imag();
        }
    } else {
        const RealArray typed = RealArray::ensure(array);
        const double* values = typed.data();
        for (std::size_t i = 0; i < count; ++i) host->realData[i] = values[i];
    }
    return host;
}

py::array toNumpyArray(const HostArray& array) {
    if (haGetClassID(&array) != haDoubleClass) {
        throw std::runtime_error("the plug-in returned an array that holds no doubles");
    }
    const std::size_t* dims = haGetDimensions(&array);
    const std::vector<py::ssize_t> shape(dims, dims + array.dimCount);
    const std::size_t count = haGetNumberOfElements(&array);

    if (haIsComplex(&array)) {
        ComplexArray result(shape);
        std::complex<double>* values = result.mutable_data();
        for (std::size_t i = 0; i < count; ++i) {
            values[i] = {array.realData[i], array.imagData[i]};
        }
        return result;
    }
    RealArray result(shape);
    double* values = result.mutable_data();
    for (std::size_t i = 0; i < count; ++i) values[i] = array.realData[i];
    return result;
}

}  // namespace tarvolin::python
