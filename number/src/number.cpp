// The multiple-precision side of number; the double path is inline in the header.
#include <new>
#include <utility>

#include "exact_value.h"
#include "precision_check.h"
#include "tarvolin/number/access.h"
#include "value_blocks.h"

using tarvolin::numbers::acquireValue;
using tarvolin::numbers::ExactValue;

namespace {

enum class Operation { add, subtract, multiply };

double apply(Operation operation, double left, double right) {
    switch (operation) {
        case Operation::add:
            return left + right;
        case Operation::subtract:
            return left - right;
        case Operation::multiply:
            return left * right;
    }
    return left;
}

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

// Puts source in target's place. number has no move assignment (its copy
// assignment keeps the larger precision), so the slow paths build a result and
// then swap it in this way.
void replace(number& target, number&& source) noexcept {
    target.~number();
    ::new (static_cast<void*>(&target)) number(std::move(source));
}

void combine(number& self, const number& other, Operation operation) {
    const unsigned long precision =
        self.precision() > other.precision() ? self.precision() : other.precision();
    const bool forced = self.isForced() || other.isForced();
    if (!forced && precision <= number::doublePrecision) {
        // Only an operand that holds, in MPFR, a value a double cannot hold
        // comes here. The result follows the double path: what the hardware
        // computes from the operands as doubles.
        replace(self,
                number(apply(operation, self.todouble(), other.todouble()), precision, false));
        return;
    }
    const ExactValue right(other);
    if (self.isMultiplePrecision() && self.precision() == precision && self.isForced() == forced) {
        // The common case, all values at the working precision: no allocation.
        apply(operation, numberAccess::mpfr(self), numberAccess::mpfr(self), right.get());
        return;
    }
    const ExactValue left(self);
    number result(0.0, precision, forced);
    apply(operation, numberAccess::mpfr(result), left.get(), right.get());
    replace(self, std::move(result));
}

}  // namespace

void number::constructSlow(double value, unsigned long precision, bool forced) {
    tarvolin::numbers::checkPrecision(precision);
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
    // The common case: two MPFR values and a target at least as wide, which
    // keeps its precision and its path (what assign concludes, in one step).
    const std::uint32_t forced = (bits_ | other.bits_) & forcedBit;
    if (isMultiplePrecision() && other.isMultiplePrecision() && precision_ >= other.precision_ &&
        !onDoublePath(precision_, forced != 0)) {
        bits_ |= forced;
        mpfr_set(numberAccess::mpfr(*this), numberAccess::mpfr(other), MPFR_RNDN);  // exact
        return;
    }
    // The source's exact value goes in, so a source on the double path counts
    // with all 53 bits of its double, whatever its label. The target is forced
    // when either side is; undone if the new value cannot be allocated.
    const std::uint32_t before = bits_;
    bits_ |= other.bits_ & forcedBit;
    try {
        const ExactValue source(other);
        numberAccess::assign(*this, source.get());
    } catch (...) {
        bits_ = before;
        throw;
    }
}

void number::assignDoubleSlow(double value) {
    const ExactValue source(value);
    numberAccess::assign(*this, source.get());
}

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
    return mpfr_get_d(numberAccess::mpfr(*this), MPFR_RNDN);
}
