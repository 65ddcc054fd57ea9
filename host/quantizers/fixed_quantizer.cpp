// Fixed point: n = round(v * 2^F) as a W-bit two's complement (or unsigned)
// integer, stored back as n * 2^-F.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "exact_store.h"
#include "input_value.h"
#include "integer_rounding.h"
#include "mpfr_value.h"
#include "quantizer_options.h"
#include "quantizer_with_format.h"
#include "tarvolin/host/quantizers.h"
#include "tarvolin/number/access.h"

namespace tarvolin::quantizers {
namespace {

// Bits the general path gives an integer code, so that every W-bit code and the
// modulus arithmetic of wrapping are exact.
constexpr mpfr_prec_t codeBits = 64;

QuantizerFormat quantizerFormatOf(const FixedFormat& format) {
    QuantizerFormat d;
    d.kind = FormatKind::fixed;
    d.rounding = format.rounding;
    d.word = format.word;
    d.fraction = format.fraction;
    d.isSigned = format.isSigned;
    d.wrap = format.overflow == FixedOverflow::wrap;
    return d;
}

class FixedQuantizer final : public QuantizerWithFormat {
  public:
    FixedQuantizer(const FixedFormat& format, std::uint32_t precision, std::string className)
        : QuantizerWithFormat(std::move(className), precision, quantizerFormatOf(format)),
          format_(format),
          modulus_(MPFR_PREC_MIN) {
        mpfr_set_ui_2exp(modulus_.get(), 1, format.word, MPFR_RNDN);
    }

    void quantize(number& value) override {
        recordInput(value);
        if (!quantizeOnDoubles(value)) quantizeGeneral(value);
    }

    std::string describe() const override { return describeAs(specOf(format_), *this); }

    const char* kind() const override { return "fixed"; }

  private:
    void quantizeGeneral(number& value) {
        const mpfr_srcptr exact = input_.load(value);
        const ExponentRange range = exponentRange();
        if (quantizeSmallCode(value, exact, range)) return;
        code_.reservePrecision(std::max(mpfr_get_prec(exact), codeBits));
        mpfr_ptr code = code_.get();
        if (mpfr_nan_p(exact)) {
            countOverflow();
            mpfr_set_zero(code, 1);
        } else if (mpfr_inf_p(exact)) {
            countOverflow();
            setBound(code, mpfr_sgn(exact) > 0);
        } else {
            const mpfr_srcptr scaled = input_.scaled(format_.fraction, range);
            roundToInteger(code, scaled, format_.rounding);
            if (outOfRange(code)) {
                countOverflow();
                if (format_.overflow == FixedOverflow::saturate) {
                    setBound(code, mpfr_sgn(code) > 0);
                } else {
                    wrap(code);
                }
            } else if (mpfr_zero_p(code) && !mpfr_zero_p(scaled)) {
                recordUnderflow();
            }
        }
        // Zero codes are common (a lattice starts from zero states); they need
        // no scaling, only the sign that codes have.
        if (mpfr_zero_p(code)) {
            mpfr_set_zero(code, 1);
        } else {
            mpfr_mul_2si(code, code, -format_.fraction, MPFR_RNDN);
        }
        storeExact(value, code);
    }

    // The common case on integers: a format of at most smallIntegerBits bits and
    // a code below 2^smallIntegerBits in magnitude, read from the value's limbs,
    // in an exponent range that holds the scaled value and the code, so that
    // the MPFR steps below would be exact too. False, with nothing done beyond
    // the statistics, for every other value.
    bool quantizeSmallCode(number& value, mpfr_srcptr exact, ExponentRange range) {
        const long fraction = format_.fraction;
        if (format_.word > smallIntegerBits) return false;
        const mpfr_exp_t emin = range.emin;
        const mpfr_exp_t emax = range.emax;
        if (emin > 1 || emax <= smallIntegerBits + 1) return false;
        if (mpfr_regular_p(exact) && mpfr_get_exp(exact) + fraction < emin) return false;
        std::int64_t code = 0;
        if (!roundScaledToSmallInteger(exact, fraction, format_.rounding, code)) return false;
        const std::int64_t size = std::int64_t{1} << format_.word;  // 2^W
        const std::int64_t low = format_.isSigned ? -size / 2 : 0;
        const std::int64_t high = format_.isSigned ? size / 2 - 1 : size - 1;
        if (code < low || code > high) {
            countOverflow();
            if (format_.overflow == FixedOverflow::saturate) {
                code = code > 0 ? high : low;
            } else {
                // Two's complement wrap: the low W bits.
                code = static_cast<std::int64_t>(static_cast<std::uint64_t>(code) &
                                                 static_cast<std::uint64_t>(size - 1));
                if (code > high) code -= size;
            }
        } else if (code == 0 && !mpfr_zero_p(exact)) {
            recordUnderflow();
        }
        // code * 2^-F, exact in 64 bits: written into the number's own limbs
        // when it has them and the exponent is in range, else through MPFR,
        // which rounds an exponent out of range as mpfr_mul_2si would.
        const bool inPlace = value.isMultiplePrecision() && value.precision() >= codeBits;
        mpfr_ptr target = inPlace ? numberAccess::mpfr(value) : code_.get();
        if (!inPlace) code_.reservePrecision(codeBits);
        if (!setSmallInteger(target, code, -fraction, emin, emax)) {
            mpfr_set_si_2exp(target, code, -fraction, MPFR_RNDN);
        }
        if (!inPlace) storeExact(value, code_.get());
        return true;
    }

