// The host's array value and the services that a plug-in may call on it.
//
// Ownership: every array a plug-in receives as an input belongs to the host and
// must not be changed or released. An array made by haCreateDoubleMatrix or
// haCreateNumericArray belongs to its creator until it is stored in an output
// slot; from then on it belongs to the host. Arrays stay valid for the whole
// call of the plug-in's entry point.
//
// Errors: plgErrMsgTxt never returns. It throws the host's error, which unwinds
// the plug-in's frames up to the host's call site; the host then releases every
// output the call had stored and reports the message. The creation services
// report a size that cannot be represented, or memory that cannot be had, the
// same way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarvolin/platform/api.h"

// Bits of HostArray::flags.
inline constexpr std::uint32_t haComplexFlag = 0x200;        // storage has imaginary parts
inline constexpr std::uint32_t haDimsByServiceFlag = 0x800;  // dimension list only through
                                                             // haGetDimensions

// Storage classes. Only double arrays carry doubles in realData/imagData.
inline constexpr std::int32_t haDoubleClass = 6;
inline constexpr std::int32_t haInt32Class = 12;
inline constexpr std::int32_t haObjectClass = 20;

// Complexity argument of the creation services.
inline constexpr int haReal = 0;
inline constexpr int haComplex = 1;

struct HostArrayStorage;  // the host's private part

struct HostArray {
    // Number of dimensions; always at least 2.
    std::int32_t dimCount;
    std::uint32_t flags;
    // With dimCount <= 2 the row and column counts; otherwise `list` points to the
    // dimCount sizes. Not valid when haDimsByServiceFlag is set.
    union {
        std::size_t counts[2];
        const std::size_t* list;
    } dimStorage;
    // Real parts (doubles for the double class), first dimension fastest.
    double* realData;
    // Imaginary parts likewise, or null. The array is complex only when
    // haComplexFlag is set and this is not null.
    double* imagData;
    HostArrayStorage* storage;
};

// Ends the current plug-in call with this message. Never returns.
[[noreturn]] TARVOLIN_API void plgErrMsgTxt(const char* message);

// True when the array has the named class: "double", "int32", or for an object
// array the class name it was made with.
TARVOLIN_API bool haIsClass(const HostArray* array, const char* className);
TARVOLIN_API std::int32_t haGetClassID(const HostArray* array);

TARVOLIN_API std::size_t haGetNumberOfElements(const HostArray* array);
// Product of all dimensions after the first.
TARVOLIN_API std::size_t haGetN(const HostArray* array);
// The dimCount dimension sizes, rows first; valid as long as the array is.
TARVOLIN_API const std::size_t* haGetDimensions(const HostArray* array);

// A new double array with zeroed realData (and imagData when complex).
TARVOLIN_API HostArray* haCreateDoubleMatrix(std::size_t rows, std::size_t columns, int complexity);
TARVOLIN_API HostArray* haCreateNumericArray(std::int32_t dimCount, const std::size_t* dims,
                                             std::int32_t classId, int complexity);
