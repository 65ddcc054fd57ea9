// tarvolin._core, the package's compiled part: quantizers, conversions and the
// call of the plug-in, with the host runtime in the interpreter.
#include <pybind11/pybind11.h>

#include <exception>

#include <tarvolin/host/loader.h>

#include "call_thread.h"
#include "conversion.h"
#include "limit_cycles_binding.h"
#include "lpc_binding.h"
#include "plugin_call.h"
#include "python_quantizer.h"
#include "sweep_binding.h"
#include "typed_argument.h"
#include "vectors_binding.h"

namespace py = pybind11;

PYBIND11_MODULE(_core, module) {
    module.doc() = "Host of the tarvolin plug-in for NumPy (private: use the tarvolin package)";

    // As a subclass of ValueError, PluginError is also caught by callers that handle ValueError
    // alone.
    py::register_exception<PluginCallError>(module, "PluginError", PyExc_ValueError);
    // pybind11 asks the newest translator first. An exception not caught here leaves the lambda
    // and passes to the one registered before, so a PluginCallError still becomes PluginError.
    py::register_exception_translator([](std::exception_ptr error) {
        try {
            if (error) std::rethrow_exception(error);
        } catch (const PluginLoadError& loadError) {
            PyErr_SetString(PyExc_OSError, loadError.what());
        }
    });

    // Registers the Quantizer class before the functions that take one, so pybind11 can write its
    // Python name in their signatures.
    tarvolin::python::bindQuantizers(module);
    tarvolin::python::bindCall(module);
    tarvolin::python::bindLpc(module);
    tarvolin::python::bindSweep(module);
    tarvolin::python::bindLimitCycles(module);
    tarvolin::python::bindVectors(module);
    tarvolin::python::stopCallsAtExit(module);
    module.def(
        "as_numeric",
        [](tarvolin::python::ArrayLikeArg value, const char* name) {
            return tarvolin::python::asNumericArray(value, name);
        },
        py::arg("value"), py::arg("name"),
        "`value` as float64 or complex128, as call() converts it; errors name `name`.");
}
