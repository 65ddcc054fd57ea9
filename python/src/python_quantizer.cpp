/*
 * Gives Python the Quantizer class and the functions that make its instances: one for each kind,
 * one for each fixed or floating preset, and those that read a SPEC string. The makers of a kind
 * check arguments under their Python names, fill a host format and wrap the resulting quantizer
 * with the object array that the plug-in is handed. Rounding, resetting and reading the counts
 * happen with the GIL released and PluginCallLock held, because a call on another thread may be
 * using the same object. Format and precision do not change, so they are read without the lock.
 */
#include "python_quantizer.h"

#include <complex>
#include <cstddef>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <tarvolin/host/loader.h>
#include <tarvolin/host/quantizer_spec.h>
#include <tarvolin/host/quantizers.h>
#include <tarvolin/platform/number.h>

#include "arguments.h"
#include "conversion.h"
#include "quantizer_format.h"
#include "typed_argument.h"

namespace tarvolin::python {

namespace {

// Works on a temporary number made with the quantizer's own precision. The quantizer changes that
// number in place, and the result is then read back as a double.
double quantizeOne(Quantizer& quantizer, double value) {
    number work(0.0, quantizer.precision(), false);
    work = value;
    quantizer.quantize(work);
    return work.todouble();
}

// One complex element makes two quantize calls. Naming the real part first fixes their order,
// which matters because each call moves the counts.
std::complex<double> quantizeOne(Quantizer& quantizer, std::complex<double> value) {
    const double real = quantizeOne(quantizer, value.real());
    return {real, quantizeOne(quantizer, value.imag())};
}

// The host refuses a class name that would not read back or pass as a C
// string; checking it here lets the message name the Python argument.
std::string className(py::handle value, QuantizerKind kind) {
    // Only an absent cls takes the kind's default name. An empty string counts as given and goes
    // on to the check below.
    const std::string name = optionalStringArgument(value, "cls").value_or(defaultClassName(kind));
    const std::string_view problem = classNameProblem(name);
    if (!problem.empty()) {
        // repr shows the argument as Python writes it, so a NUL character appears as \x00 and does
        // not cut the message short.
        throw py::value_error("cls " + std::string(problem) + ", not " +
                              std::string(py::repr(value)));
    }
    return name;
}

// `word` arrives checked, while `fraction` is still a Python object and is checked here. The maker
// and the fixed presets share this function, so a preset wraps its own fraction in a Python int.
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

// Takes both sizes as plain ints: the maker checks them beforehand, and a preset supplies the
// host's own numbers.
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
    // integerArgument throws for a value outside the range, so the cast to int only sees values
    // that lie inside it.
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
    // Converts to column-major elements of the wanted type. Input and result share this layout, so
    // one flat index names the same element in both: in a 2 x 3 array, index 1 is row 1, column 0
    // on either side.
    const Values typed = Values::ensure(input);
    Values result(std::vector<py::ssize_t>(input.shape(), input.shape() + input.ndim()));
    // The raw pointers are taken while the GIL is held, and the loop then touches no Python
    // object. `typed` keeps the input alive until the end.
    const Element* in = typed.data();
    Element* out = result.mutable_data();
    const py::ssize_t count = input.size();
    {
        py::gil_scoped_release released;
        // Taken after the GIL is released: a thread that waited here with the GIL could block the
        // very call it waits for. The lock covers the whole loop, so no plug-in call falls between
        // two elements of one array.
        const PluginCallLock noCallRuns;
        for (py::ssize_t i = 0; i < count; ++i) out[i] = quantizeOne(quantizer, in[i]);
    }
    return result;
}

}  // namespace

// `name` is the Python argument that errors mention, so the same function serves `spec` and the
// plug-in's quantizer roles such as `q4`.
PythonQuantizer quantizerFromSpec(py::handle spec, const char* name) {
    if (!py::isinstance<py::str>(spec)) {
        throw py::type_error(std::string(name) +
                             " must be a tarvolin quantizer or a SPEC string, not " +
                             typeName(spec));
    }
    // The type check above has already turned None away, so the empty fallback only unwraps the
    // optional.
    const std::string text = optionalStringArgument(spec, name).value_or("");
    try {
        return PythonQuantizer(makeQuantizer(std::string_view(text)));
    } catch (const std::invalid_argument& error) {
        // Adds the argument's name and the SPEC text to the host's reason, so that a call with
        // several SPEC strings shows which one failed.
        throw py::value_error(std::string(name) + " \"" + text + "\": " + error.what());
    }
}

