// IEEE-like binary floating point with E exponent bits and M stored fraction
// bits: the value is rounded at the quantum of its binade (or of the subnormal
// range), then checked against the format's largest finite value.
#include <algorithm>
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

// Enough bits for the exact product of two values of the format.
std::uint32_t defaultPrecisionOf(const FloatFormat& format) {
    // The added one is the hidden leading bit, which M does not count. With M = 10 a value has 11
    // significant bits, and a product of two such values needs up to 22.
    return productPrecision(static_cast<std::uint32_t>(format.mantissa) + 1);
}

namespace {

QuantizerFormat quantizerFormatOf(const FloatFormat& format) {
    QuantizerFormat d;
    d.kind = FormatKind::floating;
    d.rounding = format.rounding;
    d.exponent = format.exponent;
    d.mantissa = format.mantissa;
    d.subnormals = format.subnormals;
    d.saturate = format.overflow == FloatOverflow::saturate;
    return d;
}

// Tries the double path first and falls back on MPFR when that returns false. The input view and
// result_ are scratch members reused from call to call, so one instance must not quantize on two
// threads at once.
class FloatQuantizer final : public QuantizerWithFormat {
  public:
    FloatQuantizer(const FloatFormat& format, std::uint32_t precision, std::string className)
        : QuantizerWithFormat(std::move(className), precision, quantizerFormatOf(format)),
          format_(format),
          minExponent_(rounding::minNormalExponent(quantizerFormat())),
          maxFinite_(format.mantissa + 1) {
        // Starts at the first power of two beyond the format and steps down once. The step is
        // right only because maxFinite_ has exactly M + 1 bits: with E = 5 and M = 10,
        // minExponent_ is -14, so 2^16 becomes 65504.
        mpfr_set_ui_2exp(maxFinite_.get(), 1, 2 - minExponent_, MPFR_RNDN);
        mpfr_nextbelow(maxFinite_.get());
    }

    void quantize(number& value) override {
        recordInput(value);
        if (!quantizeOnDoubles(value)) quantizeGeneral(value);
    }

    std::string describe() const override { return describeAs(specOf(format_), *this); }

    const char* kind() const override { return "float"; }

  private:
    std::uint32_t significantBits() const {
        return static_cast<std::uint32_t>(format_.mantissa) + 1;
    }

    void quantizeGeneral(number& value) {
        const mpfr_srcptr exact = input_.load(value);
        if (!mpfr_regular_p(exact)) return;  // zeros, infinities and NaN stay
        const bool negative = mpfr_sgn(exact) < 0;
        // MPFR's significands lie in [1/2, 1), so its exponent is one above the binade's: 1.0 has
        // MPFR exponent 1 and binade 0.
        const long quantum = rounding::quantumExponent(quantizerFormat(),
                                                       static_cast<long>(mpfr_get_exp(exact)) - 1);
        // Dividing by the quantum turns rounding in the format into rounding to an integer. With M
        // = 10, 1 + 0.75 * 2^-10 scales to 1024.75, rounds to 1025 under a nearest mode and
        // returns as 1025 * 2^-10.
        const mpfr_srcptr scaled = input_.scaled(-quantum, exponentRange());
        // M + 1 bits hold every rounded significand, even after a carry to the next power of two.
        // The precision is reserved on each call because storeExact may leave result_ with fewer
        // bits.
        result_.reservePrecision(std::max<mpfr_prec_t>(mpfr_get_prec(scaled), significantBits()));
        mpfr_ptr result = result_.get();
        roundToInteger(result, scaled, format_.rounding);
        mpfr_mul_2si(result, result, quantum, MPFR_RNDN);
        // Zero is tested first because it has no meaningful exponent. The test sees the rounded
        // result, so a value that rounds up to the smallest normal is kept.
        if (mpfr_zero_p(result) ||
            (!format_.subnormals && mpfr_get_exp(result) - 1 < minExponent_)) {
            recordUnderflow();
            mpfr_set_zero(result, negative ? -1 : 1);
        } else if (mpfr_cmpabs(result, maxFinite_.get()) > 0) {
            // Overflow is also judged after rounding: with E = 5, M = 10 and nearestEven, 65519
            // rounds to 65504 and fits, while 65520 rounds to 65536 and does not.
            countOverflow();
            if (rounding::overflowGivesInfinity(quantizerFormat(), negative)) {
                mpfr_set_inf(result, negative ? -1 : 1);
            } else {
                mpfr_set(result, maxFinite_.get(), MPFR_RNDN);
                if (negative) mpfr_neg(result, result, MPFR_RNDN);
            }
        }
        storeExact(value, result);
    }

    FloatFormat format_;
    long minExponent_;  // exponent of the smallest normal value
    MpfrValue maxFinite_;
    InputValue input_;
    MpfrValue result_;
};

}  // namespace
}  // namespace tarvolin::quantizers

std::shared_ptr<Quantizer> tarvolin::makeFloatQuantizer(const FloatFormat& format,
                                                        std::optional<std::uint32_t> precision,
                                                        const std::string& className) {
    using namespace tarvolin::quantizers;
    tarvolin::validateFormat(format);
    tarvolin::validateClassName(className);
    return std::make_shared<FloatQuantizer>(
        format, chooseQuantizerPrecision(precision, defaultPrecisionOf(format)), className);
}
