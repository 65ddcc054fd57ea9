// number: a real value of selectable precision.
//
// Precision is counted in bits of significand (MPFR's unit), the same unit as a
// quantizer's precision field.
//
// What a number means, whichever way it is held:
//  * A number of precision p holds +-0, +-infinity, NaN or a real value of at
//    most p significant bits, with MPFR's exponent range (about 2^+-2^30, far
//    beyond a double's). It is unforced or forced; the flag only chooses how the
//    value is held, never what it is.
//  * number(v, p, forced) is v rounded to p bits.
//  * +=, -=, *= and * give the exact result of the operands' values rounded once
//    to P bits, P the larger precision of the two, with the exponent unbounded
//    (within MPFR's range); the result has precision P and is forced when either
//    operand is. Zeros, infinities and NaN follow IEEE 754 (x - x is +0).
//  * Unary - negates exactly and keeps precision and flag.
//  * Assignment from a number makes the target a copy of the source: its value,
//    precision and flag. Assignment from a double gives the target the current
//    default precision and flag (getDefaultPrecision()), and the double rounded
//    to that precision. So a value never depends on what its target held.
//  * todouble() is the value rounded to the nearest double, ties to even,
//    subnormals and overflow as IEEE 754 has them (one rounding).
//  * Rounding is to nearest, ties to even (MPFR_RNDN; at one bit a tie goes to
//    the larger magnitude, as MPFR has it).
//  * The process-wide default precision (initially 53, not forced) is what the
//    callers pass when they make a number from nothing.
// Precisions outside [1, maxPrecision] are rejected with std::invalid_argument.
//
// How it is held (two representations behind one 16-byte value):
//  * the double path: an unforced number of at most 53 bits whose value a double
//    holds exactly (subnormals included). Arithmetic runs in hardware, inline,
//    and touches no heap memory.
//  * the multiple-precision path: every other number, forced or wider than 53
//    bits, and also an unforced one of at most 53 bits whose value lies beyond a
//    double's range or is too fine for its subnormals. The value is an MPFR
//    number of exactly the number's precision, in one heap block.
// The double path hands its result over only where it provably is the value
// defined above, and otherwise does the operation again on MPFR at precision P:
//  * P = 53: a sum or difference is the hardware's unless it overflowed (finite
//    operands, infinite result; a subnormal sum is exact). A product is the
//    hardware's unless it overflowed or came out at most 2^-1022 in magnitude
//    (it may have lost bits on the subnormal grid, or be zero from nonzero
//    operands; 2^-1022 itself may be a tiny product rounded up).
//  * P < 53, sums and differences: the hardware sum and its exact error (Knuth's
//    two-sum) decide the rounding to P bits; a tie the 53-bit sum shows is broken
//    by the error's sign. Products with P <= 26: the hardware product of two
//    values of at most 26 bits is exact and is rounded once to P bits. Products
//    with 26 < P < 53, sums below 2^-1022, products at most 2^-1022 and results
//    past the largest double take MPFR.
// A result that a double cannot hold leaves the double path; one that it can
// hold comes back to it.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "tarvolin/platform/api.h"

class TARVOLIN_API number {
  public:
    static constexpr unsigned long maxPrecision = 1ul << 24;
    static constexpr unsigned long doublePrecision = 53;

    // A number of the given value rounded to the given precision, forced or not.
    number(double value, unsigned long precision, bool forceMultiplePrecision);
    number(const number& other);
    number(number&& other) noexcept;
    ~number();

    number& operator=(const number& other);
    number& operator=(number&& other) noexcept;
    number& operator=(double value);

    // Compound operations change the left operand and return it.
    number& operator+=(const number& other);
    number& operator-=(const number& other);
    number& operator*=(const number& other);

    // New values; the operands are left unchanged.
    number operator*(const number& other) const;
    number operator-() const;

    // The value rounded to the nearest double (ties to even).
    double todouble() const;

