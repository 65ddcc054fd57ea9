/*
 * Turns Python objects into checked C++ values, and reports a bad one with an exception whose
 * message starts with the argument's name. Type is tested before value, so a type message can name
 * what was passed through typeName. Structure names go through choiceIndex and precisions through
 * integerArgument, which keeps their checks and wording in one place. Everything here calls into
 * Python and needs the GIL.
 */
#include "arguments.h"

#include <tarvolin/platform/number.h>

namespace tarvolin::python {

// Drops the module only for builtins; the qualified name keeps the outer class of a nested type,
// as in module.Outer.Inner.
std::string typeName(py::handle value) {
    const py::handle type = py::type::handle_of(value);
    const std::string module = py::str(type.attr("__module__"));
    const std::string name = py::str(type.attr("__qualname__"));
    return module == "builtins" ? name : module + "." + name;
}

namespace {

bool isNumpyBool(py::handle value) {
    return typeName(value) == "numpy.bool_";
}

// A str's UTF-8 form; a lone surrogate has none.
std::string utf8Text(py::handle value, const char* name) {
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(value.ptr(), &size);
    if (text == nullptr) {
        // Only an encoding failure becomes a ValueError; anything else, such as MemoryError, goes
        // on as raised.
        if (!PyErr_ExceptionMatches(PyExc_UnicodeError)) throw py::error_already_set();
        PyErr_Clear();
        throw py::value_error(std::string(name) + " must be text that UTF-8 can encode");
    }
    // The explicit size keeps embedded null characters, where a copy up to the first null would
    // cut the text short.
    return std::string(text, static_cast<std::size_t>(size));
}

}  // namespace

long long integerArgument(py::handle value, const char* name, long long low, long long high) {
    // Python's bool is a subclass of int and passes the index check, so it needs a test of its
    // own.
    if (PyBool_Check(value.ptr()) || isNumpyBool(value) || !PyIndex_Check(value.ptr())) {
        throw py::type_error(std::string(name) + " must be an integer, not " + typeName(value));
    }
    const auto integer = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!integer) throw py::error_already_set();
    int overflow = 0;
    // A value too large for long long sets overflow and returns -1 with no Python error, so the
    // range check below reports it. A -1 with an error pending is a failure; without one it is an
    // ordinary value.
    const long long result = PyLong_AsLongLongAndOverflow(integer.ptr(), &overflow);
    if (result == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow != 0 || result < low || result > high) {
        throw py::value_error(std::string(name) + " must be from " + std::to_string(low) + " to " +
                              std::to_string(high) + ", not " + std::string(py::str(integer)));
    }
    return result;
}

bool booleanArgument(py::handle value, const char* name) {
    if (!PyBool_Check(value.ptr()) && !isNumpyBool(value)) {
        throw py::type_error(std::string(name) + " must be True or False, not " + typeName(value));
    }
    return PyObject_IsTrue(value.ptr()) == 1;
}

std::size_t choiceIndex(py::handle value, const char* name,
                        std::span<const std::string_view> choices) {
    std::string listed;
    for (const std::string_view choice : choices) {
        listed += (listed.empty() ? "'" : ", '") + std::string(choice) + "'";
    }
    if (!py::isinstance<py::str>(value)) {
        throw py::type_error(std::string(name) + " must be a string (one of " + listed + "), not " +
                             typeName(value));
    }
    const std::string text = utf8Text(value, name);
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (text == choices[i]) return i;
    }
    throw py::value_error(std::string(name) + " must be one of " + listed + ", not '" + text + "'");
}

Structure structureArgument(py::handle value) {
    std::array<std::string_view, structureNames.size()> names{};
    // Keeps the table's order, so the index from choiceIndex also selects the entry of
    // structureNames.
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = structureNames[i].name;
    return structureNames[choiceIndex(value, "structure", names)].structure;
}

std::optional<std::string> optionalStringArgument(py::handle value, const char* name) {
    if (value.is_none()) return std::nullopt;
    if (!py::isinstance<py::str>(value)) {
        throw py::type_error(std::string(name) + " must be a string or None, not " +
                             typeName(value));
    }
    return utf8Text(value, name);
}

std::optional<std::uint32_t> precisionArgument(py::handle value, const char* name) {
    if (value.is_none()) return std::nullopt;
    return static_cast<std::uint32_t>(
        integerArgument(value, name, 1, static_cast<long long>(number::maxPrecision)));
}

}  // namespace tarvolin::python
