#include "python_quantizer.h"

#include <complex>
#include <cstddef>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include <tarvolin/host/quantizer_spec.h>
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

// The host refuses a class name that would not read back or pass as a C
// string; checking it here lets the message name the Python argument.
std::string className(py::handle value, QuantizerKind kind) {
    const std::string name = optionalStringArgument(value, "cls").value_or(defaultClassName(kind));
    const std::string_view problem = classNameProblem(name);
    if (!problem.empty()) {
        throw py::value_error("cls " + std::string(problem) + ", not " +
                              std::string(py::repr(value)));
    }
    return name;
}

PythonQuantizer fixed(int word, py::handle fraction, py::handle rounding, py::handle overflow,
                      py::handle isSigned, py::handle precision, py::handle cls) {
    FixedFormat format;
    format.word = word;
    format.fraction = static_cast<int>(integerArgument(fraction, "fraction", fixedFractionRange));
    format.rounding = choiceArgument(rounding, "rounding", fixedRoundingNames);
    format.overflow = choiceArgument(overflow, "overflow", fixedOverflowNames);
    format.isSigned = booleanArgument(isSigned, "signed");
    return PythonQuantizer(makeFixedQuantizer(format, precisionArgument(precision, "precision"),
                                              className(cls, QuantizerKind::fixed)));
}

PythonQuantizer floating(int exponent, int mantissa, py::handle rounding, py::handle subnormals,
                         py::handle overflow, py::handle precision, py::handle cls) {
    FloatFormat format;
    format.exponent = exponent;
    format.mantissa = mantissa;
    format.rounding = choiceArgument(rounding, "rounding", floatRoundingNames);
    format.subnormals = booleanArgument(subnormals, "subnormals");
    format.overflow = choiceArgument(overflow, "overflow", floatOverflowNames);
    return PythonQuantizer(makeFloatQuantizer(format, precisionArgument(precision, "precision"),
                                              className(cls, QuantizerKind::floating)));
}

// The format ranges are the host's; checking them here lets a message name the
// Python argument that is out of range.
int wordArgument(py::handle value) {
    return static_cast<int>(integerArgument(value, "word", fixedWordRange));
}
int exponentArgument(py::handle value) {
    return static_cast<int>(integerArgument(value, "exponent", floatExponentRange));
}
int mantissaArgument(py::handle value) {
    return static_cast<int>(integerArgument(value, "mantissa", floatMantissaRange));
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

PythonQuantizer quantizerFromSpec(py::handle spec, const char* name) {
    if (!py::isinstance<py::str>(spec)) {
        throw py::type_error(std::string(name) + " must be a tarvolin quantizer or a SPEC string, not " +
                             typeName(spec));
    }
    const std::string text = optionalStringArgument(spec, name).value_or("");
    try {
        return PythonQuantizer(makeQuantizer(std::string_view(text)));
    } catch (const std::invalid_argument& error) {
        throw py::value_error(std::string(name) + " \"" + text + "\": " + error.what());
    }
}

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
        .def_property_readonly(
            "spec", [](const PythonQuantizer& q) { return q.quantizer().describe(); },
            "The SPEC of the format, which tarvolin.quantizer() and the command read back.")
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
            format.bits = static_cast<int>(integerArgument(bits, "bits", trimBitsRange));
            format.rounding = choiceArgument(rounding, "rounding", floatRoundingNames);
            return PythonQuantizer(makeTrimQuantizer(format,
                                                     precisionArgument(precision, "precision"),
                                                     className(cls, QuantizerKind::trim)));
        },
        arg("bits"), arg("rounding") = "nearest-even", arg("precision") = py::none(),
        arg("cls") = py::none(), "Rounds to `bits` significant bits with an unbounded exponent.");

    module.def(
        "exact",
        [](py::handle precision, py::handle cls) {
            return PythonQuantizer(makeExactQuantizer(precisionArgument(precision, "precision"),
                                                      className(cls, QuantizerKind::exact)));
        },
        arg("precision") = py::none(), arg("cls") = py::none(),
        "Leaves every value as it is; counts calls.");

    module.def(
        "as_quantizer",
        [](py::handle value, const char* name) -> py::object {
            if (py::isinstance<PythonQuantizer>(value)) {
                return py::reinterpret_borrow<py::object>(value);
            }
            return py::cast(quantizerFromSpec(value, name));
        },
        arg("value"), arg("name"),
        "`value` if it is a quantizer, else the new quantizer of the SPEC string `value`; "
        "errors name `name`.");
    module.def(
        "quantizer", [](py::handle spec) { return quantizerFromSpec(spec, "spec"); }, arg("spec"),
        "The quantizer a SPEC names, as the command reads it: 'q15', "
        "'fixed:32:30,rounding=floor,overflow=wrap', 'half,subnormals=off', 'trim:24', "
        "'exact,precision=256'.");

    // The host's presets, with the options of their kind.
    for (const auto& preset : quantizerPresets()) {
        const QuantizerSpec& spec = preset.value;
        const std::string name(preset.name);
        if (spec.kind == QuantizerKind::fixed) {
            const std::string doc = "fixed(" + std::to_string(spec.fixed.word) + ", " +
                                    std::to_string(spec.fixed.fraction) + ")";
            module.def(
                name.c_str(),
                [format = spec.fixed](py::handle rounding, py::handle overflow,
                                      py::handle isSigned, py::handle precision, py::handle cls) {
                    return fixed(format.word, py::int_(format.fraction), rounding, overflow,
                                 isSigned, precision, cls);
                },
                py::kw_only(), arg("rounding") = "nearest", arg("overflow") = "saturate",
                arg("signed") = true, arg("precision") = py::none(), arg("cls") = py::none(),
                doc.c_str());
        } else if (spec.kind == QuantizerKind::floating) {
            const std::string doc = "floating(" + std::to_string(spec.floating.exponent) + ", " +
                                    std::to_string(spec.floating.mantissa) + ")";
            module.def(
                name.c_str(),
                [format = spec.floating](py::handle rounding, py::handle subnormals,
                                         py::handle overflow, py::handle precision,
                                         py::handle cls) {
                    return floating(format.exponent, format.mantissa, rounding, subnormals,
                                    overflow, precision, cls);
                },
                py::kw_only(), arg("rounding") = "nearest-even", arg("subnormals") = true,
                arg("overflow") = "infinity", arg("precision") = py::none(),
                arg("cls") = py::none(), doc.c_str());
        }
    }
}

}  // namespace tarvolin::python
