// IEEE-like binary floating point with E exponent bits and M stored fraction
// bits: the value is rounded at the quantum of its binade (or of the subnormal
// range), then checked against the format's largest finite value.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "double_scaling.h"
#include "exact_store.h"
#include "input_value.h"
#include "integer_rounding.h"
#include "mpfr_value.h"
#include "quantizer_options.h"
#include "tarvolin/host/quantizers.h"
#include "tarvolin/number/access.h"

namespace tarvolin::quantizers {

// Enough bits for the exact product of two values of the format. A format whose
// exponent range reaches binary64's (E >= 11) also needs the unbounded exponent
// of the multiple-precision path: on doubles, products and sums beyond the
// format's range would turn into infinities or double-rounded subnormals before
// the quantizer could see them.
std::uint32_t defaultPrecisionOf(const FloatFormat& format) {
    const std::uint32_t bits = productPrecision(static_cast<std::uint32_t>(format.mantissa) + 1);
    return format.exponent >= 11 ? std::max<std::uint32_t>(bits, number::doublePrecision + 1)
                                 : bits;
}

namespace {

class FloatQuantizer final : public Quantizer {
  public:
    FloatQuantizer(const FloatFormat& format, std::uint32_t precision, std::string className)
        : Quantizer(std::move(className), precision),
          format_(format),
          rounding_(integerRounding(format.rounding)),
          maxExponent_((1l << (format.exponent - 1)) - 1),
          minExponent_(1 - maxExponent_),
          // Within binary64's exponent range and precision every step of the
          // rounding below is exact in doubles.
          doubleFastPath_(format.exponent <= 11 && format.mantissa <= 52),
          maxFinite_(format.mantissa + 1) {
        mpfr_set_ui_2exp(maxFinite_.get(), 1, maxExponent_ + 1, MPFR_RNDN);
        mpfr_nextbelow(maxFinite_.get());
        if (doubleFastPath_) maxFiniteDouble_ = mpfr_get_d(maxFinite_.get(), MPFR_RNDN);
    }

    void quantize(number& value) override {
        recordInput(value);
        if (doubleFastPath_ && !value.isMultiplePrecision()) {
            quantizeDouble(value, numberAccess::doubleValue(value));
        } else {
            quantizeGeneral(value);
        }
    }

    std::string describe() const override { return describeAs(specOf(format_), *this); }

    const char* kind() const override { return "float"; }

  private:
    std::uint32_t significantBits() const {
        return static_cast<std::uint32_t>(format_.mantissa) + 1;
    }

    // Exponent of the last kept bit for a value in binade `exponent`
    // (2^exponent <= |v| < 2^(exponent+1)).
    long quantumExponent(long exponent) const {
        if (format_.subnormals) exponent = std::max(exponent, minExponent_);
        return exponent - format_.mantissa;
    }

    // IEEE 754's overflow result: a rounding that moves away from the value's
    // direction toward infinity gives infinity, one toward zero the largest finite
    // value; the saturate option always gives the largest finite value.
    bool overflowGivesInfinity(bool negative) const {
        if (format_.overflow == FloatOverflow::saturate) return false;
        switch (format_.rounding) {
            case FloatRounding::nearestEven:
                return true;
            case FloatRounding::zero:
                return false;
            case FloatRounding::up:
                return !negative;
            case FloatRounding::down:
                return negative;
        }
        return true;
    }

    void quantizeDouble(number& value, double input) {
        if (!std::isfinite(input) || input == 0.0) return;
        const long quantum = quantumExponent(binadeExponent(input));
        const double code = roundToInteger(timesPowerOfTwo(input, -quantum), rounding_);
        double result;
        if (code == 0.0 || (!format_.subnormals && binadeExponent(code) + quantum < minExponent_)) {
            recordUnderflow();
            result = std::copysign(0.0, input);
        } else {
            result = timesPowerOfTwo(code, quantum);
            if (std::fabs(result) > maxFiniteDouble_) {
                countOverflow();
                const bool negative = input < 0;
                result = overflowGivesInfinity(negative) ? HUGE_VAL : maxFiniteDouble_;
                if (negative) result = -result;
            }
        }
        storeDouble(value, result);
    }

    void quantizeGeneral(number& value) {
        const mpfr_srcptr exact = input_.load(value);
        if (!mpfr_regular_p(exact)) return;  // zeros, infinities and NaN stay
        const bool negative = mpfr_sgn(exact) < 0;
        const long quantum = quantumExponent(static_cast<long>(mpfr_get_exp(exact)) - 1);
        const mpfr_srcptr scaled = input_.scaled(-quantum);
        result_.reservePrecision(std::max<mpfr_prec_t>(mpfr_get_prec(scaled), significantBits()));
        mpfr_ptr result = result_.get();
        roundToInteger(result, scaled, rounding_);
        mpfr_mul_2si(result, result, quantum, MPFR_RNDN);
        if (mpfr_zero_p(result) ||
            (!format_.subnormals && mpfr_get_exp(result) - 1 < minExponent_)) {
            recordUnderflow();
            mpfr_set_zero(result, negative ? -1 : 1);
        } else if (mpfr_cmpabs(result, maxFinite_.get()) > 0) {
            countOverflow();
            if (overflowGivesInfinity(negative)) {
                mpfr_set_inf(result, negative ? -1 : 1);
            } else {
                mpfr_set(result, maxFinite_.get(), MPFR_RNDN);
                if (negative) mpfr_neg(result, result, MPFR_RNDN);
            }
        }
        storeExact(value, result);
    }

    void countOverflow() {
        recordOverflow();
        bumpCounter();
    }

    FloatFormat format_;
    IntegerRounding rounding_;
    long maxExponent_;  // the bias
    long minExponent_;  // exponent of the smallest normal value
    bool doubleFastPath_;
    MpfrValue maxFinite_;
    double maxFiniteDouble_ = 0.0;
    InputValue input_;
    MpfrValue result_;
};

}  // namespace
}  // namespace tarvolin::quantizers

std::shared_ptr<Quantizer> makeFloatQuantizer(const FloatFormat& format,
                                              std::optional<std::uint32_t> precision,
                                              const std::string& className) {
    using namespace tarvolin::quantizers;
    tarvolin::validateFormat(format);
    tarvolin::validateClassName(className);
    return std::make_shared<FloatQuantizer>(
        format, chooseQuantizerPrecision(precision, defaultPrecisionOf(format)), className);
}
