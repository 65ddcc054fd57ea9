// Reading Python arguments strictly: a wrong type is a TypeError and a value out
// of range a ValueError, each naming the argument, so that nothing a caller
// passes reaches the host runtime unchecked.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <tarvolin/host/quantizer_spec.h>
#include <tarvolin/host/structures.h>

namespace tarvolin::python {

namespace py = pybind11;

// An integer (Python int or anything with __index__, but not bool) in [low, high].
long long integerArgument(py::handle value, const char* name, long long low, long long high);

// True or False (Python or NumPy booleans only).
bool booleanArgument(py::handle value, const char* name);

// The position in `choices` of a string that is one of them.
std::size_t choiceIndex(py::handle value, const char* name,
                        std::span<const std::string_view> choices);

// The value that a string argument names in one of the host's word tables.
template <typename Value, std::size_t count>
Value choiceArgument(py::handle value, const char* name,
                     const NamedValue<Value> (&choices)[count]) {
    std::array<std::string_view, count> names{};
    for (std::size_t i = 0; i < count; ++i) names[i] = choices[i].name;
    return choices[choiceIndex(value, name, names)].value;
}

// The lattice that `structure` names: "analysis" or "synthesis".
Structure structureArgument(py::handle value);

// An integer argument in the range the host allows that parameter.
inline long long integerArgument(py::handle value, const char* name, const ParameterRange& range) {
    return integerArgument(value, name, range.low, range.high);
}

// None, or a string.
std::optional<std::string> optionalStringArgument(py::handle value, const char* name);

// None, or a precision in bits that a number can carry.
std::optional<std::uint32_t> precisionArgument(py::handle value, const char* name);

// "int", "numpy.ndarray": how messages name the type of what a caller passed.
std::string typeName(py::handle value);

}  // namespace tarvolin::python