// The array is built from the member quantizer_, since the parameter has been moved from by then.
// quantizer_ must therefore stay declared before array_ in the class, as members are initialized
// in that order.
PythonQuantizer::PythonQuantizer(std::shared_ptr<Quantizer> quantizer)
    : quantizer_(std::move(quantizer)),
      array_(haCreateObjectArray(quantizer_, quantizer_->className().c_str())) {
    if (!array_) throw std::runtime_error("the host could not make an object array");
}

// Takes counter and statistics under one lock, so both describe the same moment. The Reading is
// complete before the lock is released and the GIL taken back.
PythonQuantizer::Reading PythonQuantizer::read() const {
    py::gil_scoped_release released;
    const PluginCallLock noCallRuns;
    return {quantizer_->counter(), quantizer_->stats()};
}

// Waits for a running plug-in call to end, so the counts are not cleared in the middle of one.
void PythonQuantizer::reset() {
    py::gil_scoped_release released;
    const PluginCallLock noCallRuns;
    quantizer_->reset();
}

py::array PythonQuantizer::quantize(py::handle values) {
    const py::array input = asNumericArray(values, "values");
    // dtype kind "c" means complex. Everything else is handled as double, so an integer array
    // comes back as float64.
    if (std::string(py::str(input.dtype().attr("kind"))) == "c") {
        return quantizeAll<std::complex<double>>(*quantizer_, input);
    }
    return quantizeAll<double>(*quantizer_, input);
}

std::string PythonQuantizer::repr() const {
    // describe() names the precision and the class where they are not the defaults.
    const Reading reading = read();
    return "<tarvolin quantizer " + quantizer_->describe() +
           " counter=" + std::to_string(reading.counter) +
           " calls=" + std::to_string(reading.stats.calls) + ">";
}

namespace {

// The numpydoc sections the makers share.
constexpr const char* commonParameters = R"(precision : int or None, optional
    Bits the quantizer asks its inputs to carry; by default enough for the exact
    product of two values of the format, and at least 53 (exact: 53).
cls : str or None, optional
    The host class name the object is handed over under; the kind's own name by
    default. Non-empty, without commas or NUL characters.)";

constexpr const char* returnsAndRaises = R"(

Returns
-------
Quantizer

Raises
------
TypeError
    For an argument of the wrong type, naming it.
ValueError
    For a value outside its range, naming it.)";

constexpr const char* fixedOptions = R"(rounding : str, optional
    'nearest' (ties away from zero), 'convergent' (ties to even), 'floor',
    'ceil' or 'zero'.
overflow : str, optional
    'saturate' (clamp to the largest or smallest code) or 'wrap' (modulo 2**word).
signed : bool, optional
    False for unsigned codes in [0, 2**word - 1].
)";

constexpr const char* floatOptions = R"(rounding : str, optional
    'nearest-even', 'zero', 'up' or 'down'.
subnormals : bool, optional
    False flushes results below the normal range to zero.
overflow : str, optional
    'infinity' (as IEEE 754 has it) or 'saturate' (the largest finite value).
)";

// "name : int\n    What, lo to hi.\n", the range the host allows.
std::string integerDoc(const char* name, const char* what, const ParameterRange& range) {
    return std::string(name) + " : int\n    " + what + ", " + std::to_string(range.low) + " to " +
           std::to_string(range.high) + ".\n";
}

std::string makerDoc(const std::string& summary, const std::string& parameters) {
    // The pieces are joined without separators, so their line ends matter: `parameters` has to end
    // with a newline or be empty, commonParameters ends without one, and returnsAndRaises opens
    // with the two that leave a blank line before its heading.
    return summary + "\n\nParameters\n----------\n" + parameters + commonParameters +
           returnsAndRaises;
}

// A property that reads the quantizer's format or precision, which never change.
template <typename Read>
void readOnly(py::class_<PythonQuantizer>& type, const char* name, Read read, const char* doc) {
    type.def_property_readonly(
        name, [read](const PythonQuantizer& q) { return read(q.quantizer()); }, doc);
}

