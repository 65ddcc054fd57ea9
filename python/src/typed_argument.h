// Arguments that reach the binding as they are, for the strict checks of
// arguments.h, while the signature that help() and the stub show names the
// Python type they must have ("word: int", not "word: handle").
#pragma once

#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstddef>

namespace tarvolin::python {

namespace py = pybind11;

// A Python type's name as a template argument.
template <std::size_t size>
struct PythonTypeName {
    char text[size];
    constexpr PythonTypeName(const char (&name)[size]) { std::copy_n(name, size, text); }
};

// The Python object as passed; `name` only names its type in the signature.
template <PythonTypeName name>
struct Typed {
    py::handle value;
    operator py::handle() const { return value; }
};

using IntArg = Typed<"int">;
using OptionalIntArg = Typed<"int | None">;
using BoolArg = Typed<"bool">;
using StrArg = Typed<"str">;
using OptionalStrArg = Typed<"str | None">;
using ArrayLikeArg = Typed<"numpy.typing.ArrayLike">;
using QuantizerLikeArg = Typed<"Quantizer | str">;

}  // namespace tarvolin::python

namespace pybind11::detail {

template <tarvolin::python::PythonTypeName typeName>
struct type_caster<tarvolin::python::Typed<typeName>> {
    PYBIND11_TYPE_CASTER(tarvolin::python::Typed<typeName>, const_name(typeName.text));

    // Every object loads; the binding checks it and names the argument.
    bool load(handle source, bool) {
        value.value = source;
        return true;
    }

    static handle cast(const tarvolin::python::Typed<typeName>& source, return_value_policy,
                       handle) {
        return source.value.inc_ref();
    }
};

}  // namespace pybind11::detail
