// Numbers with exact rational values on each of number's paths, and their exact
// values read back.
#pragma once

#include <gmpxx.h>

#include <ostream>
#include <string>
#include <vector>

#include "tarvolin/platform/number.h"

// How a test number holds its value: a double; MPFR at 53 bits, forced; MPFR at
// 65 bits, unforced (two limbs, the second holding one bit); MPFR at 200 bits.
enum class NumberPath { hardwareDouble, forced53, wide65, wide200 };
inline constexpr NumberPath allNumberPaths[] = {NumberPath::hardwareDouble, NumberPath::forced53,
                                                NumberPath::wide65, NumberPath::wide200};

std::string pathName(NumberPath path);

// The value of a number, exactly, with what a rational cannot say.
struct ExactValue {
    enum class Kind { finite, positiveInfinity, negativeInfinity, nan };
    Kind kind = Kind::finite;
    mpq_class value;
    bool negativeZero = false;

    bool operator==(const ExactValue& other) const = default;
};

std::ostream& operator<<(std::ostream& out, const ExactValue& value);

ExactValue finiteValue(const mpq_class& value, bool negativeZero = false);
ExactValue readExact(const number& value);

mpq_class pow2(long exponent);
bool isDouble(const mpq_class& value);

// The paths that can hold `value` exactly.
std::vector<NumberPath> pathsFor(const mpq_class& value);
number makeNumber(const mpq_class& value, NumberPath path);
// A number on the path holding a double (also NaN, infinities and -0).
number makeNumber(double value, NumberPath path);