// A property that reads what the quantizer has counted (PythonQuantizer::read).
template <typename Read>
void countOnly(py::class_<PythonQuantizer>& type, const char* name, Read read, const char* doc) {
    // Each access takes a fresh Reading. Two properties read one after the other can therefore
    // differ by a call that ran in between.
    type.def_property_readonly(
        name, [read](const PythonQuantizer& q) { return read(q.read()); }, doc);
}

// The options of each kind as keyword arguments, their defaults the host
// format's own, and precision and cls, which every maker takes.
std::string defaultWord(std::string_view word) {
    return std::string(word);
}

// The order must match the parameters of the maker's lambda: rounding, overflow, signed. pybind11
// pairs names and parameters by position, so a swap would put a default on the wrong option.
auto fixedOptionArguments() {
    const FixedFormat defaults;
    return std::make_tuple(
        py::arg("rounding") = defaultWord(nameOf(fixedRoundingNames, defaults.rounding)),
        py::arg("overflow") = defaultWord(nameOf(fixedOverflowNames, defaults.overflow)),
        py::arg("signed") = defaults.isSigned);
}

// Here `subnormals` stands between rounding and overflow, unlike the fixed options; the floating
// lambdas take their parameters in this order.
auto floatOptionArguments() {
    const FloatFormat defaults;
    return std::make_tuple(
        py::arg("rounding") = defaultWord(nameOf(floatRoundingNames, defaults.rounding)),
        py::arg("subnormals") = defaults.subnormals,
        py::arg("overflow") = defaultWord(nameOf(floatOverflowNames, defaults.overflow)));
}

auto trimOptionArguments() {
    const TrimFormat defaults;
    return std::make_tuple(py::arg("rounding") =
                               defaultWord(nameOf(floatRoundingNames, defaults.rounding)));
}

// defineMaker appends these two to whatever it is given, so each maker's function has to end with
// precision and cls.
auto commonArguments() {
    return std::make_tuple(py::arg("precision") = py::none(), py::arg("cls") = py::none());
}

// module.def with the arguments of a tuple, then the docstring.
template <typename Function, typename Arguments>
void defineMaker(py::module_& module, const std::string& name, Function function,
                 Arguments arguments, const std::string& doc) {
    // std::apply spreads the tuple so that module.def sees each argument as a parameter of its
    // own. For trim that gives bits, rounding, precision, cls and then the docstring. pybind11
    // copies the name and the docstring, so temporary strings are enough.
    std::apply([&](auto&&... each) { module.def(name.c_str(), function, each..., doc.c_str()); },
               std::tuple_cat(std::move(arguments), commonArguments()));
}

// Before the first value there is no smallest or largest, so `seen` decides between the number and
// None. Both arms are written as py::object because the conditional needs one common type.
py::object statistic(bool seen, double value) {
    return seen ? py::object(py::float_(value)) : py::object(py::none());
}

}  // namespace

