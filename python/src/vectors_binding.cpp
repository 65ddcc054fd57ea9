/*
 * Gives Python the integer codes of a number format, the values those codes stand for, and the
 * writer of a test vector directory. The two code functions first parse the format text, then
 * convert the array to a contiguous one and map it element by element into a new array. The writer
 * turns its Python arguments into a request, runs the host library without the GIL and returns the
 * summary as a dict. Bad arguments found here surface as ValueError or TypeError.
 */
#include "vectors_binding.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <tarvolin/host/format_codes.h>
#include <tarvolin/host/roles.h>
#include <tarvolin/host/vectors.h>

#include "conversion.h"

namespace tarvolin::python {
namespace {

// SpecError would not say which text failed, so the spec is put in front of its message.
CodeFormat formatOf(const std::string& spec) {
    try {
        return codeFormat(parseQuantizerSpec(spec));
    } catch (const SpecError& error) {
        throw py::value_error("spec " + spec + ": " + error.what());
    }
}

std::vector<py::ssize_t> shapeOf(const py::array& array) {
    return std::vector<py::ssize_t>(array.shape(), array.shape() + array.ndim());
}

// Signed fixed point as int64 codes, every other format as uint64 words.
template <typename Code>
py::array codeArray(const py::array& values, const CodeFormat& format, bool complex) {
    // A complex array gets one more axis of length 2 for the real and imaginary codes: shape (3,)
    // becomes (3, 2), filled as re, im, re, im.
    std::vector<py::ssize_t> shape = shapeOf(values);
    if (complex) shape.push_back(2);
    py::array_t<Code> codes(shape);
    Code* out = codes.mutable_data();
    auto code = [&](double value) -> Code {
        const std::uint64_t word = codeOf(value, format);
        if constexpr (std::is_signed_v<Code>) return signedCode(word, format);
        return word;
    };
    if (complex) {
        // The cast to C order makes the flat index i follow the same order as the output. A
        // transposed or strided input read through its raw data pointer would come out scrambled.
        const auto in =
            py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast>(values);
        for (py::ssize_t i = 0; i < in.size(); ++i) {
            *out++ = (code(in.data()[i].real()));
            *out++ = (code(in.data()[i].imag()));
        }
    } else {
        const auto in = py::array_t<double, py::array::c_style | py::array::forcecast>(values);
        for (py::ssize_t i = 0; i < in.size(); ++i) *out++ = (code(in.data()[i]));
    }
    return codes;
}

// The spec is parsed before the array, so with both wrong the spec is what gets reported. The
// format's sign, not the dtype of the values, picks the dtype of the result.
py::array codesOf(py::handle values, const std::string& spec) {
    const CodeFormat format = formatOf(spec);
    const py::array numeric = asNumericArray(values, "values");
    const bool complex = std::string(py::str(numeric.dtype().attr("kind"))) == "c";
    if (format.isSigned) return codeArray<std::int64_t>(numeric, format, complex);
    return codeArray<std::uint64_t>(numeric, format, complex);
}

// The result has the shape of the codes. A trailing pair axis made for complex values is not
// folded back: codes of shape (3, 2) give real values of shape (3, 2).
py::array valuesOf(py::handle codes, const std::string& spec) {
    const CodeFormat format = formatOf(spec);
    const py::array given = py::array::ensure(codes);
    // ensure returns an empty array instead of throwing when the conversion fails, so that test
    // must come before any use of dtype. Floats and booleans are refused too, since their kinds
    // are neither i nor u.
    if (!given || (given.dtype().kind() != 'i' && given.dtype().kind() != 'u')) {
        throw py::type_error("codes must be an array of integers");
    }
    py::array_t<double> values(shapeOf(given));
    double* out = values.mutable_data();
    // Unsigned input is taken as words directly, while signed codes first pass through wordOfCode.
    // One shared cast to int64 could not hold words from 2^63 up.
    if (given.dtype().kind() == 'u') {
        const auto in =
            py::array_t<std::uint64_t, py::array::c_style | py::array::forcecast>(given);
        for (py::ssize_t i = 0; i < in.size(); ++i) *out++ = valueOf(in.data()[i], format);
    } else {
        const auto in = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>(given);
        for (py::ssize_t i = 0; i < in.size(); ++i) {
            *out++ = valueOf(wordOfCode(in.data()[i], format), format);
        }
    }
    return values;
}

py::dict writeVectorsFrom(py::handle k, py::handle x, py::handle zi,
                          const std::string& coefficients, const std::string& input,
                          const std::array<std::string, roleCount>& roles,
                          const std::string& structure, std::optional<std::size_t> frame,
                          std::size_t ops, const std::string& radix, bool history,
                          const std::string& out) {
    VectorsRequest request;
    const HostArrayPtr kArray = toHostArray(k, "k");
    const HostArrayPtr xArray = toHostArray(x, "x");
    HostArrayPtr ziArray;
    if (!zi.is_none()) ziArray = toHostArray(zi, "zi");
    // The request holds plain pointers into these arrays, so kArray, xArray and ziArray must live
    // until writeVectors returns. With zi None, states is null and its input name below is empty.
    request.coefficients = kArray.get();
    request.data = xArray.get();
    request.states = ziArray.get();
    request.coefficientFormat = coefficients;
    request.inputFormat = input;
    request.roles = roles;
    const std::optional<Structure> named = structureNamed(structure);
    if (!named) throw py::value_error("structure must be analysis or synthesis, not " + structure);
    request.structure = *named;
    request.frame = frame;
    request.opsSamples = ops;
    const std::optional<Radix> base = valueNamed(radixNames, radix);
    if (!base) throw py::value_error("radix must be hex or bin, not " + radix);
    request.radix = *base;
    request.history = history;
    request.inputNames = {"K", "X", ziArray ? "ZI" : ""};
    VectorsSummary summary;
    {
        // The Python objects were converted above, while the GIL was held; the block below works
        // on C++ data. If an exception leaves it, unwinding takes the GIL back before pybind11
        // translates the error.
        py::gil_scoped_release released;
        try {
            summary = writeVectors(request, out);
        } catch (const OutputDirectoryError& error) {
            py::gil_scoped_acquire acquired;
            throw py::value_error(std::string("out: ") + error.what());
        }
    }
    py::dict result;
    result["directory"] = summary.directory;
    result["files"] = summary.files;
    result["variant"] = std::string(1, summary.variant);
    result["stages"] = summary.stages;
    result["samples"] = summary.samples;
    result["coefficient_change"] = summary.coefficientChange;
    result["input_change"] = summary.inputChange;
    result["state_change"] = summary.stateChange;
    return result;
}

}  // namespace

void bindVectors(py::module_& module) {
    module.def("codes", &codesOf, py::arg("values"), py::arg("spec"),
               "The integer codes of values of a fixed or float format.");
    module.def("values", &valuesOf, py::arg("codes"), py::arg("spec"),
               "The values of integer codes of a fixed or float format.");
    // No argument has a default, so callers pass all twelve. The pybind11 stl casters take roles
    // as a sequence of exactly roleCount strings and turn a frame of None into an empty optional.
    module.def("write_vectors", &writeVectorsFrom, py::arg("k"), py::arg("x"), py::arg("zi"),
               py::arg("coefficients"), py::arg("input"), py::arg("roles"), py::arg("structure"),
               py::arg("frame"), py::arg("ops"), py::arg("radix"), py::arg("history"),
               py::arg("out"), "Writes the vectors directory; returns what it did.");
}

}  // namespace tarvolin::python
