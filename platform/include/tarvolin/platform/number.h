// number: a real value of selectable precision.
//
// Precision is counted in bits of significand (MPFR's unit), the same unit as a
// quantizer's precision field. Two representations sit behind one 16-byte value:
//
//  * the double path: precision at most 53 and not forced. The value is an IEEE
//    double and arithmetic runs in hardware, rounded to nearest, ties to even.
//    No heap memory is ever touched on this path.
//  * the multiple-precision path: every other number (and, rarely, an unforced
//    one whose exact value a double cannot hold, see numberAccess::assign). The
//    value is an MPFR number of exactly the number's precision, in one heap block.
//
// So a value always carries at least its precision, and exactly its precision
// when forced. Precision rules:
//  * A result of arithmetic carries the larger precision of its operands (and is
//    forced when either operand is), rounded to nearest, ties to even.
//  * Assignment never loses information: the target takes the larger of its own
//    precision and the source's (53 for a double), so assignment from a double is
//    always exact.
//  * The process-wide default precision (initially 53, not forced) is what the
//    callers pass when they make a number from nothing.
// Precisions outside [1, maxPrecision] are rejected with std::invalid_argument.
//
// The hot operations are inline so that callers compile the double path into
// straight-line code; the multiple-precision path lives in the number library.
#pragma once

#include <cstdint>

#include "tarvolin/platform/api.h"

class TARVOLIN_API number {
  public:
    static constexpr unsigned long maxPrecision = 1ul << 24;
    static constexpr unsigned long doublePrecision = 53;

    // A number of the given value at the given precision. With force set, or a
    // precision above 53, the value is held by MPFR and rounded to the precision.
    number(double value, unsigned long precision, bool forceMultiplePrecision);
    number(const number& other);
    number(number&& other) noexcept;
    ~number();

    number& operator=(const number& other);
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

  private:
    friend struct numberAccess;  // the number library's internals

    static constexpr std::uint32_t forcedBit = 1;
    static constexpr std::uint32_t multipleBit = 2;

    static bool onDoublePath(unsigned long precision, bool forced) {
        return !forced && precision <= doublePrecision;
    }
    static unsigned long larger(unsigned long a, unsigned long b) { return a > b ? a : b; }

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
    if (precision != 0 && onDoublePath(precision, forceMultiplePrecision)) {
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

inline number::number(number&& other) noexcept : precision_(other.precision_), bits_(other.bits_) {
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

inline number::~number() {
    if (isMultiplePrecision()) release();
}

inline number& number::operator=(const number& other) {
    if (((bits_ | other.bits_) & multipleBit) == 0) {
        value_ = other.value_;
        precision_ = static_cast<std::uint32_t>(larger(precision_, other.precision_));
    } else if (this != &other) {
        assignSlow(other);
    }
    return *this;
}

inline number& number::operator=(double value) {
    if (!isMultiplePrecision()) {
        value_ = value;
        precision_ = static_cast<std::uint32_t>(doublePrecision);
    } else {
        assignDoubleSlow(value);
    }
    return *this;
}

inline number& number::operator+=(const number& other) {
    if (((bits_ | other.bits_) & multipleBit) == 0) {
        value_ += other.value_;
        precision_ = static_cast<std::uint32_t>(larger(precision_, other.precision_));
    } else {
        addSlow(other);
    }
    return *this;
}

inline number& number::operator-=(const number& other) {
    if (((bits_ | other.bits_) & multipleBit) == 0) {
        value_ -= other.value_;
        precision_ = static_cast<std::uint32_t>(larger(precision_, other.precision_));
    } else {
        subtractSlow(other);
    }
    return *this;
}

inline number& number::operator*=(const number& other) {
    if (((bits_ | other.bits_) & multipleBit) == 0) {
        value_ *= other.value_;
        precision_ = static_cast<std::uint32_t>(larger(precision_, other.precision_));
    } else {
        multiplySlow(other);
    }
    return *this;
}

inline number number::operator*(const number& other) const {
    number result(*this);
    result *= other;
    return result;
}

inline number number::operator-() const {
    if (!isMultiplePrecision()) return number(-value_, precision_, false);
    return negateSlow();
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
