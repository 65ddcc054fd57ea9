// The kernels, each compiled once in a unit of its own: every family of inline
// kernels and the general path, for every variant. cmake/Plugin.cmake makes one
// unit per kernel from kernel_unit.cpp.in, which defines that instance alone,
// and declares them all here, so that a unit that includes this header compiles
// none of the others: one object holding them all took minutes and gigabytes
// to compile, and any change to a kernel rebuilt every one.
#pragma once

#include <cstdint>

#include "fast/inline_lattice.h"
#include "lattice/lattice.h"
#include "lattice/structure.h"
#include "lattice/variants.h"

// The instances: the inline kernels of `family` (an ArithmeticFamily other
// than fixedCode) for variant V; the integer-code kernels compiled for
// `rounding` (FixedCodeArithmetic's parameter); the general path, which calls
// them all. Every kernel walks the library's structure (lattice/structure.h).
#define TARVOLIN_INLINE_KERNELS(family, V)                                                      \
    template std::int32_t fast::runFamily<fast::ArithmeticFamily::family, V, latticeStructure>( \
        fast::InlineRoles&, const fast::InlineCall<V>&)
#define TARVOLIN_FIXED_CODE_KERNELS(rounding, V)                             \
    template std::int32_t fast::runFixedCode<rounding, V, latticeStructure>( \
        fast::InlineRoles&, const fast::InlineCall<V>&)
#define TARVOLIN_GENERAL_PATH(V)                                                                \
    template void latticeRecursion<V, latticeStructure>(                                        \
        const fast::HostChannel&, V::State*, const V::Coefficient*, std::int32_t, std::int32_t, \
        std::int32_t, std::uint32_t, fast::SampleHistory*)

namespace tarvolin {

// extern TARVOLIN_..._KERNELS(...); and extern TARVOLIN_GENERAL_PATH(...); for
// every unit.
#include "kernels/kernel_declarations.inc"

}  // namespace tarvolin