    static unsigned long getDefaultPrecision();
    static bool getDefaultForceMultiplePrecision();
    // Sets the default precision and, with it, the default force flag.
    static void setDefaultPrecision(unsigned long precision, bool forceMultiplePrecision);

    // Inspection, for the host's quantizers and for tests.
    unsigned long precision() const { return precision_; }
    bool isForced() const { return (bits_ & forcedBit) != 0; }
    bool isMultiplePrecision() const { return (bits_ & multipleBit) != 0; }

    // A finite value's exact bits in two machine words, for kernels that keep
    // values of up to 128 bits in registers and move them in and out without
    // arithmetic: |value| = (high * 2^64 + low) * 2^(exponent - 127) with the top
    // bit of high set, so that 2^exponent <= |value| < 2^(exponent + 1); a zero
    // has high = low = 0 (and any exponent).
    struct Words {
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        std::int64_t exponent = 0;
        bool negative = false;  // also a zero's sign
    };
    // The value's words; false for NaN, infinities and values of more than 128
    // significant bits.
    bool readWords(Words& out) const;
    // A finite double's words.
    static Words wordsOf(double finite);
    // Whether number(x, precision, false) holds every finite double x exactly,
    // so that a kernel may read a double as the number made of it: at 53 bits,
    // or above while MPFR's exponent range takes in every double's. Looks the
    // range up; constant while nobody changes it.
    static bool holdsEveryDouble(unsigned long precision);
    // Whether MPFR's exponent range takes in at least its default one,
    // exponents 1 - 2^30 to 2^30 - 1: the range in which a kernel that keeps
    // its values well inside it computes what number computes. Looks the
    // range up.
    static bool hasDefaultExponentRange();
    // Makes this number the value of `words` at the given precision and flag,
    // exactly, held where number holds such a value (the double path when
    // unforced, at most 53 bits and a double holds it). False, leaving the
    // number as it was, when the value has more significant bits than the
    // precision or its exponent lies outside number's range. Precisions outside
    // [1, maxPrecision] are rejected with std::invalid_argument.
    bool assignWords(const Words& words, unsigned long precision, bool forced);

  private:
    friend struct numberAccess;  // the number library's internals

    static constexpr std::uint32_t forcedBit = 1;
    static constexpr std::uint32_t multipleBit = 2;

    static bool onDoublePath(unsigned long precision, bool forced) {
        return !forced && precision <= doublePrecision;
    }
    static unsigned long larger(unsigned long a, unsigned long b) { return a > b ? a : b; }
    // Both operands are doubles and the result has 53 bits: what the inline
    // paths handle themselves.
    bool bothDoublesAt53(const number& other) const {
        return ((bits_ | other.bits_) & multipleBit) == 0 &&
               larger(precision_, other.precision_) == doublePrecision;
    }
    static bool isFinite(double value) {
        return std::fabs(value) <= std::numeric_limits<double>::max();
    }

    // Takes other's value, precision and flag, leaving other a double zero;
    // this holds no block.
    void takeFrom(number& other) noexcept;

    // Out-of-line paths, in the number library.
    void constructSlow(double value, unsigned long precision, bool forced);
    void copySlow(const number& other);
    void release() noexcept;
    void assignSlow(const number& other);
    void assignDoubleSlow(double value);
    void addSlow(const number& other);
    void subtractSlow(const number& other);
    void multiplySlow(const number& other);
    number negateSlow() const;
    double todoubleSlow() const;

    union {
        double value_;  // double path
        void* block_;   // multiple-precision path: the MPFR value and its limbs
    };
    std::uint32_t precision_;
    std::uint32_t bits_;

    static unsigned long defaultPrecision_;
    static bool defaultForced_;
};

static_assert(sizeof(number) <= 16, "number must stay within two machine words");

