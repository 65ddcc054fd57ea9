// The out-of-line side of number: rounding below 53 bits, results the hardware
// cannot give, and the multiple-precision path. The common double path is
// inline in the header.
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <utility>

#include "exact_value.h"
#include "precision_check.h"
#include "tarvolin/number/access.h"
#include "value_blocks.h"

using tarvolin::numbers::acquireValue;
using tarvolin::numbers::ExactValue;

namespace {

enum class Operation { add, subtract, multiply };

// One rounding, to nearest-even at the precision of result.
void apply(Operation operation, mpfr_ptr result, mpfr_srcptr left, mpfr_srcptr right) {
    switch (operation) {
        case Operation::add:
            mpfr_add(result, left, right, MPFR_RNDN);
            return;
        case Operation::subtract:
            mpfr_sub(result, left, right, MPFR_RNDN);
            return;
        case Operation::multiply:
            mpfr_mul(result, left, right, MPFR_RNDN);
            return;
    }
}

// An MPFR value of at most 64 bits on the stack, for results that may end up on
// the double path.
class ShortValue {
  public:
    explicit ShortValue(mpfr_prec_t precision) {
        mpfr_custom_init(&limb_, precision);
        mpfr_custom_init_set(&value_, MPFR_ZERO_KIND, 0, precision, &limb_);
    }
    ShortValue(const ShortValue&) = delete;
    ShortValue& operator=(const ShortValue&) = delete;

    mpfr_ptr get() { return &value_; }

  private:
    static_assert(GMP_NUMB_BITS >= number::doublePrecision);
    mp_limb_t limb_ = 0;
    __mpfr_struct value_;
};

// A finite double of magnitude at least 2^-1022 rounded to `bits` (1 to 52)
// significant bits, nearest-even, where the exact value is value + error with
// |error| at most half an ulp of value: the error only breaks a tie that value
// itself shows, since every midpoint at `bits` bits is a double. Gives infinity
// when the rounding carries past the largest double.
double roundToBits(double value, double error, unsigned long bits) {
    constexpr std::uint64_t signBit = std::uint64_t{1} << 63;
    const auto pattern = std::bit_cast<std::uint64_t>(value);
    const std::uint64_t sign = pattern & signBit;
    const unsigned long shift = number::doublePrecision - bits;
    const std::uint64_t unit = std::uint64_t{1} << shift;  // the last kept bit
    const std::uint64_t rest = pattern & (unit - 1);
    const std::uint64_t half = unit >> 1;
    std::uint64_t magnitude = (pattern ^ sign) - rest;
    bool up = rest > half;
    if (rest == half) {
        if (error != 0.0) {
            up = (error > 0.0) == (sign == 0);  // the exact value lies beyond the tie
        } else {
            // To the even neighbour; at one bit the kept bit is the hidden one,
            // always set, and MPFR goes up.
            up = bits == 1 || (magnitude & unit) != 0;
        }
    }
    if (up) magnitude += unit;  // a carry into the exponent is the next binade
    return std::bit_cast<double>(magnitude | sign);
}

bool isNormal(double value) {
    return std::fabs(value) >= DBL_MIN;
}

// The result of an operation on two doubles of at most `bits` bits, rounded to
// `bits` (at most 53) in hardware, when the hardware can give it exactly as
// MPFR would. False when it cannot: the operation then runs on MPFR.
bool onDoubles(Operation operation, double left, double right, unsigned long bits, double& result) {
    if (operation == Operation::multiply) {
        const double product = left * right;
        result = product;
        if (std::isnan(product)) return true;
        if (std::isinf(product)) return std::isinf(left) || std::isinf(right);
        if (product == 0.0) return left == 0.0 || right == 0.0;
        // Bits lost on the subnormal grid, perhaps rounding up to 2^-1022.
        if (std::fabs(product) <= DBL_MIN) return false;
        if (bits == number::doublePrecision) return true;
        // Two values of at most 26 bits have an exact product in 53.
        if (2 * bits > number::doublePrecision) return false;
        result = roundToBits(product, 0.0, bits);
        return !std::isinf(result);
    }
    const double addend = operation == Operation::add ? right : -right;
    const double sum = left + addend;
    result = sum;
    if (std::isnan(sum)) return true;
    if (std::isinf(sum)) return std::isinf(left) || std::isinf(addend);
    if (bits == number::doublePrecision || sum == 0.0) return true;  // sum exact or rounded once
    if (!isNormal(sum)) return false;  // exact, but its bits are counted from its leading one
    // Knuth's two-sum: sum + error is the exact value.
    const double addendPart = sum - left;
    const double error = (left - (sum - addendPart)) + (addend - addendPart);
    result = roundToBits(sum, error, bits);
    return !std::isinf(result);
}

}  // namespace

