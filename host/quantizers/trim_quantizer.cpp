// Significand trim: rounds to P significant bits at whatever exponent the value
// has.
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
namespace {

class TrimQuantizer final : public Quantizer {
  public:
    TrimQuantizer(const TrimFormat& format, std::uint32_t precision, std::string className)
        : Quantizer(std::move(className), precision),
          format_(format),
          rounding_(integerRounding(format.rounding)) {}

    void quantize(number& value) override {
        recordInput(value);
        if (!value.isMultiplePrecision() &&
            quantizeDouble(value, numberAccess::doubleValue(value))) {
            return;
        }
        quantizeGeneral(value);
    }

    std::string describe() const override { return describeAs(specOf(format_), *this); }

    const char* kind() const override { return "trim"; }

  private:
    std::uint32_t significantBits() const { return static_cast<std::uint32_t>(format_.bits); }

    // False when the rounded value leaves the double range (DBL_MAX rounded up);
    // the general path then stores it.
    bool quantizeDouble(number& value, double input) {
        // A double has 53 significant bits, so a wider trim changes nothing.
        if (!std::isfinite(input) || input == 0.0 || format_.bits >= 53) return true;
        const int quantum = binadeExponent(input) - format_.bits + 1;
        const double result =
            timesPowerOfTwo(roundToInteger(timesPowerOfTwo(input, -quantum), rounding_), quantum);
        if (std::isinf(result)) return false;
        if (result != input) {
            bumpCounter();
            storeDouble(value, result);
        }
        return true;
    }

    void quantizeGeneral(number& value) {
        const mpfr_srcptr exact = input_.load(value);
        if (!mpfr_regular_p(exact)) return;  // zeros, infinities and NaN stay
        const long quantum = static_cast<long>(mpfr_get_exp(exact)) - format_.bits;
        const mpfr_srcptr scaled = input_.scaled(-quantum);
        result_.reservePrecision(mpfr_get_prec(scaled));
        mpfr_ptr result = result_.get();
        roundToInteger(result, scaled, rounding_);
        if (mpfr_equal_p(result, scaled)) return;
        bumpCounter();
        mpfr_mul_2si(result, result, quantum, MPFR_RNDN);
        storeExact(value, result);
    }

    TrimFormat format_;
    IntegerRounding rounding_;
    InputValue input_;
    MpfrValue result_;
};

}  // namespace
}  // namespace tarvolin::quantizers

std::shared_ptr<Quantizer> makeTrimQuantizer(const TrimFormat& format,
                                             std::optional<std::uint32_t> precision,
                                             const std::string& className) {
    using namespace tarvolin::quantizers;
    tarvolin::validateFormat(format);
    tarvolin::validateClassName(className);
    return std::make_shared<TrimQuantizer>(
        format, chooseQuantizerPrecision(precision, defaultPrecisionOf(format)), className);
}
