/*
 * Turns nine Python arguments into host arrays, runs the plug-in on them with the interpreter free
 * and returns the outputs as NumPy arrays. The three entry points check their own numbers and then
 * give one shared runner the work to do: a single call, a chain of calls frame by frame, or either
 * of these watched by a CallObserver. The work touches host objects only, and the converted inputs
 * live in the runner until its outputs have become NumPy arrays.
 */
#include "plugin_call.h"

#include <array>
#include <climits>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <tarvolin/host/arrays.h>
#include <tarvolin/host/call_observer.h>
#include <tarvolin/host/framewise.h>
#include <tarvolin/host/lattice_call.h>
#include <tarvolin/host/loader.h>

#include "arguments.h"
#include "call_thread.h"
#include "conversion.h"
#include "python_quantizer.h"
#include "trace_events.h"
#include "typed_argument.h"

namespace tarvolin::python {

namespace {

// What one call() runs on the plug-in: one call or a chain of them.
using PluginWork = std::function<std::vector<HostArrayPtr>(Plugin&, const LatticeArguments&)>;

// The position is the plug-in's input number, and the name is the one that errors show. The entry
// points must list their handles in this same order.
constexpr std::array<const char*, 9> inputNames = {
    "k", "x", "zi", "q4", "q5", "q6", "multiplicand", "product", "sum"};
// Inputs 0 to 2 are arrays and 3 to 8 the six quantizer roles. The conversion loop, the span given
// to the runner and the trace all split the list here.
constexpr std::size_t firstQuantizerInput = 3;

// A quantizer argument is handed over as the object array of its quantizer, a
// SPEC string as that of a new quantizer that lives for the call, and a numeric
// array as it is, for the plug-in to judge.
const HostArray* quantizerInput(py::handle value, const char* name,
                                std::vector<HostArrayPtr>& owned,
                                std::vector<PythonQuantizer>& made) {
    // Nothing goes into `owned` here: the array belongs to the Python object, which the caller's
    // argument keeps alive. One object passed in two roles therefore stays one object.
    if (py::isinstance<PythonQuantizer>(value)) return value.cast<PythonQuantizer&>().hostArray();
    if (py::isinstance<py::str>(value)) {
        // The new quantizer is stored before its array is taken, because the returned pointer has
        // to outlive this function.
        made.push_back(quantizerFromSpec(value, name));
        return made.back().hostArray();
    }
    try {
        // Only a type error is reworded, so that the message lists what a quantizer role accepts.
        // Any other exception passes through unchanged.
        owned.push_back(toHostArray(value, name));
    } catch (const py::type_error&) {
        throw py::type_error(std::string(name) +
                             " must be a tarvolin quantizer or a SPEC string, not " +
                             typeName(value));
    }
    return owned.back().get();
}

// The nine arguments as host arrays, with the owners of what converting them made.
struct ConvertedInputs {
    // `list` holds plain pointers to what `owned`, `made` or the caller's Python objects own, so
    // it must not be used after the struct that holds the owners is gone.
    std::vector<HostArrayPtr> owned;
    std::vector<PythonQuantizer> made;
    LatticeArguments list{};
};

// Converts the Python arguments to host arrays, runs `run(plugin, inputs)` on
// the plug-in of the structure off the interpreter's thread (call_thread.h) and
// returns its outputs as NumPy arrays.
py::tuple runOnConvertedArguments(const std::array<py::handle, 9>& arguments, Structure structure,
                                  PluginWork run) {
    ConvertedInputs inputs;
    // Each argument adds at most one array, so nine slots suffice. The list points to the arrays
    // themselves, not to these slots.
    inputs.owned.reserve(arguments.size());
    // Arguments are converted in input order, so when several are bad the error names the first: a
    // bad k is reported before a bad x.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i < firstQuantizerInput) {
            inputs.owned.push_back(toHostArray(arguments[i], inputNames[i]));
            inputs.list[i] = inputs.owned.back().get();
        } else {
            inputs.list[i] = quantizerInput(arguments[i], inputNames[i], inputs.owned, inputs.made);
        }
    }

    // The GIL is released for the call; the plug-in lock keeps calls from
    // overlapping. Converting the arguments above may have run Python code,
    // calls included.
    Plugin& loaded = hostedPlugin(structure);
    const LatticeArguments& list = inputs.list;
    // The runner also gets the six quantizer inputs, entries 3 to 8. The lambda refers to locals
    // of this function, so the runner must be done with it when it returns or throws.
    const std::vector<HostArrayPtr> outputs = runOffInterpreter(
        std::span(list).subspan(firstQuantizerInput), [&] { return run(loaded, list); });
    // The length follows what came back, not nargout: for nargout 0 the tuple still holds Y.
    py::tuple result(outputs.size());
    for (std::size_t i = 0; i < outputs.size(); ++i) result[i] = toNumpyArray(*outputs[i]);
    return result;
}

