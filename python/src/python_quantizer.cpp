#include "python_quantizer.h"

#include <array>
#include <complex>
#include <cstddef>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include <tarvolin/host/quantizers.h>
#include <tarvolin/platform/number.h>

#include "arguments.h"
#include "conversion.h"

namespace tarvolin::python {

namespace {

double quantizeOne(Quantizer& quantizer, double value) {
    number work(0.0, quantizer.precision(), false);
    work = value;
    quantizer.quantize(work);
    return work.todouble();
}

std::complex<double> quantizeOne(Quantizer& quantizer, std::complex<double> value) {
    const double real = quantizeOne(quantizer, value.real());
    return {real, quantizeOne(quantizer, value.imag())};
}

// The option names of the command-line form.
constexpr std::array<Choice<FixedRounding>, 5> fixedRoundings = {{
    {"nearest", FixedRounding::nearest},
    {"convergent", FixedRounding::convergent},
    {"floor", FixedRounding::floor},
    {"ceil", FixedRounding::ceil},
    {"zero", FixedRounding::zero},
}};
constexpr std::array<Choice<FixedOverflow>, 2> fixedOverflows = {{
    {"saturate", FixedOverflow::saturate},
    {"wrap", FixedOverflow::wrap},
}};
constexpr std::array<Choice<FloatRounding>, 4> floatRoundings = {{
    {"nearest-even", FloatRounding::nearestEven},
    {"zero", FloatRounding::zero},
    {"up", FloatRounding::up},
    {"down", FloatRounding::down},
}};
constexpr std::array<Choice<FloatOverflow>, 2> floatOverflows = {{
    {"infinity", FloatOverflow::infinity},
    {"saturate", FloatOverflow::saturate},
}};

// The host keeps class names that its command-line form can read back, and
// hands them on as C strings: a NUL would cut the object array's class short of
// the quantizer's own.
std::string className(py::handle value, const char* fallback) {
    const std::string name = optionalStringArgument(value, "cls").value_or(fallback);
    if (name.empty() || name.find_first_of(std::string_view(",\0", 2)) != std::string::npos) {
        throw py::value_error(
            "cls must be a non-empty name without commas or NUL characters, not " +
            std::string(py::repr(value)));
    }
    return name;
}

PythonQuantizer fixed(int word, py::handle fraction, py::handle rounding, py::handle overflow,
                      py::handle isSigned, py::handle precision, py::handle cls) {
    FixedFormat format;
    format.word = word;
    format.fraction = static_cast<int>(integerArgument(fraction, "fraction", -65536, 65536));
    format.rounding = choiceArgument(rounding, "rounding", fixedRoundings);
    format.overflow = choiceArgument(overflow, "overflow", fixedOverflows);
    format.isSigned = booleanArgument(isSigned, "signed");
    return PythonQuantizer(makeFixedQuantizer(format, precisionArgument(precision, "precision"),
                                              className(cls, fixedDefaultClass)));
}

PythonQuantizer floating(int exponent, int mantissa, py::handle rounding, py::handle subnormals,
                         py::handle overflow, py::handle precision, py::handle cls) {
    FloatFormat format;
    format.exponent = exponent;
    format.mantissa = mantissa;
    format.rounding = choiceArgument(rounding, "rounding", floatRoundings);
    format.subnormals = booleanArgument(subnormals, "subnormals");
    format.overflow = choiceArgument(overflow, "overflow", floatOverflows);
    return PythonQuantizer(makeFloatQuantizer(format, precisionArgument(precision, "precision"),
                                              className(cls, floatDefaultClass)));
}

// The format ranges are the host's; checking them here lets a message name the
// Python argument that is out of range.
int wordArgument(py::handle value) {
    return static_cast<int>(integerArgument(value, "word", 1, 64));
}
int exponentArgument(py::handle value) {
    return static_cast<int>(integerArgument(value, "exponent", 2, 30));
}
int mantissaArgument(py::handle value) {
    return static_cast<int>(integerArgument(value, "mantissa", 0, 65536));
}

// Every element of `input` quantized, in an array of its shape.
template <typename Element>
py::array quantizeAll(Quantizer& quantizer, const py::array& input) {
    using Values = py::array_t<Element, py::array::f_style>;
    const Values typed = Values::ensure(input);
    Values result(std::vector<py::ssize_t>(input.shape(), input.shape() + input.ndim()));
    const Element* in = typed.data();
    Element* out = result.mutable_data();
    for (py::ssize_t i = 0; i < input.size(); ++i) out[i] = quantizeOne(quantizer, in[i]);
    return result;
}

}  // namespace

PythonQuantizer::PythonQuantizer(std::shared_ptr<Quantizer> quantizer)
    : quantizer_(std::move(quantizer)),
      array_(haCreateObjectArray(quantizer_, quantizer_->className().c_str())) {
    if (!array_) throw std::runtime_error("the host could not make an object array");
}

py::array PythonQuantizer::quantize(py::handle values) {
    const py::array input = asNumericArray(values, "values");
    if (std::string(py::str(input.dtype().attr("kind"))) == "c") {
        return quantizeAll<std::complex<double>>(*quantizer_, input);
    }
    return quantizeAll<double>(*quantizer_, input);
}

std::string PythonQuantizer::repr() const {
    // describe() names the precision and the class where they are not the defaults.
    return "<tarvolin quantizer " + quantizer_->describe() +
           " counter=" + std::to_string(quantizer_->counter()) +
           " calls=" + std::to_string(quantizer_->stats().calls) + ">";
}

void bindQuantizers(py::module_& module) {
    using py::arg;
    py::class_<PythonQuantizer>(module, "Quantizer",
                                "A number format that the plug-in rounds values to. Made by "
                                "fixed(), floating(), trim(), exact() or a preset.")
        .def_property_readonly(
            "counter", [](const PythonQuantizer& q) { return q.quantizer().counter(); },
            "What the kind counts, as the plug-in reads it: overflows (fixed, floating), "
            "changed values (trim) or calls (exact); a signed 32-bit integer that wraps.")
        .def_property_readonly("calls",
                               [](const PythonQuantizer& q) { return q.quantizer().stats().calls; })
        .def_property_readonly(
            "overflows", [](const PythonQuantizer& q) { return q.quantizer().stats().overflows; })
        .def_property_readonly(
            "underflows", [](const PythonQuantizer& q) { return q.quantizer().stats().underflows; })
        .def_property_readonly(
            "min",
            [](const PythonQuantizer& q) -> py::object {
                const QuantizerStats& stats = q.quantizer().stats();
                return stats.seen ? py::object(py::float_(stats.min)) : py::object(py::none());
            },
            "Smallest value handed in since the last reset, or None.")
        .def_property_readonly(
            "max",
            [](const PythonQuantizer& q) -> py::object {
                const QuantizerStats& stats = q.quantizer().stats();
                return stats.seen ? py::object(py::float_(stats.max)) : py::object(py::none());
            },
            "Largest value handed in since the last reset, or None.")
        .def_property_readonly(
            "precision", [](const PythonQuantizer& q) { return q.quantizer().precision(); },
            "Bits the quantizer needs its inputs to carry.")
        .def_property_readonly(
            "cls", [](const PythonQuantizer& q) { return q.quantizer().className(); },
            "The host class name the quantizer object is made under.")
        .def("reset", &PythonQuantizer::reset, "Clears the counter and the statistics.")
        .def("quantize", &PythonQuantizer::quantize, arg("values"),
             "The values rounded to this format, element by element (a complex value real part "
             "first), as float64 or complex128 of the same shape. Counted like any other use.")
        .def("__repr__", &PythonQuantizer::repr)
        // Instances come only from the makers below. One that __new__ made would
        // reach the methods with storage that no constructor ever filled.
        .def_static("__new__", [](const py::args&, const py::kwargs&) -> py::object {
            throw py::type_error(
                "Quantizer objects are made by fixed(), floating(), trim(), "
                "exact() or a preset");
        });

    const auto fixedKind = [](py::handle word, py::handle fraction, py::handle rounding,
                              py::handle overflow, py::handle isSigned, py::handle precision,
                              py::handle cls) {
        return fixed(wordArgument(word), fraction, rounding, overflow, isSigned, precision, cls);
    };
    module.def("fixed", fixedKind, arg("word"), arg("fraction"), arg("rounding") = "nearest",
               arg("overflow") = "saturate", arg("signed") = true, arg("precision") = py::none(),
               arg("cls") = py::none(),
               "Fixed point: `word` bits including the sign, `fraction` of them after the "
               "binary point. rounding: 'nearest' (ties away from zero), 'convergent', "
               "'floor', 'ceil', 'zero'; overflow: 'saturate' or 'wrap'.");

    const auto floatKind = [](py::handle exponent, py::handle mantissa, py::handle rounding,
                              py::handle subnormals, py::handle overflow, py::handle precision,
                              py::handle cls) {
        return floating(exponentArgument(exponent), mantissaArgument(mantissa), rounding,
                        subnormals, overflow, precision, cls);
    };
    module.def("floating", floatKind, arg("exponent"), arg("mantissa"),
               arg("rounding") = "nearest-even", arg("subnormals") = true,
               arg("overflow") = "infinity", arg("precision") = py::none(), arg("cls") = py::none(),
               "IEEE-like binary floating point with `exponent` exponent bits and `mantissa` "
               "stored fraction bits. rounding: 'nearest-even', 'zero', 'up', 'down'; "
               "overflow: 'infinity' or 'saturate'.");

    module.def(
        "trim",
        [](py::handle bits, py::handle rounding, py::handle precision, py::handle cls) {
            TrimFormat format;
            format.bits = static_cast<int>(integerArgument(bits, "bits", 1, 65536));
            format.rounding = choiceArgument(rounding, "rounding", floatRoundings);
            return PythonQuantizer(makeTrimQuantizer(format,
                                                     precisionArgument(precision, "precision"),
                                                     className(cls, trimDefaultClass)));
        },
        arg("bits"), arg("rounding") = "nearest-even", arg("precision") = py::none(),
        arg("cls") = py::none(), "Rounds to `bits` significant bits with an unbounded exponent.");

    module.def(
        "exact",
        [](py::handle precision, py::handle cls) {
            return PythonQuantizer(makeExactQuantizer(precisionArgument(precision, "precision"),
                                                      className(cls, exactDefaultClass)));
        },
        arg("precision") = py::none(), arg("cls") = py::none(),
        "Leaves every value as it is; counts calls.");

    // The presets of the command, with the options of their kind.
    const auto fixedPreset = [&](const char* name, int word, int fraction, const char* doc) {
        module.def(
            name,
            [word, fraction](py::handle rounding, py::handle overflow, py::handle isSigned,
                             py::handle precision, py::handle cls) {
                return fixed(word, py::int_(fraction), rounding, overflow, isSigned, precision,
                             cls);
            },
            py::kw_only(), arg("rounding") = "nearest", arg("overflow") = "saturate",
            arg("signed") = true, arg("precision") = py::none(), arg("cls") = py::none(), doc);
    };
    fixedPreset("q15", 16, 15, "fixed(16, 15)");
    fixedPreset("q31", 32, 31, "fixed(32, 31)");

    const auto floatPreset = [&](const char* name, int exponent, int mantissa, const char* doc) {
        module.def(
            name,
            [exponent, mantissa](py::handle rounding, py::handle subnormals, py::handle overflow,
                                 py::handle precision, py::handle cls) {
                return floating(exponent, mantissa, rounding, subnormals, overflow, precision, cls);
            },
            py::kw_only(), arg("rounding") = "nearest-even", arg("subnormals") = true,
            arg("overflow") = "infinity", arg("precision") = py::none(), arg("cls") = py::none(),
            doc);
    };
    floatPreset("half", 5, 10, "floating(5, 10): IEEE binary16");
    floatPreset("bfloat16", 8, 7, "floating(8, 7)");
    floatPreset("single", 8, 23, "floating(8, 23): IEEE binary32");
}

}  // namespace tarvolin::python
