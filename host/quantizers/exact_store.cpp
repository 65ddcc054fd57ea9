#include "exact_store.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "tarvolin/number/access.h"

namespace tarvolin::quantizers {

namespace {

// The significant bits of a double's value: from its leading to its trailing
// one bit, 1 for zeros, infinities and NaN (which carry no significand).
unsigned long significantBits(double value) {
    constexpr int fractionBits = 52;
    constexpr std::uint64_t fractionMask = (std::uint64_t{1} << fractionBits) - 1;
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto biasedExponent = (bits >> fractionBits) & 0x7ff;
    if (biasedExponent == 0x7ff) return 1;
    std::uint64_t significand = bits & fractionMask;
    if (biasedExponent != 0) significand |= std::uint64_t{1} << fractionBits;  // hidden bit
    if (significand == 0) return 1;
    return static_cast<unsigned long>(std::bit_width(significand) - std::countr_zero(significand));
}

}  // namespace

void loadExact(MpfrValue& out, const number& value) {
    // Scratch values keep their precision from call to call when they can.
    const auto bits = static_cast<mpfr_prec_t>(numberAccess::exactBits(value));
    if (mpfr_get_prec(out.get()) != bits) out.setPrecision(bits);
    numberAccess::get(out.get(), value);
}

void storeExact(number& value, mpfr_ptr result) {
    const mpfr_prec_t needed = std::max<mpfr_prec_t>(MPFR_PREC_MIN, mpfr_min_prec(result));
    // The common case on the multiple-precision path: the number stays where it
    // is and already has the bits, so the value is copied in exactly and the
    // precision stays (what assign would conclude, without the rounding pass).
    if (value.isMultiplePrecision() &&
        (value.isForced() || value.precision() > number::doublePrecision) &&
        needed <= static_cast<mpfr_prec_t>(value.precision())) {
        mpfr_set(numberAccess::mpfr(value), result, MPFR_RNDN);
        return;
    }
    // Rounding to the fewest bits is exact; it keeps assign from growing the
    // number's precision beyond what the result needs.
    mpfr_prec_round(result, needed, MPFR_RNDN);
    numberAccess::assign(value, result);
}

void storeDouble(number& value, double result) {
    // The label grows as far as the result needs; nothing is allocated.
    numberAccess::setDouble(value, result, std::max(value.precision(), significantBits(result)));
}

}  // namespace tarvolin::quantizers