py::tuple call(ArrayLikeArg k, ArrayLikeArg x, ArrayLikeArg zi, QuantizerLikeArg q4,
               QuantizerLikeArg q5, QuantizerLikeArg q6, QuantizerLikeArg multiplicand,
               QuantizerLikeArg product, QuantizerLikeArg sum, IntArg nargout, StrArg structure) {
    // Counts above three are the plug-in's to refuse; a negative one means nothing.
    const int outputCount = static_cast<int>(integerArgument(nargout, "nargout", 0, INT_MAX));
    // The work captures its count by value, so it does not depend on this function's locals when
    // the runner calls it.
    return runOnConvertedArguments({k, x, zi, q4, q5, q6, multiplicand, product, sum},
                                   structureArgument(structure),
                                   [=](Plugin& loaded, const LatticeArguments& inputs) {
                                       return callLattice(loaded, outputCount, inputs);
                                   });
}

py::tuple callFramewise(ArrayLikeArg k, ArrayLikeArg x, ArrayLikeArg zi, QuantizerLikeArg q4,
                        QuantizerLikeArg q5, QuantizerLikeArg q6, QuantizerLikeArg multiplicand,
                        QuantizerLikeArg product, QuantizerLikeArg sum, IntArg frame,
                        IntArg nargout, StrArg structure) {
    const int outputCount = static_cast<int>(integerArgument(nargout, "nargout", 0, INT_MAX));
    // At least 1 here; a length of 0 has a meaning only in callTraced.
    const auto frameLength =
        static_cast<std::size_t>(integerArgument(frame, "frame", 1, LLONG_MAX));
    return runOnConvertedArguments(
        {k, x, zi, q4, q5, q6, multiplicand, product, sum}, structureArgument(structure),
        [=](Plugin& loaded, const LatticeArguments& inputs) {
            try {
                // The qualified name picks the host's function over this wrapper of the same name.
                return tarvolin::callFramewise(loaded, outputCount, inputs, frameLength);
            } catch (const FramingError& error) {
                // py::value_error carries only text and touches no Python object until pybind11
                // translates it, so it can be thrown while the GIL is released.
                throw py::value_error(error.what());
            }
        });
}

// call() watched by a CallObserver: the outputs, then the trace (trace_events.h)
// of at most `limit` overflows and `limit` underflows per role. With a frame
// length, the calls of callFramewise, each frame's events named by it.
py::tuple callTraced(ArrayLikeArg k, ArrayLikeArg x, ArrayLikeArg zi, QuantizerLikeArg q4,
                     QuantizerLikeArg q5, QuantizerLikeArg q6, QuantizerLikeArg multiplicand,
                     QuantizerLikeArg product, QuantizerLikeArg sum, IntArg nargout, IntArg limit,
                     IntArg frame, StrArg structure) {
    const int outputCount = static_cast<int>(integerArgument(nargout, "nargout", 0, INT_MAX));
    const auto eventLimit =
        static_cast<std::size_t>(integerArgument(limit, "trace_limit", 0, LLONG_MAX));
    // 0 stands for one plain call. The value also decides how many coefficients the observer
    // assumes: for a 20 x 10 k, a frame length gives 10, the columns of one row, while a plain
    // call gives all 200 elements.
    const auto frameLength =
        static_cast<std::size_t>(integerArgument(frame, "frame", 0, LLONG_MAX));
    const Structure lattice = structureArgument(structure);
    // The observer is made inside the work but read after it, so it is owned out here. The work
    // gets a plain pointer to it, because a std::function must be copyable and a unique_ptr is
    // not.
    std::unique_ptr<CallObserver> observer;
    std::unique_ptr<CallObserver>* const made = &observer;
    py::tuple outputs = runOnConvertedArguments(
        {k, x, zi, q4, q5, q6, multiplicand, product, sum}, lattice,
        [=](Plugin& loaded, const LatticeArguments& inputs) {
            const HostArray& coefficients = *inputs[0];
            const HostArray& data = *inputs[1];
            RoleInputs quantizers{};
            // Drops k, x and zi: role 0 is input 3 (q4) and role 5 is input 8 (sum).
            std::copy(inputs.begin() + firstQuantizerInput, inputs.end(), quantizers.begin());
            // Frame by frame, a call's lattice is one row of the coefficients.
            *made = std::make_unique<CallObserver>(
                quantizers, usesComplexKernel(coefficients, data, *inputs[2]),
                frameLength != 0 && coefficients.dimCount == 2
                    ? haGetN(&coefficients)
                    : haGetNumberOfElements(&coefficients),
                eventLimit, lattice);
            // Keeps k, x and zi and puts the observer's inputs in places 3 to 8, so that the
            // plug-in's quantize calls go through the observer. The caller's list stays as it was.
            LatticeArguments watched = inputs;
            std::copy((*made)->inputs().begin(), (*made)->inputs().end(),
                      watched.begin() + firstQuantizerInput);
            std::vector<HostArrayPtr> results;
            if (frameLength != 0) {
                CallObserver& watching = **made;
                try {
                    // The callback tells the observer which frame is running and where its samples
                    // begin, which is how an event gets its frame number.
                    results = tarvolin::callFramewise(
                        loaded, outputCount, watched, frameLength,
                        [&watching](std::size_t index, std::size_t first, std::size_t samples) {
                            watching.beginFrame(index, first, samples);
                        });
                } catch (const FramingError& error) {
                    throw py::value_error(error.what());
                }
            } else {
                (*made)->beginCall(0, data.dimCount == 0 ? 0 : haGetDimensions(&data)[0]);
                results = callLattice(loaded, outputCount, watched);
            }
            (*made)->finish();
            return results;
        });
    // Reached only when the work ran to its end, so the observer exists. An exception leaves
    // before this line, and no partial trace is returned.
    return py::make_tuple(outputs, traceEvents(*observer));
}

}  // namespace