void number::constructSlow(double value, unsigned long precision, bool forced) {
    tarvolin::numbers::checkPrecision(precision);
    bits_ = 0;
    precision_ = static_cast<std::uint32_t>(doublePrecision);
    if (onDoublePath(precision, forced)) {
        // Below 53 bits (a zero never comes here).
        if (!std::isfinite(value)) {
            numberAccess::setDouble(*this, value, precision);
            return;
        }
        if (isNormal(value)) {
            const double rounded = roundToBits(value, 0.0, precision);
            if (!std::isinf(rounded)) {
                numberAccess::setDouble(*this, rounded, precision);
                return;
            }
        }
        // Subnormal, or rounded past the largest double.
        ShortValue rounded(static_cast<mpfr_prec_t>(precision));
        mpfr_set_d(rounded.get(), value, MPFR_RNDN);
        numberAccess::place(*this, rounded.get(), precision, false);
        return;
    }
    mpfr_ptr held = acquireValue(static_cast<mpfr_prec_t>(precision));
    mpfr_set_d(held, value, MPFR_RNDN);
    block_ = held;
    precision_ = static_cast<std::uint32_t>(precision);
    bits_ = multipleBit | (forced ? forcedBit : 0);
}

void number::copySlow(const number& other) {
    mpfr_ptr held = acquireValue(static_cast<mpfr_prec_t>(other.precision_));
    mpfr_set(held, numberAccess::mpfr(other), MPFR_RNDN);
    block_ = held;
    precision_ = other.precision_;
    bits_ = other.bits_;
}

void number::release() noexcept {
    tarvolin::numbers::releaseValue(numberAccess::mpfr(*this));
}

void number::assignSlow(const number& other) {
    if (!other.isMultiplePrecision()) {
        release();  // this is the multiple-precision side
        value_ = other.value_;
    } else if (isMultiplePrecision() && precision_ == other.precision_) {
        mpfr_set(numberAccess::mpfr(*this), numberAccess::mpfr(other), MPFR_RNDN);
    } else {
        // The new value first, so that a failed allocation leaves this as it was.
        mpfr_ptr held = acquireValue(static_cast<mpfr_prec_t>(other.precision_));
        mpfr_set(held, numberAccess::mpfr(other), MPFR_RNDN);
        if (isMultiplePrecision()) release();
        block_ = held;
    }
    precision_ = other.precision_;
    bits_ = other.bits_;
}

void number::assignDoubleSlow(double value) {
    const unsigned long precision = defaultPrecision_;
    if (isMultiplePrecision() && precision_ == precision &&
        !onDoublePath(precision, defaultForced_)) {
        // A double is exact at 53 bits or more: its bits are written as they
        // are, unless its exponent lies outside MPFR's range, where
        // mpfr_set_d over- or underflows as it should. mpfr_set_d costs
        // several times as much, most of it saving and restoring MPFR's
        // thread-local flags and range.
        if (precision >= doublePrecision && isFinite(value) &&
            assignWords(wordsOf(value), precision, defaultForced_)) {
            return;
        }
        mpfr_set_d(numberAccess::mpfr(*this), value, MPFR_RNDN);
        bits_ = multipleBit | (defaultForced_ ? forcedBit : 0);
        return;
    }
    *this = number(value, precision, defaultForced_);
}

namespace {

void combine(number& self, const number& other, Operation operation) {
    const unsigned long precision =
        self.precision() > other.precision() ? self.precision() : other.precision();
    const bool forced = self.isForced() || other.isForced();
    const bool resultOnDoubles = !forced && precision <= number::doublePrecision;
    if (resultOnDoubles && !self.isMultiplePrecision() && !other.isMultiplePrecision()) {
        double result = 0.0;
        if (onDoubles(operation, numberAccess::doubleValue(self), numberAccess::doubleValue(other),
                      precision, result)) {
            numberAccess::setDouble(self, result, precision);
            return;
        }
    }
    const ExactValue right(other);
    if (!resultOnDoubles && self.isMultiplePrecision() && self.precision() == precision &&
        self.isForced() == forced) {
        // The common case, all values at the working precision: no allocation.
        apply(operation, numberAccess::mpfr(self), numberAccess::mpfr(self), right.get());
        return;
    }
    const ExactValue left(self);
    if (resultOnDoubles) {
        // The exact result rounded once at the precision; a double may hold it.
        ShortValue result(static_cast<mpfr_prec_t>(precision));
        apply(operation, result.get(), left.get(), right.get());
        numberAccess::place(self, result.get(), precision, false);
        return;
    }
    number result(0.0, precision, forced);
    apply(operation, numberAccess::mpfr(result), left.get(), right.get());
    self = std::move(result);
}

}  // namespace

void number::addSlow(const number& other) {
    combine(*this, other, Operation::add);
}

void number::subtractSlow(const number& other) {
    combine(*this, other, Operation::subtract);
}

void number::multiplySlow(const number& other) {
    combine(*this, other, Operation::multiply);
}

number number::negateSlow() const {
    number result(*this);
    mpfr_neg(numberAccess::mpfr(result), numberAccess::mpfr(result), MPFR_RNDN);
    return result;
}

double number::todoubleSlow() const {
    return numberAccess::nearestDouble(numberAccess::mpfr(*this));
}