void bindQuantizers(py::module_& module) {
    using py::arg;
    py::class_<PythonQuantizer> type(module, "Quantizer",
                                     R"(A number format that the plug-in rounds values to.

Made by quantizer() from a SPEC string, by fixed(), floating(), trim(),
exact() or a preset. Pass one object in several roles to have the plug-in see
one object; its counters and statistics add up over every call it serves.)");
    using Reading = PythonQuantizer::Reading;
    countOnly(
        type, "counter", [](const Reading& r) { return r.counter; },
        "int: What the kind counts, as the plug-in reads it: overflows (fixed, floating), "
        "changed values (trim) or calls (exact); a signed 32-bit integer that wraps.");
    countOnly(
        type, "calls", [](const Reading& r) { return r.stats.calls; },
        "int: Values handed in since the last reset.");
    countOnly(
        type, "overflows", [](const Reading& r) { return r.stats.overflows; },
        "int: Values outside the format's range since the last reset.");
    countOnly(
        type, "underflows", [](const Reading& r) { return r.stats.underflows; },
        "int: Nonzero values that became zero since the last reset.");
    countOnly(
        type, "min", [](const Reading& r) { return statistic(r.stats.seen, r.stats.min); },
        "float or None: Smallest value handed in since the last reset, or None.");
    countOnly(
        type, "max", [](const Reading& r) { return statistic(r.stats.seen, r.stats.max); },
        "float or None: Largest value handed in since the last reset, or None.");
    readOnly(
        type, "precision", [](const Quantizer& q) { return q.precision(); },
        "int: Bits the quantizer needs its inputs to carry.");
    readOnly(
        type, "cls", [](const Quantizer& q) { return q.className(); },
        "str: The host class name the quantizer object is made under.");
    readOnly(
        type, "spec", [](const Quantizer& q) { return q.describe(); },
        "str: The SPEC of the format, which quantizer() and the command read back.");
    type.def("reset", &PythonQuantizer::reset, "Clears the counter and the statistics.")
        .def(
            "quantize", [](PythonQuantizer& q, ArrayLikeArg values) { return q.quantize(values); },
            arg("values"), R"(The values rounded to this format, element by element.

Parameters
----------
values : array_like
    Any numeric array; a complex element is rounded real part first.

Returns
-------
numpy.ndarray
    float64, or complex128 for complex values, of the shape of `values`.

Notes
-----
Counted like any other use: the counter and the statistics move.)")
        .def("__repr__", &PythonQuantizer::repr)
        // Instances come only from the makers below. One that __new__ made would
        // reach the methods with storage that no constructor ever filled.
        .def_static("__new__", [](const py::args&, const py::kwargs&) -> py::object {
            // The makers are not affected: pybind11 allocates the objects it returns from C++
            // without calling the Python-level __new__.
            throw py::type_error(
                "Quantizer objects are made by quantizer(), fixed(), floating(), trim(), "
                "exact() or a preset");
        });
    bindQuantizerFormat(module, type);

    // wordArgument runs before fixed() is entered, so a bad word is reported ahead of a bad
    // fraction. The required arguments come first in the tuple, then the options with defaults.
    defineMaker(
        module, "fixed",
        [](IntArg word, IntArg fraction, StrArg rounding, StrArg overflow, BoolArg isSigned,
           OptionalIntArg precision, OptionalStrArg cls) {
            return fixed(wordArgument(word), fraction, rounding, overflow, isSigned, precision,
                         cls);
        },
        std::tuple_cat(std::make_tuple(arg("word"), arg("fraction")), fixedOptionArguments()),
        makerDoc("Fixed point: a word of `word` bits, `fraction` of them after the binary point.",
                 integerDoc("word", "Bits including the sign", fixedWordRange) +
                     integerDoc("fraction", "Bits after the binary point", fixedFractionRange) +
                     fixedOptions));

    // Both sizes pass their range checks here, because floating() itself takes plain ints and does
    // not check them under a Python name.
    defineMaker(
        module, "floating",
        [](IntArg exponent, IntArg mantissa, StrArg rounding, BoolArg subnormals, StrArg overflow,
           OptionalIntArg precision, OptionalStrArg cls) {
            return floating(exponentArgument(exponent), mantissaArgument(mantissa), rounding,
                            subnormals, overflow, precision, cls);
        },
        std::tuple_cat(std::make_tuple(arg("exponent"), arg("mantissa")), floatOptionArguments()),
        makerDoc("IEEE-like binary floating point.",
                 integerDoc("exponent", "Exponent bits", floatExponentRange) +
                     integerDoc("mantissa", "Stored fraction bits", floatMantissaRange) +
                     floatOptions));

    // The format is filled inside the lambda, since no preset branch below shares this code as the
    // fixed and floating ones do.
    defineMaker(
        module, "trim",
        [](IntArg bits, StrArg rounding, OptionalIntArg precision, OptionalStrArg cls) {
            TrimFormat format;
            format.bits = static_cast<int>(integerArgument(bits, "bits", trimBitsRange));
            format.rounding = choiceArgument(rounding, "rounding", floatRoundingNames);
            return PythonQuantizer(makeTrimQuantizer(format,
                                                     precisionArgument(precision, "precision"),
                                                     className(cls, QuantizerKind::trim)));
        },
        std::tuple_cat(std::make_tuple(arg("bits")), trimOptionArguments()),
        makerDoc("Rounds to `bits` significant bits with an unbounded exponent.",
                 integerDoc("bits", "Significant bits", trimBitsRange) +
                     "rounding : str, optional\n    'nearest-even', 'zero', 'up' or 'down'.\n"));

    // Has no format to fill. The empty tuple leaves precision and cls as the only arguments, and
    // the empty parameter text lets the docstring start with precision.
    defineMaker(
        module, "exact",
        [](OptionalIntArg precision, OptionalStrArg cls) {
            return PythonQuantizer(makeExactQuantizer(precisionArgument(precision, "precision"),
                                                      className(cls, QuantizerKind::exact)));
        },
        std::make_tuple(),
        makerDoc("Leaves every value as it is and counts calls; raises the working precision "
                 "to `precision`.",
                 ""));

    module.def(
        "as_quantizer",
        [](QuantizerLikeArg value, const char* name) -> py::object {
            if (py::isinstance<PythonQuantizer>(value)) {
                // Returns the same Python object with one more reference, not a copy, so an object
                // used in several roles keeps one identity and one set of counts.
                return py::reinterpret_borrow<py::object>(value.value);
            }
            // Each SPEC string gives a new object: the same text passed twice makes two quantizers
            // with separate counts.
            return py::cast(quantizerFromSpec(value, name));
        },
        arg("value"), arg("name"),
        "`value` if it is a quantizer, else the new quantizer of the SPEC string `value`; "
        "errors name `name`.");
    // The middle part of the text is fetched from the host at import, so the kinds and options
    // listed are the ones the host describes.
    const std::string quantizerDoc =
        R"(The quantizer a SPEC names, as the tarvolin command reads it.

Parameters
----------
spec : str
    A kind and its numbers or a preset, then comma-separated options::

)" + quantizerSpecHelp(8) +
        R"(