void bindCall(py::module_& module) {
    module.def(
        "_live_host_counts",
        [] { return py::make_tuple(haLiveArrayCount(), obLiveInterfaceCount()); },
        "Host arrays and object interfaces that exist now, for tests that look for leaks.");
    using py::arg;
    // pybind11 pairs these names with the parameters of call() by position, so the two lists must
    // change together. What follows kw_only, here `structure`, can only be passed by name.
    module.def("call", &call, arg("k"), arg("x"), arg("zi"), arg("q4"), arg("q5"), arg("q6"),
               arg("multiplicand"), arg("product"), arg("sum"), arg("nargout") = 2, py::kw_only(),
               arg("structure") = "analysis",
               R"(Calls the plug-in once with its nine inputs.

Parameters
----------
k : array_like
    The lattice coefficients, any shape, read as a column.
x : array_like
    The data: samples down the rows, every further dimension a channel.
zi : array_like
    The initial states: one more row than there are coefficients, one column
    per channel.
q4, q5, q6 : Quantizer or str
    Raise the working precision to theirs.
multiplicand, product, sum : Quantizer or str
    Quantize the multiplier inputs, the products and the sums. The same object
    passed twice is one object in two roles; a SPEC string is a new quantizer
    for this call alone.
nargout : int, optional
    The number of outputs asked of the plug-in, 0 to 3.

Returns
-------
tuple of numpy.ndarray
    `nargout` arrays (with nargout 0, a tuple holding Y): Y with the host
    array's shape, then the final states (or with 3 outputs the first
    channel's state history), then the per-sample counts.

Raises
------
TypeError, ValueError
    For an argument that cannot be handed to the plug-in, naming it.
PluginError
    For what the plug-in refuses, with its exact message.
)");
    module.def("call_traced", &callTraced, arg("k"), arg("x"), arg("zi"), arg("q4"), arg("q5"),
               arg("q6"), arg("multiplicand"), arg("product"), arg("sum"), arg("nargout"),
               arg("limit"), arg("frame") = 0, py::kw_only(), arg("structure") = "analysis",
               "call() with its quantize calls watched: (outputs, {role: [(kind, sample, "
               "channel, stage, path, operation, before, after, frame, frame_sample), ...]}), "
               "at most `limit` overflows and `limit` underflows per role; with frame > 0, "
               "call_framewise() watched. Use lattice(trace=True).");
    // `frame` comes before `nargout` here, while call_traced takes `nargout` and `limit` before
    // `frame`. Callers that pass these by position depend on each order.
    module.def("call_framewise", &callFramewise, arg("k"), arg("x"), arg("zi"), arg("q4"),
               arg("q5"), arg("q6"), arg("multiplicand"), arg("product"), arg("sum"), arg("frame"),
               arg("nargout") = 2, py::kw_only(), arg("structure") = "analysis",
               "call() frame by frame: k has one row of coefficients per frame of `frame` "
               "samples, the states carried from frame to frame. Use lattice(frame=).");
}

}  // namespace tarvolin::python