    // target = integer * 2^exponent where that is exact and in [emin, emax];
    // false, with target unchanged, where it is not. target has 64 bits or more.
    static bool setSmallInteger(mpfr_ptr target, std::int64_t integer, long exponent,
                                mpfr_exp_t emin, mpfr_exp_t emax) {
        const mpfr_prec_t bits = mpfr_get_prec(target);
        auto* limbs = static_cast<mp_limb_t*>(mpfr_custom_get_significand(target));
        if (integer == 0) {
            mpfr_custom_init_set(target, MPFR_ZERO_KIND, 0, bits, limbs);
            return true;
        }
        const std::uint64_t magnitude = integer < 0
                                            ? std::uint64_t{0} - static_cast<std::uint64_t>(integer)
                                            : static_cast<std::uint64_t>(integer);
        const int leadingZeros = std::countl_zero(magnitude);
        const mpfr_exp_t binade = 64 - leadingZeros + exponent;  // MPFR's exponent
        if (binade < emin || binade > emax) return false;
        const long count = (bits + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS;
        for (long k = 0; k < count - 1; ++k) limbs[k] = 0;
        limbs[count - 1] = magnitude << leadingZeros;
        mpfr_custom_init_set(target, integer < 0 ? -MPFR_REGULAR_KIND : MPFR_REGULAR_KIND, binade,
                             bits, limbs);
        return true;
    }

    bool outOfRange(mpfr_srcptr code) const {
        const mpfr_exp_t word = format_.word;
        // Most codes are settled by the exponent alone (2^(e-1) <= |code| < 2^e):
        // below 2^(W-1) in magnitude every code fits, and so does a positive one
        // below 2^W when unsigned. Zero always fits.
        if (mpfr_zero_p(code)) return false;
        if (mpfr_regular_p(code)) {
            const mpfr_exp_t exponent = mpfr_get_exp(code);
            if (format_.isSigned ? exponent < word : (mpfr_sgn(code) > 0 && exponent <= word)) {
                return false;
            }
        }
        if (format_.isSigned) {
            return mpfr_cmp_si_2exp(code, 1, word - 1) >= 0 ||
                   mpfr_cmp_si_2exp(code, -1, word - 1) < 0;
        }
        return mpfr_sgn(code) < 0 || mpfr_cmp_si_2exp(code, 1, word) >= 0;
    }

    // The largest code (positive) or the smallest; code has codeBits bits or more.
    void setBound(mpfr_ptr code, bool positive) const {
        if (!format_.isSigned) {
            if (!positive) {
                mpfr_set_zero(code, 1);
                return;
            }
            mpfr_set_ui_2exp(code, 1, format_.word, MPFR_RNDN);
            mpfr_sub_ui(code, code, 1, MPFR_RNDN);
            return;
        }
        mpfr_set_si_2exp(code, positive ? 1 : -1, format_.word - 1, MPFR_RNDN);
        if (positive) mpfr_sub_ui(code, code, 1, MPFR_RNDN);
    }

    // Two's complement wrap of an integer code. mpfr_fmod is exact, whatever the
    // code's exponent, and the residue fits codeBits bits.
    void wrap(mpfr_ptr code) const {
        mpfr_fmod(code, code, modulus_.get(), MPFR_RNDN);
        if (mpfr_sgn(code) < 0) mpfr_add(code, code, modulus_.get(), MPFR_RNDN);
        if (format_.isSigned && mpfr_cmp_si_2exp(code, 1, format_.word - 1) >= 0) {
            mpfr_sub(code, code, modulus_.get(), MPFR_RNDN);
        }
    }

    FixedFormat format_;
    MpfrValue modulus_;  // 2^W
    InputValue input_;
    MpfrValue code_;
};

}  // namespace
}  // namespace tarvolin::quantizers

std::shared_ptr<Quantizer> tarvolin::makeFixedQuantizer(const FixedFormat& format,
                                                        std::optional<std::uint32_t> precision,
                                                        const std::string& className) {
    using namespace tarvolin::quantizers;
    tarvolin::validateFormat(format);
    tarvolin::validateClassName(className);
    return std::make_shared<FixedQuantizer>(
        format, chooseQuantizerPrecision(precision, defaultPrecisionOf(format)), className);
}
