/*
 * Offers the host's linear prediction to Python as four functions that read NumPy input, run the
 * host's routines and put the results in new arrays. The analysis checks window and framing,
 * predicts each frame, lets an optional quantizer round the reflection coefficients, and only then
 * lays the frames out as tables. Wherever a quantizer is used, the GIL is released before
 * PluginCallLock is taken, and Python objects are made after both scopes have ended.
 */
#include "lpc_binding.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <tarvolin/host/coefficient_format.h>
#include <tarvolin/host/loader.h>
#include <tarvolin/host/lpc.h>

#include "conversion.h"
#include "python_quantizer.h"

namespace tarvolin::python {
namespace {

using Samples = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Reads the array flat: a 2 x 3 input gives six values, row after row. The Samples type has
// already made the data contiguous doubles, so the pointer range is valid.
std::vector<double> valuesOf(const Samples& values) {
    return std::vector<double>(values.data(), values.data() + values.size());
}

py::array_t<double> vectorArray(const std::vector<double>& values) {
    py::array_t<double> array(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), array.mutable_data());
    return array;
}

// One row per frame.
template <typename Field>
py::array_t<double> frameTable(const lpc::Analysis& analysis, std::size_t width, Field field) {
    const auto rows = static_cast<py::ssize_t>(analysis.frames.size());
    py::array_t<double> table({rows, static_cast<py::ssize_t>(width)});
    double* out = table.mutable_data();
    for (const lpc::Prediction& frame : analysis.frames) {
        const std::vector<double>& values = field(frame);
        // std::copy returns the position after the last value written, so the next frame starts
        // there. The table is filled exactly only when each frame yields `width` values: at order
        // 10, 10 for k and 11 for a.
        out = std::copy(values.begin(), values.end(), out);
    }
    return table;
}

// The analysis as NumPy arrays: k (frames x M), a (frames x M+1), gain_db and
// stable (one per frame), and the largest change when a quantizer rounded k.
py::dict analyze(const Samples& x, std::size_t order, const std::string& window, std::size_t frame,
                 std::size_t hop, PythonQuantizer* quantizer) {
    const std::optional<lpc::Window> shape = lpc::windowNamed(window);
    if (!shape) {
        throw py::value_error("window must be " + lpc::windowNames() + ", not \"" + window + "\"");
    }
    const lpc::Framing framing{frame, hop};
    // pybind11 would turn std::invalid_argument into a ValueError by itself; the catch puts the
    // argument's name before the message.
    try {
        lpc::checkFraming(framing);
    } catch (const std::invalid_argument& error) {
        throw py::value_error(std::string("hop: ") + error.what());
    }
    const std::vector<double> samples = valuesOf(x);
    lpc::Analysis analysis = lpc::analyze(samples, order, *shape, framing);
    // Stays None without a quantizer, so Python can tell "not rounded" from a rounding that
    // reports a number.
    py::object change = py::none();
    if (quantizer != nullptr) {
        // The quantizer may be serving a call on another thread: it is used
        // while no call runs (python_quantizer.h).
        double rise = 0;
        {
            py::gil_scoped_release released;
            const PluginCallLock noCallRuns;
            // Has to come before the tables are built, since they read this same analysis.
            rise = lpc::quantizeAnalysis(analysis, quantizer->quantizer());
        }
        // Making a Python float needs the GIL, so the plain double is carried out of the scope
        // first.
        change = py::float_(rise);
    }
    py::dict result;
    // The accessor returns a reference, which spares a copy of the vector for each frame.
    result["k"] = frameTable(
        analysis, order, [](const lpc::Prediction& p) -> const auto& { return p.reflection; });
    result["a"] = frameTable(
        analysis, order + 1, [](const lpc::Prediction& p) -> const auto& { return p.polynomial; });
    py::array_t<double> gain(static_cast<py::ssize_t>(analysis.frames.size()));
    py::array_t<bool> stable(static_cast<py::ssize_t>(analysis.frames.size()));
    for (std::size_t i = 0; i < analysis.frames.size(); ++i) {
        gain.mutable_data()[i] = analysis.frames[i].gainDb;
        stable.mutable_data()[i] = analysis.frames[i].stable;
    }
    result["gain_db"] = gain;
    result["stable"] = stable;
    result["change"] = change;
    result["order_reaches_frame"] = lpc::orderReachesFrameLength(samples.size(), order, framing);
    return result;
}

py::array_t<double> stepUp(const Samples& k) {
    return vectorArray(lpc::reflectionToPolynomial(valuesOf(k)));
}

py::array_t<double> stepDown(const Samples& a) {
    try {
        return vectorArray(lpc::polynomialToReflection(valuesOf(a)));
    } catch (const lpc::PolynomialError& error) {
        throw py::value_error(error.what());
    }
}

// k rounded by a coefficient format's quantizer, in k's shape: (k, the largest
// change, whether every rounded |k| < 1).
py::tuple roundK(py::handle k, PythonQuantizer& quantizer) {
    // Reads a Python object, so it is done before the GIL is released.
    const HostArrayPtr given = toHostArray(k, "k");
    RoundedCoefficients rounded;
    {
        // As for the analysis: the quantizer is used while no call runs.
        py::gil_scoped_release released;
        const PluginCallLock noCallRuns;
        rounded = roundCoefficients(*given, quantizer.quantizer());
    }
    return py::make_tuple(toNumpyArray(*rounded.coefficients), rounded.largestChange,
                          rounded.stable);
}

}  // namespace

void bindLpc(py::module_& module) {
    using py::arg;
    // A quantizer of None arrives as a null pointer, which analyze() tests. _round_coefficients
    // takes a reference instead, so None is refused there with a TypeError.
    module.def("lpc_analysis", &analyze, arg("x"), arg("order"), arg("window"), arg("frame"),
               arg("hop"), arg("quantizer").none(true),
               "The autocorrelation method on a 1-D float64 signal (frame 0: one frame); "
               "a dict of k, a, gain_db, stable and change. Use tarvolin.lpc().");
    module.def("_round_coefficients", &roundK, arg("k"), arg("quantizer"),
               "k rounded with the quantizer, as lattice(coefficients=) and "
               "--coefficient-format round it: (k, largest change, stable).");
    module.def("reflection_to_polynomial", &stepUp, arg("k"),
               "Step-up of one vector of reflection coefficients.");
    module.def("polynomial_to_reflection", &stepDown, arg("a"),
               "Step-down of one polynomial with a[0] = 1; ValueError where |k| >= 1.");
}

}  // namespace tarvolin::python
