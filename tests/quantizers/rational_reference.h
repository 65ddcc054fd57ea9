// What each quantizer kind must give, computed with exact rationals from the
// formats' definitions alone.
#pragma once

#include <gmpxx.h>

#include "number_values.h"
#include "tarvolin/host/quantizers.h"

struct ReferenceResult {
    ExactValue value;
    bool overflow = false;
    bool underflow = false;
    bool changed = false;  // the value differs from the input
};

enum class RationalRounding { nearestAway, nearestEven, floor, ceil, zero };

mpz_class roundRational(const mpq_class& value, RationalRounding rounding);

// Exponent e with 2^e <= |value| < 2^(e+1); value must not be zero.
long binade(const mpq_class& value);

// The finite, nonzero or zero input value through each format.
ReferenceResult fixedReference(const mpq_class& value, const tarvolin::FixedFormat& format);
ReferenceResult floatReference(const mpq_class& value, bool negativeZero,
                               const tarvolin::FloatFormat& format);
ReferenceResult trimReference(const mpq_class& value, bool negativeZero,
                              const tarvolin::TrimFormat& format);

// The largest finite value of a float format.
mpq_class floatMax(const tarvolin::FloatFormat& format);
