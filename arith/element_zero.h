// A default element of a working array, for either element type.
#pragma once

#include "arith/complex_number.h"
#include "arith/fresh_zero.h"

namespace tarvolin {

template <class Element>
Element zeroElement();

template <>
inline number zeroElement<number>() {
    return freshZero();
}

template <>
inline complexNumber zeroElement<complexNumber>() {
    return complexNumber();
}

}  // namespace tarvolin