inline number::number(double value, unsigned long precision, bool forceMultiplePrecision) {
    // A zero has every precision's bits; other values below 53 bits are rounded
    // out of line.
    if (!forceMultiplePrecision &&
        (precision == doublePrecision || (value == 0.0 && precision - 1 < doublePrecision))) {
        value_ = value;
        precision_ = static_cast<std::uint32_t>(precision);
        bits_ = 0;
    } else {
        constructSlow(value, precision, forceMultiplePrecision);
    }
}

inline number::number(const number& other) {
    if (!other.isMultiplePrecision()) {
        value_ = other.value_;
        precision_ = other.precision_;
        bits_ = other.bits_;
    } else {
        copySlow(other);
    }
}

inline void number::takeFrom(number& other) noexcept {
    precision_ = other.precision_;
    bits_ = other.bits_;
    if (other.isMultiplePrecision()) {
        block_ = other.block_;
        // The moved-from number becomes a plain double zero, still destructible.
        other.value_ = 0.0;
        other.bits_ = 0;
        other.precision_ = static_cast<std::uint32_t>(doublePrecision);
    } else {
        value_ = other.value_;
    }
}

inline number::number(number&& other) noexcept {
    takeFrom(other);
}

inline number::~number() {
    if (isMultiplePrecision()) release();
}

inline number& number::operator=(const number& other) {
    if (((bits_ | other.bits_) & multipleBit) == 0) {
        value_ = other.value_;
        precision_ = other.precision_;
        bits_ = other.bits_;
    } else if (this != &other) {
        assignSlow(other);
    }
    return *this;
}

inline number& number::operator=(number&& other) noexcept {
    if (((bits_ | other.bits_) & multipleBit) == 0) {
        value_ = other.value_;
        precision_ = other.precision_;
        bits_ = other.bits_;
    } else if (this != &other) {
        if (isMultiplePrecision()) release();
        takeFrom(other);
    }
    return *this;
}

inline number& number::operator=(double value) {
    if (!isMultiplePrecision() && !defaultForced_ && defaultPrecision_ == doublePrecision) {
        value_ = value;
        precision_ = static_cast<std::uint32_t>(doublePrecision);
    } else {
        assignDoubleSlow(value);
    }
    return *this;
}

inline number& number::operator+=(const number& other) {
    if (bothDoublesAt53(other)) {
        const double sum = value_ + other.value_;
        if (isFinite(sum)) {
            value_ = sum;
            precision_ = static_cast<std::uint32_t>(doublePrecision);
            return *this;
        }
    }
    addSlow(other);
    return *this;
}

inline number& number::operator-=(const number& other) {
    if (bothDoublesAt53(other)) {
        const double difference = value_ - other.value_;
        if (isFinite(difference)) {
            value_ = difference;
            precision_ = static_cast<std::uint32_t>(doublePrecision);
            return *this;
        }
    }
    subtractSlow(other);
    return *this;
}

inline number& number::operator*=(const number& other) {
    if (bothDoublesAt53(other)) {
        const double product = value_ * other.value_;
        const double magnitude = std::fabs(product);
        // A product above 2^-1022 (which a tiny one may reach by rounding up)
        // and finite, or an exact zero; NaN and the rest go the long way.
        if ((magnitude > std::numeric_limits<double>::min() &&
             magnitude <= std::numeric_limits<double>::max()) ||
            (magnitude == 0.0 && (value_ == 0.0 || other.value_ == 0.0))) {
            value_ = product;
            precision_ = static_cast<std::uint32_t>(doublePrecision);
            return *this;
        }
    }
    multiplySlow(other);
    return *this;
}

inline number number::operator*(const number& other) const {
    number result(*this);
    result *= other;
    return result;
}

inline number number::operator-() const {
    if (isMultiplePrecision()) return negateSlow();
    number result(*this);
    result.value_ = -value_;
    return result;
}

inline double number::todouble() const {
    return isMultiplePrecision() ? todoubleSlow() : value_;
}

inline unsigned long number::getDefaultPrecision() {
    return defaultPrecision_;
}

inline bool number::getDefaultForceMultiplePrecision() {
    return defaultForced_;
}