Returns
-------
Quantizer
    A new object, whose `spec` reads back to the same format.

Raises
------
TypeError
    When `spec` is no string.
ValueError
    For a SPEC that does not read or names no valid format.

Examples
--------
>>> import tarvolin
>>> tarvolin.quantizer("q15").spec
'fixed:16:15'
>>> tarvolin.quantizer("float:8:7,rounding=zero,subnormals=off").spec
'float:8:7,rounding=zero,subnormals=off'
)";
    module.def(
        "quantizer", [](StrArg spec) { return quantizerFromSpec(spec, "spec"); }, arg("spec"),
        quantizerDoc.c_str());

    // The host's presets, with the options of their kind.
    for (const auto& preset : quantizerPresets()) {
        // A reference into the host's entry, good for this pass of the loop only. The lambdas
        // below outlive the loop and therefore capture their own copy of the format.
        const QuantizerSpec& spec = preset.value;
        const std::string name(preset.name);
        const std::string summary = "The preset " + name + ": " + formatQuantizerSpec(spec) + ".";
        // Presets of the fixed and floating kinds become functions; one of another kind would get
        // none here.
        if (spec.kind == QuantizerKind::fixed) {
            // kw_only comes first, so the options must be named: q15(rounding="floor") is accepted
            // and q15("floor") raises a TypeError.
            defineMaker(
                module, name,
                [format = spec.fixed](StrArg rounding, StrArg overflow, BoolArg isSigned,
                                      OptionalIntArg precision, OptionalStrArg cls) {
                    // Only word and fraction come from the preset: 16 and 15 for q15, whose SPEC
                    // is fixed:16:15. Rounding, overflow and signedness come from the arguments,
                    // whose defaults are those of a default FixedFormat. The temporary Python int
                    // lives until the call returns.
                    return fixed(format.word, py::int_(format.fraction), rounding, overflow,
                                 isSigned, precision, cls);
                },
                std::tuple_cat(std::make_tuple(py::kw_only()), fixedOptionArguments()),
                makerDoc(summary, fixedOptions));
        } else if (spec.kind == QuantizerKind::floating) {
            defineMaker(
                module, name,
                [format = spec.floating](StrArg rounding, BoolArg subnormals, StrArg overflow,
                                         OptionalIntArg precision, OptionalStrArg cls) {
                    // As in the fixed branch, the preset gives only the two sizes, here without a
                    // range check, and the options come from the caller or a default FloatFormat.
                    return floating(format.exponent, format.mantissa, rounding, subnormals,
                                    overflow, precision, cls);
                },
                std::tuple_cat(std::make_tuple(py::kw_only()), floatOptionArguments()),
                makerDoc(summary, floatOptions));
        }
    }
}

}  // namespace tarvolin::python
