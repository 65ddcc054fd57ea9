/*
 * Works out in exact GMP rationals what a quantizer should return, so that no rounding of the
 * host's own arithmetic enters the expected values. Each reference divides the value by the
 * spacing of the format, lets roundRational choose the integer and multiplies back. Fixed and
 * float then apply their range rules to the rounded value, not to the input. The functions share
 * no state, and the result carries the value with its overflow, underflow and changed flags.
 */
#include "rational_reference.h"

#include <algorithm>
#include <stdexcept>

using namespace tarvolin;

namespace {

RationalRounding rationalRounding(RoundingMode rounding) {
    switch (rounding) {
        case RoundingMode::nearestAway:
            return RationalRounding::nearestAway;
        case RoundingMode::nearestEven:
            return RationalRounding::nearestEven;
        case RoundingMode::floor:
            return RationalRounding::floor;
        case RoundingMode::ceil:
            return RationalRounding::ceil;
        case RoundingMode::zero:
            return RationalRounding::zero;
    }
    throw std::logic_error("rounding");
}

// For whole powers only, as the exponent is unsigned; scaling by a possibly negative exponent goes
// through pow2.
mpz_class power2(unsigned long exponent) {
    mpz_class result;
    mpz_ui_pow_ui(result.get_mpz_t(), 2, exponent);
    return result;
}

// A rational has no negative zero, so the sign has to travel beside the value.
ExactValue zeroOfSign(bool negative) {
    return finiteValue(0, negative);
}

}  // namespace

// Floor division leaves a fraction in [0, 1) for negative values too, and each mode then picks
// floor or floor + 1. For -5/2 the floor is -3 and the fraction 1/2: zero gives -2, nearestAway -3
// and nearestEven -2.
mpz_class roundRational(const mpq_class& value, RationalRounding rounding) {
    mpz_class floor;
    mpz_fdiv_q(floor.get_mpz_t(), value.get_num_mpz_t(), value.get_den_mpz_t());
    const mpq_class fraction = value - floor;  // in [0, 1)
    switch (rounding) {
        case RationalRounding::floor:
            return floor;
        case RationalRounding::ceil:
            return fraction == 0 ? floor : floor + 1;
        case RationalRounding::zero:
            return (value < 0 && fraction != 0) ? floor + 1 : floor;
        case RationalRounding::nearestAway:
        case RationalRounding::nearestEven: {
            const mpq_class half(1, 2);
            if (fraction < half) return floor;
            if (fraction > half) return floor + 1;
            if (rounding == RationalRounding::nearestAway) return value > 0 ? floor + 1 : floor;
            return mpz_even_p(floor.get_mpz_t()) ? floor : floor + 1;
        }
    }
    throw std::logic_error("rounding");
}

// Gives e with 2^e <= |value| < 2^(e+1). The difference of the bit lengths is either e or one too
// high: 1/3 gives 1 - 2 = -1, and as 1/3 < 1/2 it drops to -2. The value must not be zero, so
// callers return early for it.
long binade(const mpq_class& value) {
    const mpq_class magnitude = abs(value);
    long exponent = static_cast<long>(mpz_sizeinbase(magnitude.get_num_mpz_t(), 2)) -
                    static_cast<long>(mpz_sizeinbase(magnitude.get_den_mpz_t(), 2));
    if (magnitude < pow2(exponent)) --exponent;
    return exponent;
}

ReferenceResult fixedReference(const mpq_class& value, const FixedFormat& format) {
    const unsigned long word = static_cast<unsigned long>(format.word);
    mpz_class code =
        roundRational(value * pow2(format.fraction), rationalRounding(format.rounding));
    const mpz_class low = format.isSigned ? mpz_class(-power2(word - 1)) : mpz_class(0);
    const mpz_class high = (format.isSigned ? power2(word - 1) : power2(word)) - 1;
    ReferenceResult result;
    if (code < low || code > high) {
        result.overflow = true;
        if (format.overflow == FixedOverflow::saturate) {
            code = code < low ? low : high;
        } else {
            // The remainder is never negative, so codes past either end wrap alike. In a signed
            // 8-bit word 128 becomes -128 and -129 becomes 127.
            mpz_fdiv_r_2exp(code.get_mpz_t(), code.get_mpz_t(), word);
            if (code > high) code -= power2(word);
        }
    } else if (code == 0 && value != 0) {
        // A code that wraps round to 0 counts as overflow, not as underflow.
        result.underflow = true;
    }
    result.value = finiteValue(mpq_class(code) * pow2(-format.fraction));
    result.changed = result.value.value != value;
    return result;
}

// For E = 5 and M = 10 the bias is 15 and the result (2 - 2^-10) * 2^15 = 65504.
mpq_class floatMax(const FloatFormat& format) {
    const long bias = (1l << (format.exponent - 1)) - 1;
    return (2 - pow2(-format.mantissa)) * pow2(bias);
}

ReferenceResult floatReference(const mpq_class& value, bool negativeZero,
                               const FloatFormat& format) {
    ReferenceResult result;
    if (value == 0) {
        result.value = zeroOfSign(negativeZero);
        return result;
    }
    const long bias = (1l << (format.exponent - 1)) - 1;
    const long minNormal = 1 - bias;
    const bool negative = value < 0;
    // The spacing of the format's values around `value`: 2^(e-M) in binade e,
    // and the subnormal spacing below the normal range.
    long exponent = binade(value);
    // Without subnormals the spacing keeps shrinking with the value, so one just below the normal
    // range can still round up into it before the flush to zero is decided.
    if (format.subnormals) exponent = std::max(exponent, minNormal);
    const mpq_class spacing = pow2(exponent - format.mantissa);
    const mpq_class rounded =
        mpq_class(roundRational(value / spacing, rationalRounding(format.rounding))) * spacing;
    const mpq_class max = floatMax(format);
    if (rounded == 0 || (!format.subnormals && abs(rounded) < pow2(minNormal))) {
        result.underflow = true;
        result.value = zeroOfSign(negative);
    } else if (abs(rounded) > max) {
        result.overflow = true;
        bool infinite = format.overflow == FloatOverflow::infinity;
        // Rounding that points away from the infinity stops at the largest finite value: zero for
        // both signs, ceil for negative and floor for positive values.
        if (infinite && format.rounding == RoundingMode::zero) infinite = false;
        if (infinite && format.rounding == RoundingMode::ceil && negative) infinite = false;
        if (infinite && format.rounding == RoundingMode::floor && !negative) infinite = false;
        if (infinite) {
            result.value.kind =
                negative ? ExactValue::Kind::negativeInfinity : ExactValue::Kind::positiveInfinity;
        } else {
            result.value = finiteValue(negative ? mpq_class(-max) : max);
        }
    } else {
        result.value = finiteValue(rounded);
    }
    result.changed = !(result.value == finiteValue(value));
    return result;
}

ReferenceResult trimReference(const mpq_class& value, bool negativeZero, const TrimFormat& format) {
    ReferenceResult result;
    if (value == 0) {
        result.value = zeroOfSign(negativeZero);
        return result;
    }
    // Leaves P bits before the point: for P = 3 the value 9 has spacing 2, and 4.5 rounds to even
    // as 4, giving 8. With no exponent limit neither range flag is set.
    const mpq_class spacing = pow2(binade(value) - format.bits + 1);
    result.value = finiteValue(
        mpq_class(roundRational(value / spacing, rationalRounding(format.rounding))) * spacing);
    result.changed = result.value.value != value;
    return result;
}
