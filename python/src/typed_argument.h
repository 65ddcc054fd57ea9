// Arguments that reach the binding as they are, for the strict checks of
// arguments.h, while the signature that help() and the stub show names the
// Python type they must have ("word: int", not "word: handle").
#pragma once

#include <pybind11/pybind11.h>

namespace tarvolin::python {

namespace py = pybind11;

// The Python object as passed; `Type` only names it in the signature.
template <typename Type>
struct Typed {
    py::handle value;
    operator py::handle() const { return value; }
};

struct IntType {
    static constexpr auto name = py::detail::const_name("int");
};
struct OptionalIntType {
    static constexpr auto name = py::detail::const_name("int | None");
};
struct BoolType {
    static constexpr auto name = py::detail::const_name("bool");
};
struct StrType {
    static constexpr auto name = py::detail::const_name("str");
};
struct OptionalStrType {
    static constexpr auto name = py::detail::const_name("str | None");
};
struct ArrayLikeType {
    static constexpr auto name = py::detail::const_name("numpy.typing.ArrayLike");
};
struct QuantizerLikeType {
    static constexpr auto name = py::detail::const_name("Quantizer | str");
};

using IntArg = Typed<IntType>;
using OptionalIntArg = Typed<OptionalIntType>;
using BoolArg = Typed<BoolType>;
using StrArg = Typed<StrType>;
using OptionalStrArg = Typed<OptionalStrType>;
using ArrayLikeArg = Typed<ArrayLikeType>;
using QuantizerLikeArg = Typed<QuantizerLikeType>;

}  // namespace tarvolin::python

namespace pybind11::detail {

template <typename Type>
struct type_caster<tarvolin::python::Typed<Type>> {
    PYBIND11_TYPE_CASTER(tarvolin::python::Typed<Type>, Type::name);

    // Every object loads; the binding checks it and names the argument.
    bool load(handle source, bool) {
        value.value = source;
        return true;
    }

    static handle cast(const tarvolin::python::Typed<Type>& source, return_value_policy, handle) {
        return source.value.inc_ref();
    }
};

}  // namespace pybind11::detail
