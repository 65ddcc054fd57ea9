#include "tarvolin/platform/quantizer.h"

#include <mpfr.h>

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "tarvolin/number/access.h"
#include "tarvolin/platform/interrupt.h"

namespace {

// The double nearest to a number (ties to even), as todouble() gives it. On the
// multiple-precision path it is read from MPFR's limbs wherever the result is a
// normal double, which saves a library call in every quantize().
double nearestDouble(const number& value) {
    if (!value.isMultiplePrecision()) return numberAccess::doubleValue(value);
    const mpfr_srcptr x = numberAccess::mpfr(value);
    static_assert(GMP_NUMB_BITS == 64, "one limb holds a double's significand");
    // MPFR's exponent e has 2^(e-1) <= |x| < 2^e.
    if (!mpfr_regular_p(x) || mpfr_get_exp(x) < -1020 || mpfr_get_exp(x) > 1023) {
        return value.todouble();
    }
    const auto* limbs = static_cast<const mp_limb_t*>(mpfr_custom_get_significand(x));
    const long count = (mpfr_get_prec(x) + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS;
    const std::uint64_t top = limbs[count - 1];  // the leading limb is the last
    bool sticky = (top & 0x3ff) != 0;
    for (long k = count - 2; k >= 0 && !sticky; --k) sticky = limbs[k] != 0;
    std::uint64_t kept = top >> 11;
    if (((top >> 10) & 1) != 0 && (sticky || (kept & 1) != 0)) ++kept;
    long binade = static_cast<long>(mpfr_get_exp(x)) - 1;
    if ((kept >> 53) != 0) {
        kept >>= 1;
        ++binade;
    }
    const std::uint64_t sign = mpfr_signbit(x) ? std::uint64_t{1} << 63 : 0;
    return std::bit_cast<double>(sign | (static_cast<std::uint64_t>(binade + 1023) << 52) |
                                 (kept & ((std::uint64_t{1} << 52) - 1)));
}

}  // namespace

// The constructor takes the field as it stands: the plug-in only compares
// precisions, and the number library rejects an unusable one when it is
// installed. setPrecision is the user's setter and checks the range up front.
Quantizer::Quantizer(std::string className, std::uint32_t precision)
    : HostObject(std::move(className)), precision_(precision) {}

Quantizer::~Quantizer() = default;

void Quantizer::setPrecision(std::uint32_t precision) {
    if (precision < 1 || precision > number::maxPrecision) {
        throw std::invalid_argument("precision must be in [1, " +
                                    std::to_string(number::maxPrecision) + "], got " +
                                    std::to_string(precision));
    }
    precision_ = precision;
}

void Quantizer::reset() {
    counter_ = 0;
    stats_ = QuantizerStats{};
}

// Every kind starts its quantize() here, so this is where the host's
// quantizers observe an interrupt request: before the value changes.
void Quantizer::recordInput(const number& value) {
    if (plgInterruptRequested()) plgEndInterruptedCall();
    logValue(stats_, nearestDouble(value));
}

void Quantizer::addStatistics(const QuantizerStats& recorded, std::uint32_t counterRise) {
    addLater(stats_, recorded);
    counter_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter_) + counterRise);
}
